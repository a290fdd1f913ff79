// The process signing page under progress states: four documents open with their viewers, the page ready
// and the fields-to-sign drawer open; each run applies 1,000 controller states that change nothing on
// screen (as the pollers' readings do) against building the page once, in the same run. The ratio is the
// time of one state to one build; the widgets made while the states arrive are counted (none should be).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include "bench_support.h"
#include "engaged_parameters.h"
#include "helpers/utils/logger.h"
#include "main.h"
#include "helpers/widgets/pdf_viewer_widget_factory.h"
#include "v3/bloc/signer_bloc.h"
#include "v3/bloc/signer_bloc_singleton.h"
#include "v3/calvix/calvix_case.h"
#include "v3/data/field_bean.h"
#include "v3/logic/global_signing_state.h"
#include "v3/logic/signer_bean.h"
#include "v3/services/field_service.h"
#include "v3/services/multidoc_service.h"
#include "v3/services/stack_service.h"
#include "v3/signing_pages/signing_body.h"
#include "v3/signing_pages/signing_page.h"

using namespace velmora;
using namespace velmora::process;

namespace {

constexpr int kStates = 1000;
constexpr int kDocuments = 4;

void turnUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Counts the widgets given a parent while `counting` is on.
class WidgetCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (counting && event->type() == QEvent::ChildAdded &&
            static_cast<QChildEvent*>(event)->child()->isWidgetType())
            ++made;
        return false;
    }
    bool counting = false;
    int made = 0;
};

// A page shown at 1200 x 800 that has applied its first state.
std::unique_ptr<SigningPage> shownPage() {
    auto page = std::make_unique<SigningPage>();
    page->resize(1200, 800);
    page->show();
    turnUntil([&] { return page->bloc() != nullptr; });
    QCoreApplication::processEvents();
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Options options = bench::parseOptions(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::sendConsoleAway();
    QApplication app(argc, argv);
    PdfViewerFactory::install(std::make_shared<PdfViewerWidgetFactory>());
    EngagedParameters parameters;
    parameters.desktop({QStringLiteral("tenant=calvix"), QStringLiteral("code=bench")});
    AppEngine::instance().setEngagedParameters(parameters);
    SignerBean::instance().processToken.setEngaged(parameters);
    QFile file(QStringLiteral(VELMORA_FIXTURES "/pdf/minimal-1.4-classic-xref.pdf"));
    if (!file.open(QIODevice::ReadOnly)) bench::fail(QStringLiteral("fixture missing"));
    const QByteArray pdf = file.readAll();

    // Four documents behind the placeholder, each with its viewer and one field to sign.
    StackService& stack = StackService::instance();
    bool reset = false;
    launch(
        [](bool* flag) -> QCoro::Task<> {
            co_await StackService::instance().reset();
            *flag = true;
        }(&reset),
        Logger(QStringLiteral("bench")));
    turnUntil([&] { return reset; });
    for (int i = 0; i < kDocuments; ++i) {
        CalvixDocument document;
        document.name = QStringLiteral("document-%1.pdf").arg(i + 1);
        document.documentId = QStringLiteral("doc-%1").arg(i + 1);
        document.contentB64 = QString::fromLatin1(pdf.toBase64());
        stack.addCalvixDoc(document);
    }
    bool prepared = false;
    launch(
        [](bool* flag) -> QCoro::Task<> {
            co_await MultidocService::instance().prepareDocuments();
            *flag = true;
        }(&prepared),
        Logger(QStringLiteral("bench")));
    turnUntil([&] { return prepared; });
    stack.selectByIndex(1);
    for (int i = 1; i <= kDocuments; ++i) {
        const VelmoraDocument* document = stack.get(i);
        auto field = FieldBean::todo(document->key, i, FieldMandatory::mandatory, document->key + QStringLiteral("-1"));
        field->setFieldAppearance(PdfFieldAppearance::todo(1, 50, 50, 150, 50));
        FieldService::instance().fieldsToSign << field;
    }
    GlobalSigningState& board = GlobalSigningState::instance();
    board.processStatus = ProcessStateType::initialized;
    board.pageStatus = PageStateType::initialized;
    board.setPanel(SigningPanel::fieldSigning, ModalStateType::loaded);
    // The board is set by hand here: the pages do not load a case.
    SigningBody::holdLoadingForTests(true);

    WidgetCounter counter;
    app.installEventFilter(&counter);
    std::unique_ptr<SigningPage> page = shownPage();
    const bench::PairTimes times = bench::timePair(
        options,
        [&] {
            counter.counting = true;
            const quint64 before = page->bloc()->stateSequence();
            for (int i = 0; i < kStates; ++i) {
                page->bloc()->add<DoRefreshCommand>();
                QCoreApplication::processEvents();
            }
            counter.counting = false;
            if (page->bloc()->stateSequence() - before != quint64(kStates)) bench::fail(QStringLiteral("states lost"));
        },
        [&] {
            auto another = shownPage();
            another.reset();
            QCoreApplication::processEvents();
        });
    bench::Row row(QStringLiteral("Signing page"),
                   QStringLiteral("4 documents, drawer open; widgets made while states arrive: %1").arg(counter.made),
                   QStringLiteral("one of 1,000 progress states"), QStringLiteral("building the page once"),
                   options.runs, times);
    row.ratio = (times.ours.median / kStates) / times.reference.median;
    bench::printRow(row);
    page.reset();
    SignerBlocSingleton::resetForTests();
    return 0;
}
