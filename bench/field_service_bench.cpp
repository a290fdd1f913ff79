// The process field service's lookups and counters over a large case: 1,000 fields over 50 documents
// (800 to sign, 200 completed, 5 pages a document). Each case times 100 calls of one operation against
// 100 plain passes over the same lists that compare every field's page key and read its state, in the
// same run; a ratio near 1 says the operation costs one pass over the fields, as a linear lookup should.
#include <QGuiApplication>
#include <QTemporaryDir>

#include "bench_support.h"
#include "process/fields/field_service.h"

using namespace velmora;
using namespace velmora::process;

namespace {

constexpr int kDocuments = 50;
constexpr int kPagesPerDocument = 5;
constexpr int kFieldsPerDocument = 20;
constexpr int kCallsPerRun = 100;

QString pageKey(int document, int page) {
    return PdfPageBean::buildKey(document, QStringLiteral("document-%1.pdf").arg(document), page);
}

void fillCase() {
    FieldService& service = FieldService::instance();
    for (int d = 1; d <= kDocuments; ++d) {
        const QString docKey = QStringLiteral("doc-key-%1").arg(d);
        for (int i = 0; i < kFieldsPerDocument; ++i) {
            const QString page = pageKey(d, 1 + i % kPagesPerDocument);
            if (i % 5 == 4) {
                auto done = FieldBean::signed_(docKey, i + 1, page, QStringLiteral("Signature%1").arg(i),
                                               SignType::pades);
                service.fieldsCompleted << done;
                continue;
            }
            auto todo = FieldBean::todo(docKey, static_cast<int>(service.fieldsToSign.size()) + 1,
                                        i % 3 ? FieldMandatory::mandatory : FieldMandatory::optional, page);
            todo->confirmed = i % 2 == 0;
            service.fieldsToSign << todo;
        }
    }
}

// One plain pass over both lists comparing each field's page key with a key and reading its state: the
// least work a lookup or a counter does per field, the reference cost.
int onePass(const QString& key) {
    const FieldService& service = FieldService::instance();
    int count = 0;
    for (const auto* list : {&service.fieldsToSign, &service.fieldsCompleted})
        for (const auto& field : *list)
            count += field->pageKey == key || field->state == FieldState::added ? 1 : 0;
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    // A field's options come with its preset's appearance image, which draws text: fonts need a GUI.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    QTemporaryDir logs;
    bench::startProgramLogging(logs.path());
    fillCase();
    FieldService& service = FieldService::instance();
    if (service.fieldsToSign.size() + service.fieldsCompleted.size() != kDocuments * kFieldsPerDocument)
        bench::fail(QStringLiteral("the case does not hold 1,000 fields"));

    const QString middlePage = pageKey(kDocuments / 2, 3);
    const QString lastDoc = QStringLiteral("doc-key-%1").arg(kDocuments);
    struct Case {
        QString name;
        std::function<int()> call;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("getField(page key), 1,000 fields"),
         [&] { return static_cast<int>(service.getField(middlePage).size()); }},
        {QStringLiteral("numToConfirm"), [&] { return service.numToConfirm(); }},
        {QStringLiteral("numToSign"), [&] { return service.numToSign(); }},
        {QStringLiteral("numSigningFieldsPades"), [&] { return service.numSigningFieldsPades(); }},
        {QStringLiteral("numDocSigning"), [&] { return service.numDocSigning(); }},
        {QStringLiteral("isDocFieldByType(last document)"),
         [&] { return service.isDocFieldByType(lastDoc, FieldType::stamp) ? 1 : 0; }},
        {QStringLiteral("isDocSigned(last document)"),
         [&] { return service.isDocSigned(lastDoc, "X") ? 1 : 0; }},
    };
    volatile int sink = 0;
    for (const Case& c : cases) {
        const bench::PairTimes times = bench::timePair(
            options,
            [&] {
                for (int i = 0; i < kCallsPerRun; ++i) sink = sink + c.call();
            },
            [&] {
                for (int i = 0; i < kCallsPerRun; ++i) sink = sink + onePass(middlePage);
            });
        bench::printInternalRow({QStringLiteral("Fields"), c.name, QStringLiteral("FieldService, 100 calls"),
                                 QStringLiteral("one pass over the fields, 100 times"), options.runs, times});
    }
    return 0;
}
