// The signature appearance composer.
#include "core/appearance/appearance_composer.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/appearance/appearance_log_capture.h"
#include "core/appearance/date_pattern.h"
#include "core/appearance/stamp_image.h"
#include "core/brand/assets.h"
#include "core/brand/signature_fonts.h"

namespace velmora {

namespace {

// Builds a preset's signature appearance as one PNG. The source image is the preset's own, the
// drawn signer name or a placeholder; the text pattern becomes lines, each measured as its own
// paragraph, and only then are positions and canvas size known, so painting comes last. Helpers
// report trouble by throwing: compose turns that into a log line and the source bytes, while
// drawSignerName and decodeImageText let it reach their caller. Log lines go to the capture living
// on the current thread, else to the logger.
constexpr qreal kNoLimit = std::numeric_limits<qreal>::max() / 4;

// Refuses a size that rounds to zero or exceeds the pixel limit before allocating. The product is
// taken in 64 bits because two large int sides would overflow: 8192 x 8192 is exactly kMaxPixels
// and passes, 8193 x 8192 does not.
QImage transparentCanvas(qreal width, qreal height) {
    const int w = qRound(width);
    const int h = qRound(height);
    if (w <= 0 || h <= 0) throw std::runtime_error("image size is zero");
    if (qint64(w) * h > AppearanceComposer::kMaxPixels) throw std::length_error("image too large to draw");
    QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) throw std::runtime_error("cannot allocate image");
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
    // Lays the text out twice: one unwrapped line to learn its natural width, then wrapped lines
    // at the final width. Text beyond maxLines gets no line in the second pass, so it is neither
    // measured nor drawn.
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

        // The upper bound is raised to minWidth because std::clamp needs ordered bounds: a font
        // size of 0 gives limit 0 with minWidth 2, and the width becomes 2.
        _width = std::clamp(unwrapped, minWidth, std::max(minWidth, limit));
        // Breaking anywhere as a last resort keeps a word longer than the limit inside _width, the
        // width from which place computes the canvas.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        _layout.setTextOption(option);
        _layout.beginLayout();
        for (int i = 0; i < maxLines; ++i) {
            QTextLine line = _layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(_width);
            // _height is the top of the next line while the loop runs and the total height once it
            // ends.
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

// Pixel sizes keep the produced image independent of the screen's resolution. Qt rejects a pixel
// size of 0 or less, so the smallest is 1.
QFont pixelFont(QFont font, int pixelSize) {
    font.setPixelSize(std::max(1, pixelSize));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

// Where the image and each text line go, and the canvas size; K is the widest line, T the height of all.
struct Placement {
    qreal K = 0;
    qreal T = 0;
    QPointF imageAt;
    // Top left corners, one for each paragraph in the same order; compose indexes both lists
    // together.
    std::vector<QPointF> lineAt;
    qreal width = 0;
    qreal height = 0;
};

// Only computes: image and text touch without a gap, and the smaller of the two is centred against
// the larger, except that wextorTop lines start at the left.
Placement place(AppearanceArrangement arrangement, qreal W, qreal H,
                const std::vector<std::unique_ptr<Paragraph>>& lines) {
    Placement p;
    for (const auto& line : lines) {
        p.K = std::max(p.K, line->width());
        p.T += line->height();
    }
    const qreal K = p.K;
    const qreal T = p.T;
    qreal y = 0;
    switch (arrangement) {
        case AppearanceArrangement::top:
        case AppearanceArrangement::text:
        case AppearanceArrangement::bottom:
        case AppearanceArrangement::wextorTop: {
            const bool below = arrangement == AppearanceArrangement::bottom;
            p.imageAt = QPointF(W < K ? (K - W) / 2 : 0, below ? T : 0);
            for (const auto& line : lines) {
                // Centres the line in the text block, then the block under a wider image: with W
                // 100, K 60 and a line of 40, x is 10 + 20 = 30, so the line covers 30 to 70.
                const qreal x = arrangement == AppearanceArrangement::wextorTop
                                    ? 1
                                    : (K - line->width()) / 2 + (K < W ? (W - K) / 2 : 0);
                p.lineAt.emplace_back(x, (below ? 0 : H) + y);
                y += line->height();
            }
            p.width = K > W ? K : W;
            p.height = H + T;
            break;
        }
        case AppearanceArrangement::left:
        case AppearanceArrangement::right: {
            const bool left = arrangement == AppearanceArrangement::left;
            // The lower of the two is centred vertically: H 50 and T 80 put the image at y 15, H
            // 100 and T 60 start the text at y 20.
            p.imageAt = QPointF(left ? 0 : K, H < T ? (T - H) / 2 : 0);
            const qreal top = H > T ? (H - T) / 2 : 0;
            for (const auto& line : lines) {
                // On the right arrangement each paragraph ends at x = K, where the image begins,
                // however short it is.
                p.lineAt.emplace_back(left ? W : K - line->width(), top + y);
                y += line->height();
            }
            p.width = W + K;
            p.height = T > H ? T : H;
            break;
        }
        // These leave a size of 0 x 0, which transparentCanvas would refuse; compose returns
        // before it gets here with them.
        case AppearanceArrangement::full:
        case AppearanceArrangement::none:
            break;
    }
    return p;
}

}  // namespace

QString appearanceArrangementName(AppearanceArrangement arrangement) {
    switch (arrangement) {
        case AppearanceArrangement::left:
            return QStringLiteral("LEFT");
        case AppearanceArrangement::right:
            return QStringLiteral("RIGHT");
        case AppearanceArrangement::top:
            return QStringLiteral("TOP");
        case AppearanceArrangement::wextorTop:
            return QStringLiteral("WEXTORTOP");
        case AppearanceArrangement::bottom:
            return QStringLiteral("BOTTOM");
        case AppearanceArrangement::full:
            return QStringLiteral("FULL");
        case AppearanceArrangement::text:
            return QStringLiteral("TEXT");
        case AppearanceArrangement::none:
            break;
    }
    return QStringLiteral("EMPTY");
}

// Each replacement works on the result of the one before, so the order matters: a "%b" inside the
// name or the reason text also becomes a line break.
QStringList AppearanceComposer::textLines(const AppearanceParts& parts, const QDateTime& now) {
    QString text = parts.textPattern;
    text.replace(QLatin1String("%n"), parts.name);
    text.replace(QLatin1String("%s"), parts.surname);
    text.replace(QLatin1String("%d"), formatDatePattern(now, parts.datePattern));
    if (parts.reasonText) text.replace(QLatin1String("%r"), *parts.reasonText);
    text.replace(QLatin1String("%b"), QLatin1String("\n"));

    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
        lines.append(text.mid(start, i - start));
        // Skips the second half of "\r\n", which would otherwise add an empty line: "a\r\nb" gives
        // "a" and "b", while "a\n\nb" keeps its empty middle line.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.append(text.mid(start));
    return lines;
}

QByteArray AppearanceComposer::drawSignerName(const AppearanceParts& parts) {
    SignatureFonts::ensureLoaded();
    const QFont font = pixelFont(QFont(SignatureFonts::resolveFamily(parts.fontFamily)), 100);
    const Paragraph paragraph(parts.signerName, font, 0, kNoLimit, 1, Qt::AlignLeft);
    // The canvas is exactly as large as the single unwrapped line. An empty name has no width, so
    // it ends here with an exception.
    QImage canvas = transparentCanvas(paragraph.width(), paragraph.height());
    {
        // The inner block ends the painter before the canvas is encoded.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(QColor::fromRgba(parts.graphicColor));
        paragraph.draw(painter, QPointF(0, 0));
    }
    return encodePng(canvas);
}

// The length is tested before decoding, so oversized text costs no memory: 1000000 bytes need
// 333334 groups of four, 1333336 characters, and longer text is refused.
QByteArray AppearanceComposer::decodeImageText(const QString& base64) {
    // Four Base64 characters carry three bytes.
    if (base64.size() > (kMaxImageBytes + 2) / 3 * 4) throw std::length_error("image exceeds the size limit");
    // Characters outside Latin-1 become "?", which is not in the Base64 alphabet, so they fail the
    // decoding as any other foreign character does, line breaks included.
    const auto decoded = QByteArray::fromBase64Encoding(
        base64.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw std::invalid_argument("image is not Base64");
    // Still needed after the length test: 1333336 characters without padding decode to 1000002
    // bytes.
    if ((*decoded).size() > kMaxImageBytes) throw std::length_error("image exceeds the size limit");
    return *decoded;
}

// The variable source holds the bytes to answer if a later step throws, so it is declared outside
// the try and replaced only once a better image is ready. Of parts, only builtImage is written.
QByteArray AppearanceComposer::compose(AppearanceParts& parts, AppearanceArrangement arrangement,
                                       const QDateTime& now, const Logger& logger, AppearanceSteps* steps) {
    AppearanceSteps local;
    AppearanceSteps& done = steps ? *steps : local;
    const auto write = [&](Level level, const QString& text) {
        if (AppearanceLogCapture* capture = AppearanceLogCapture::current())
            capture->lines.emplace_back(level, text);
        else
            logger.log(level, text);
    };
    QByteArray source = parts.image;
    try {
        // This also covers full and none: without an own image they answer the drawn name.
        if (arrangement != AppearanceArrangement::text && parts.image.isEmpty()) {
            // Set before the drawing, so it stays true when the drawing fails; source is then
            // still empty, and empty bytes are answered.
            done.drewName = true;
            parts.builtImage = drawSignerName(parts);
            source = parts.builtImage;
        }
        // Taken before the placeholder is read, so for text it counts the preset's own image, not
        // the placeholder.
        done.sourceBytes = source.size();
        if (arrangement == AppearanceArrangement::full || arrangement == AppearanceArrangement::none)
            return source;
        if (arrangement == AppearanceArrangement::text)
            source = readAsset(QString::fromLatin1(kPlaceholderAsset));
        const QImage image = StampImage::decode(source);
        const qreal W = image.width();
        const qreal H = image.height();

        const bool beside =
            arrangement == AppearanceArrangement::left || arrangement == AppearanceArrangement::right;
        done.lines = textLines(parts, now);
        // A font size of 12 gives 120 pixels beside the image and 60 above or below it.
        const QFont font = pixelFont(QGuiApplication::font(), parts.fontSize * (beside ? 10 : 5));
        // Dividing by 3.0 keeps the fraction. Size 12 allows 4 times the image width, counted as
        // at least 512: an image 300 wide gives 2048, one 600 wide gives 2400.
        const qreal limit = beside ? parts.fontSize / 3.0 * (W >= 512 ? W : 512) : kNoLimit;
        // A single line may wrap once; with several, each keeps one row and loses what exceeds the
        // limit.
        const int maxLines = done.lines.size() == 1 ? 2 : 1;
        // A block beside the image on its left is right-aligned against it.
        const Qt::Alignment alignment =
            arrangement == AppearanceArrangement::right ? Qt::AlignRight : Qt::AlignLeft;
        // Held by pointer because QTextLayout can be neither copied nor moved, so a vector of
        // plain paragraphs could not grow.
        std::vector<std::unique_ptr<Paragraph>> lines;
        for (const QString& text : done.lines)
            lines.push_back(std::make_unique<Paragraph>(text, font, 2, limit, maxLines, alignment));
        // With no text lines K and T are 0 and the canvas takes the image's own size.
        const Placement placement = place(arrangement, W, H, lines);
        const QImage logo = arrangement == AppearanceArrangement::wextorTop
                                ? StampImage::decode(readAsset(QString::fromLatin1(kEditionLogoAsset)))
                                : QImage();

        QImage canvas = transparentCanvas(placement.width, placement.height);
        {
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.drawImage(placement.imageAt, image);
            painter.setPen(QColor::fromRgba(parts.textColor));
            for (std::size_t i = 0; i < lines.size(); ++i) lines[i]->draw(painter, placement.lineAt[i]);
            if (arrangement == AppearanceArrangement::wextorTop) {
                // The separator across the middle and the edition logo under it, against the right edge.
                const qreal middle = (H + placement.T) / 2;
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QPen(QColor::fromRgba(parts.textColor), 3, Qt::SolidLine, Qt::RoundCap));
                painter.drawLine(QPointF(0, middle + 5), QPointF(canvas.width(), middle + 5));
                painter.drawImage(QPointF(canvas.width() - logo.width(), middle + 10), logo);
            }
        }
        // Set only once everything is painted, so an earlier failure leaves the size invalid.
        done.size = canvas.size();
        if (beside && Logger::isLoggable(Level::Fine)) {
            // The trace's line is made and written at once, so its time is 0: no clock is read here.
            const auto part = [](const char* name, qint64 value) {
                return QLatin1String(name) + QString::number(value);
            };
            write(Level::Fine,
                  QLatin1String(arrangement == AppearanceArrangement::left ? "LEFT.SIZE: " : "RIGHT.SIZE: ") +
                      QString::number(parts.fontSize) + part("|I.R: ", qRound64(H / W)) +
                      part("|SC:", qRound64(limit)) + part("|T.W:", qRound64(placement.K)) +
                      part("|T.H:", qRound64(placement.T)) + part("|M.W:", canvas.width()) +
                      part("|M.H:", canvas.height()) + QStringLiteral("|MILLS:0"));
        }
        const QByteArray png = encodePng(canvas);
        done.pngBytes = png.size();
        return png;
    } catch (const std::exception& e) {
        done.failure = QString::fromUtf8(e.what());
        write(Level::Severe, QStringLiteral("CREATE.COMPLETE.IMAGE.ERROR: ") +
                                 appearanceArrangementName(arrangement) + QStringLiteral("|") + done.failure);
        return source;
    }
}

namespace {
// One pointer per thread, so a capture on a worker thread leaves the logging of the window's
// thread alone.
thread_local AppearanceLogCapture* t_capture = nullptr;
}  // namespace

// Captures nest: the new one receives the lines until it is destroyed, then the outer one does
// again. They must end in reverse order of creation and on the thread that made them.
AppearanceLogCapture::AppearanceLogCapture() : _outer(t_capture) {
    t_capture = this;
}

AppearanceLogCapture::~AppearanceLogCapture() {
    t_capture = _outer;
}

AppearanceLogCapture* AppearanceLogCapture::current() {
    return t_capture;
}

}  // namespace velmora
