// Benchmark of the preset editor's preview refresh: one refresh composes the working preset in the six
// layouts the editor shows, against one composition of the same preset (LEFT), in the same run. The ratio
// tells what an edit costs in compositions: about six when nothing is shared or cached between layouts.
#include <QCoroTask>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "bench_support.h"
#include "model/signer/standalone/signer.h"

using namespace velmora;
using namespace velmora::standalone;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    QTemporaryDir logs;
    bench::startProgramLogging(logs.path());

    Signer& signer = Signer::instance();
    auto preset = std::make_shared<SignatureSettings>();
    preset->key = QStringLiteral("def-l");
    preset->preference->setLayout(QStringLiteral("LEFT"));
    preset->preference->setSignerName(std::nullopt, QStringLiteral("Anna"), QStringLiteral("Bianchi"));
    preset->preference->textPattern = QStringLiteral("Firmato da %n %s il %d");
    preset->preference->datePattern = QStringLiteral("dd-MM-yyyy");
    preset->preference->fontFamily = QStringLiteral("Nanum");
    signer.signatureSettings = {preset};
    signer.setSelectedPreview(QStringLiteral("def-l"));
    const auto working = signer.selected.workingCopy;

    QCoro::waitFor(signer.initMapPreferences());
    if (signer.previews.size() != 6) bench::fail(QStringLiteral("the refresh did not make six previews"));

    const bench::PairTimes times = bench::timePair(
        options,
        [&] {
            // An applied change asks for new previews.
            working->refreshPreview = true;
            QCoro::waitFor(signer.initMapPreferences());
        },
        [&] { QCoro::waitFor(working->preference->createCompleteSignatureImage(SignatureLayout::LEFT)); });
    bench::printInternalRow({QStringLiteral("Preset previews"),
                             QStringLiteral("signer name and one text line, six layouts"),
                             QStringLiteral("one preview refresh"), QStringLiteral("one composition (LEFT)"),
                             options.runs, times});
    return 0;
}
