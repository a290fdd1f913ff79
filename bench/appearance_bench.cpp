// Benchmark of the process signature image builder: each layout of a preset with a 600 x 200 own image
// is composed as the account binding does it (on the pool, awaited from the window's event loop), against
// one PNG encoding of a canvas of the composed size, in the same run. Composition happens once per preset
// when the account is bound, so the ratio tells what binding one preset costs in PNG encodings.
#include <QBuffer>
#include <QCoroTask>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>

#include "bench_support.h"
#include "model/presets/process/signature_preference.h"

using namespace velmora;
using namespace velmora::process;

namespace {

QByteArray encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A 600 x 200 picture with strokes and a gradient, so it compresses like a scanned signature.
QByteArray sourceImage() {
    QImage image(600, 200, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 600, 200);
    gradient.setColorAt(0, QColor(20, 40, 120, 200));
    gradient.setColorAt(1, QColor(120, 20, 40, 200));
    painter.setPen(QPen(QBrush(gradient), 4));
    for (int i = 0; i < 40; ++i) painter.drawLine(i * 15, 190 - (i * 37) % 180, 600 - i * 11, (i * 53) % 190);
    painter.end();
    return encodePng(image);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    QTemporaryDir logs;
    bench::startProgramLogging(logs.path());

    const auto shared = std::make_shared<SignaturePreference>();
    SignaturePreference& preference = *shared;
    preference.setSignerName(QStringLiteral("Anna"), QStringLiteral("Bianchi"));
    preference.text = QStringLiteral("Firmato da %n %s il %d%b%r");
    preference.reasonText = QStringLiteral("Firma elettronica qualificata");
    preference.fontFamily = QStringLiteral("Nanum");
    preference.image = sourceImage();

    for (SignatureLayout layout :
         {SignatureLayout::LEFT, SignatureLayout::RIGHT, SignatureLayout::TOP, SignatureLayout::WEXTORTOP,
          SignatureLayout::BOTTOM, SignatureLayout::TEXT}) {
        const QImage canvas = QImage::fromData(preference.composeCompleteSignatureImage(layout))
                                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (canvas.isNull()) bench::fail(signatureLayoutName(layout) + QStringLiteral(": nothing composed"));
        const bench::PairTimes times = bench::timePair(
            options, [&] { QCoro::waitFor(preference.createCompleteSignatureImage(layout)); },
            [&] { encodePng(canvas); });
        bench::printInternalRow({QStringLiteral("Signature image"),
                                 QStringLiteral("%1, 600 x 200 image, canvas %2 x %3")
                                     .arg(signatureLayoutName(layout))
                                     .arg(canvas.width())
                                     .arg(canvas.height()),
                                 QStringLiteral("compose, FINE to file"),
                                 QStringLiteral("one PNG encoding (Qt)"), options.runs, times});
    }
    return 0;
}
