// The signature appearance composer shared by the presets of both interfaces: the signer-name image,
// the text lines of a preset and the complete appearance in each arrangement, drawn with QPainter on a
// QImage (no window needed). Sizes are pixels of the produced image; images are drawn at their own
// pixel size, never scaled. Text runs left to right in every arrangement.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/logging/logger.h"

namespace velmora {

// Where the image goes: left of the text, right of it, above it (centred; wextorTop: the lines start at
// the left and a separator line and the edition logo cross the middle), below it, the image alone, the
// text alone under a placeholder; none composes nothing.
enum class AppearanceArrangement { left, right, top, wextorTop, bottom, full, text, none };

// "LEFT", "RIGHT", "TOP", "WEXTORTOP", "BOTTOM", "FULL", "TEXT", "EMPTY".
QString appearanceArrangementName(AppearanceArrangement arrangement);

// What one appearance is made of.
struct AppearanceParts {
    QByteArray image;       // the preset's own image; empty: the signer's name is drawn
    QByteArray builtImage;  // the drawn name, written by the composer when it draws it
    QString signerName;
    QString name;     // %n
    QString surname;  // %s
    QString textPattern;
    QString datePattern;  // Unicode date pattern for %d
    // When given, every "%r" becomes it (after %d, before %b); otherwise "%r" stays as it is.
    std::optional<QString> reasonText;
    QString fontFamily;  // of the drawn name; the text lines use the default font
    int fontSize = 12;
    QRgb textColor = 0xFF1F1F1F;
    QRgb graphicColor = 0xFF1F1F1F;
};

// What a composition did, for the caller's trace.
struct AppearanceSteps {
    bool drewName = false;
    qsizetype sourceBytes = 0;
    QStringList lines;
    QSize size;  // the canvas; invalid when nothing was drawn
    qsizetype pngBytes = 0;
    QString failure;  // the error that ended it, "" when none
};

class AppearanceComposer {
public:
    // Decoded images and drawn canvases are limited to this many pixels (256 MB of ARGB), so a small
    // file that declares a huge picture cannot exhaust memory.
    static constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;
    // A preset's own image larger than this is refused.
    static constexpr qsizetype kMaxImageBytes = 1000000;
    static constexpr const char* kPlaceholderAsset = "brand/assets/icon/empty-image.png";
    static constexpr const char* kEditionLogoAsset = "brand/assets/icon/wextor-logo.png";

    // The text lines at `now`: %n, %s, %d, (%r,) %b put in, in this order and each everywhere, then
    // split at "\n", "\r\n" and "\r"; a final line break gives no empty last line.
    static QStringList textLines(const AppearanceParts& parts, const QDateTime& now);
    // PNG of signerName in fontFamily at size 100 and graphicColor. Raises on failure.
    static QByteArray drawSignerName(const AppearanceParts& parts);
    // The complete appearance as PNG, its text lines at `now`; for full and none the source image
    // unchanged. The source is the own image, else the drawn name (stored in parts.builtImage), or the
    // placeholder for text. Never fails: an error is logged once at SEVERE on `logger` and the source
    // chosen so far is answered. Left and right write the "LEFT.SIZE: "/"RIGHT.SIZE: " trace on `logger`.
    // Reads no clock: it may run on any thread.
    static QByteArray compose(AppearanceParts& parts, AppearanceArrangement arrangement, const QDateTime& now,
                              const Logger& logger, AppearanceSteps* steps = nullptr);
    // The image of a settings document from its Base64 text. Raises std::invalid_argument when the text
    // is not Base64 and std::length_error when the image is larger than kMaxImageBytes (refused before
    // decoding when the text's length already tells).
    static QByteArray decodeImageText(const QString& base64);
};

}  // namespace velmora
