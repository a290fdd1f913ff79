// The signature appearance composer: the signer-name image, the text lines of a preset and the complete
// appearance in each layout, drawn with QPainter on a QImage (no window needed). Sizes are pixels of the
// produced image; images are drawn at their own pixel size, never scaled.
#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "helpers/utils/assets.h"
#include "helpers/utils/clock.h"
#include "helpers/utils/trace_event.h"
#include "pref/font_img_text.h"
#include "pref/signature_preference.h"

namespace velmora::standalone {

namespace {

// Decoded images and drawn canvases are limited to this many pixels (256 MB of ARGB), so a small file
// that declares a huge picture cannot exhaust memory.
constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;
// Finite on purpose: a quarter of the largest value leaves headroom, so adding to it cannot reach
// infinity.
constexpr qreal kNoLimit = std::numeric_limits<qreal>::max() / 4;

// Decodes the bytes into an image and throws when they are unreadable or exceed kMaxPixels;
// composeCompleteSignatureImage() catches that and gives back the undecoded bytes.
QImage decodeImage(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the header, before pixel memory is allocated. Some formats do not report
    // it, and then it is invalid and this first check is passed over.
    const QSize size = reader.size();
    // Widened to 64 bits before multiplying, as two large int sides could overflow. 8192 x 8192 is
    // exactly the limit and still passes.
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPixels)
        throw std::length_error("image too large to decode");
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("cannot decode image: " + reader.errorString().toStdString());
    // Catches the images whose size was unknown before decoding.
    if (qint64(image.width()) * image.height() > kMaxPixels)
        throw std::length_error("image too large to decode");
    return image;
}

// Sides are rounded to the nearest pixel, so 0.4 becomes 0 and is refused, while 99.6 becomes 100.
QImage transparentCanvas(qreal width, qreal height) {
    const int w = qRound(width);
    const int h = qRound(height);
    if (w <= 0 || h <= 0) throw std::runtime_error("image size is zero");
    if (qint64(w) * h > kMaxPixels) throw std::length_error("image too large to draw");
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) throw std::runtime_error("cannot allocate image");
    // A new QImage holds uninitialised memory; without the fill, leftovers would show through
    // wherever nothing is drawn.
    canvas.fill(Qt::transparent);
    return canvas;
}

QByteArray encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw std::runtime_error("cannot encode PNG");
    return bytes;
}

// One text laid out on its own, left to right: the width is the unwrapped width clamped between
// `minWidth` and `limit`, and at most `maxLines` lines are kept (the rest is dropped, no ellipsis).
class Paragraph {
public:
    // Lays the text out twice: once unwrapped to learn its natural width, then again with wrapping
    // at the final width. The width must be settled before the second pass, because alignment and
    // line breaks both depend on it.
    Paragraph(const QString& text, const QFont& font, qreal minWidth, qreal limit, int maxLines,
              Qt::Alignment alignment)
        : _layout(text, font) {
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(alignment);
        option.setWrapMode(QTextOption::NoWrap);
        _layout.setTextOption(option);
        _layout.beginLayout();
        QTextLine probe = _layout.createLine();
        if (probe.isValid()) probe.setLineWidth(kNoLimit);
        const qreal unwrapped = probe.isValid() ? probe.naturalTextWidth() : 0;
        _layout.endLayout();

        // The upper bound is raised to minWidth because std::clamp is undefined when its bounds
        // cross. With minWidth 2 and limit 512, a text of 600 gets 512, one of 300 stays 300 and
        // an empty one gets 2.
        _width = std::clamp(unwrapped, minWidth, std::max(minWidth, limit));
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        _layout.setTextOption(option);
        _layout.beginLayout();
        for (int i = 0; i < maxLines; ++i) {
            QTextLine line = _layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(_width);
            // Lines are stacked by hand: each starts at the height summed so far, which ends up as
            // the paragraph's height.
            line.setPosition(QPointF(0, _height));
            _height += line.height();
        }
        _layout.endLayout();
    }

    qreal width() const { return _width; }
    qreal height() const { return _height; }
    void draw(QPainter& painter, QPointF at) const { _layout.draw(&painter, at); }

private:
    QTextLayout _layout;
    qreal _width = 0;
    qreal _height = 0;
};

// Pixel sizes keep the image independent of the screen's resolution. The size is raised to at
// least 1, since Qt refuses zero or less.
QFont pixelFont(QFont font, int pixelSize) {
    font.setPixelSize(std::max(1, pixelSize));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

}  // namespace

// Fills in the placeholders first and splits afterwards, so breaks that come from %b and from the
// pattern itself are treated alike. Blank lines inside are kept, but a break at the end adds none:
// "A%b%bB" gives "A", "", "B", and "A%b" gives just "A". An empty text gives no lines.
QStringList SignaturePreference::parseWetSignatureTextAndSplit() const {
    const QString date = Clock::instance().now().toString(datePattern);
    QString text = textPattern;
    text.replace(QLatin1String("%n"), name);
    text.replace(QLatin1String("%s"), surname);
    text.replace(QLatin1String("%d"), date);
    text.replace(QLatin1String("%b"), QLatin1String("\n"));

    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
        lines.append(text.mid(start, i - start));
        // Skips the second half of a "\r\n" pair, which would otherwise count as another, blank
        // line.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.append(text.mid(start));
    return lines;
}

// Draws the signer name on one line at 100 pixels, on a canvas just as large as the text, and
// keeps the PNG in builtImage. An empty name has no width, so transparentCanvas() throws and
// builtImage keeps its earlier content.
void SignaturePreference::drawBuiltSignatureImage() {
    // The bundled fonts must be registered before the family is looked up, or Qt would substitute
    // another font.
    SignatureFonts::ensureLoaded();
    QFont font = pixelFont(QFont(SignatureFonts::resolveFamily(fontFamily)), 100);
    const Paragraph paragraph(signerName, font, 0, kNoLimit, 1, Qt::AlignLeft);
    QImage canvas = transparentCanvas(paragraph.width(), paragraph.height());
    {
        // The inner block ends the painter before the canvas is encoded.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(QColor::fromRgba(graphicColor));
        paragraph.draw(painter, QPointF(0, 0));
    }
    builtImage = encodePng(canvas);
}

QCoro::Task<> SignaturePreference::createBuiltSignatureImage() {
    drawBuiltSignatureImage();
    co_return;
}

QCoro::Task<QByteArray> SignaturePreference::createCompleteSignatureImage(SignatureLayout target) {
    const auto self = weak_from_this().lock();  // kept alive while the composition runs
    co_return composeCompleteSignatureImage(target);
}

// Joins the image and the text lines for the given layout. `source` is both the input and the
// fallback: on an exception the caller gets the bytes chosen so far, which are empty when nothing
// was uploaded and the name could not be drawn.
QByteArray SignaturePreference::composeCompleteSignatureImage(SignatureLayout target) {
    QByteArray source = uploadedImage;
    try {
        if (target != SignatureLayout::TEXT) {
            if (uploadedImage.isEmpty()) {
                drawBuiltSignatureImage();
                source = builtImage;
            }
            // These layouts carry no text, so the bytes go back as they are, neither decoded nor
            // encoded again.
            if (target == SignatureLayout::FULL || target == SignatureLayout::EMPTY) return source;
        } else {
            source = readAsset(QString::fromLatin1(kPlaceholderAsset));
        }
        const QImage image = decodeImage(source);
        const qreal W = image.width();
        const qreal H = image.height();

        const bool beside = target == SignatureLayout::LEFT || target == SignatureLayout::RIGHT;
        const QStringList texts = parseWetSignatureTextAndSplit();
        const QFont font = pixelFont(QGuiApplication::font(), fontSize * (beside ? 10 : 5));
        // Only text beside the image is limited, in proportion to the font size and an image width
        // counted as at least 512. At fontSize 3 an image 300 wide gives 512 and one 600 wide
        // gives 600; at fontSize 6 the latter gives 1200.
        const qreal limit = beside ? fontSize / 3.0 * (W >= 512 ? W : 512) : kNoLimit;
        // A single text may wrap onto a second line; with several, each keeps one line and loses
        // what does not fit.
        const int maxLines = texts.size() == 1 ? 2 : 1;
        // A block beside the image on its left is right-aligned against it.
        const Qt::Alignment alignment = target == SignatureLayout::RIGHT ? Qt::AlignRight : Qt::AlignLeft;
        // Held by pointer because QTextLayout, and so Paragraph, cannot be copied or moved when
        // the vector grows.
        std::vector<std::unique_ptr<Paragraph>> lines;
        qreal K = 0;
        qreal T = 0;
        for (const QString& text : texts) {
            lines.push_back(std::make_unique<Paragraph>(text, font, 2, limit, maxLines, alignment));
            // K becomes the widest paragraph and T the sum of their heights; without texts both
            // stay 0 and the canvas takes the image's size.
            K = std::max(K, lines.back()->width());
            T += lines.back()->height();
        }

        QPointF imageAt;
        qreal width = 0;
        qreal height = 0;
        std::vector<QPointF> lineAt;
        qreal y = 0;
        switch (target) {
            case SignatureLayout::TOP:
            case SignatureLayout::TEXT:
            case SignatureLayout::BOTTOM: {
                const bool top = target != SignatureLayout::BOTTOM;
                imageAt = QPointF(W < K ? (K - W) / 2 : 0, top ? 0 : T);
                for (const auto& line : lines) {
                    const qreal x = (K - line->width()) / 2 + (K < W ? (W - K) / 2 : 0);
                    lineAt.emplace_back(x, (top ? H : 0) + y);
                    y += line->height();
                }
                width = K > W ? K : W;
                height = H + T;
                break;
            }
            case SignatureLayout::LEFT:
            case SignatureLayout::RIGHT: {
                const bool left = target == SignatureLayout::LEFT;
                // The lower of the two is centred vertically: H 100 beside T 180 puts the image at
                // y 40.
                imageAt = QPointF(left ? 0 : K, H < T ? (T - H) / 2 : 0);
                const qreal top = H > T ? (H - T) / 2 : 0;
                for (const auto& line : lines) {
                    // Lines start at the image's right edge, or end at K, where the image begins.
                    lineAt.emplace_back(left ? W : K - line->width(), top + y);
                    y += line->height();
                }
                width = W + K;
                height = T > H ? T : H;
                break;
            }
            default:
                return source;
        }

        QImage canvas = transparentCanvas(width, height);
        {
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.drawImage(imageAt, image);
            painter.setPen(QColor::fromRgba(textColor));
            // lineAt was filled in the order of `lines`, so one index serves both.
            for (std::size_t i = 0; i < lines.size(); ++i) lines[i]->draw(painter, lineAt[i]);
        }
        if (beside) {
            TraceEvent trace(QLatin1String(target == SignatureLayout::LEFT ? "LEFT.SIZE: " : "RIGHT.SIZE: "));
            trace.append(fontSize)
                .append("|I.R: ")
                .append(qRound64(H / W))
                .append("|SC:")
                .append(qRound64(limit))
                .append("|T.W:")
                .append(qRound64(K))
                .append("|T.H:")
                .append(qRound64(T))
                .append("|M.W:")
                .append(canvas.width())
                .append("|M.H:")
                .append(canvas.height());
            trace.traceCall(logger());
        }
        return encodePng(canvas);
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("CREATE.COMPLETE.IMAGE.ERROR: ") + signatureLayoutName(target) +
                        QStringLiteral("|") + QString::fromUtf8(e.what()));
        return source;
    }
}

}  // namespace velmora::standalone
