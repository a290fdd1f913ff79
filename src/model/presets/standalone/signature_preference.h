// The appearance of one signature preset: which image (uploaded, or the signer's name drawn in a
// handwriting font) goes where beside which text lines, in which font size and colours; and the composer
// that draws the complete appearance as a PNG.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/appearance/appearance_composer.h"
#include "core/appearance/pending_image.h"
#include "core/logging/logger.h"
#include "model/presets/standalone/signature_layout.h"

namespace velmora::standalone {

class SignaturePreference : public std::enable_shared_from_this<SignaturePreference> {
public:
    // Images larger than this are refused, whether the user uploads them or the settings document
    // carries them.
    static constexpr qsizetype kMaxImageBytes = AppearanceComposer::kMaxImageBytes;
    static constexpr QRgb kDefaultColor = 0xFF1F1F1F;

    SignatureLayout layout = SignatureLayout::EMPTY;
    QByteArray uploadedImage;  // PNG or JPEG, reduced to what a stamp shows (StampImage) when it entered
    QByteArray builtImage;     // PNG of signerName in fontFamily and graphicColor
    QByteArray completeImage;  // the composed appearance (for FULL the source image as it is)
    QString imgKey;
    QString signerName;
    QString name;     // given name, for %n
    QString surname;  // for %s
    QString textPattern;
    QString datePattern;
    QString reasonText;
    QString fontFamily;
    int fontSize = 12;
    bool scale = false;
    double ratio = 1.0;  // height / width of completeImage
    QRgb textColor = kDefaultColor;
    QRgb graphicColor = kDefaultColor;

    // The layout of a layout name with a provisional ratio; exact, case-sensitive names; any other text
    // (none and "LEFT" included) gives LEFT.
    void setLayout(const std::optional<QString>& layoutName);
    // Colours as the settings document writes them: the 32-bit ARGB value as a decimal integer text;
    // none or "" gives 0xFF1F1F1F. Raises std::invalid_argument for a text that is not an integer.
    void setColor(const std::optional<QString>& textColorText,
                  const std::optional<QString>& graphicColorText);
    void setSignerName(const std::optional<QString>& signerNameText, const std::optional<QString>& givenName,
                       const std::optional<QString>& surnameText);

    // Takes the image of the settings document (when given, decoded and reduced to what a stamp shows on
    // a thread of the pool, StampImage), composes the complete image for the layout on the pool too (the
    // window goes on meanwhile) and refreshes the ratio. A complete image set while it decodes or composes
    // is kept. Failures are logged and leave the fields set so far.
    QCoro::Task<> initImage(QString key, std::optional<QString> base64);
    // The settings document's image has not been decoded yet: until it is, uploadedImage is empty, and
    // the preset still counts as having that image, under imgKey, as the document's Base64 text
    // pendingImageText(). A copy of the preset carries it waiting too.
    bool imagePending() const { return _settingsImage.pending(); }
    QString pendingImageText() const { return _settingsImage.pendingText(); }
    // Decodes and reduces a waiting settings image on the pool and takes it (nothing when none waits); the
    // window's thread never decodes it. False when the image was refused (logged; the preset has none).
    QCoro::Task<bool> takePendingImage();
    // Takes `other`'s own image: its bytes, or its settings image still waiting to be decoded.
    void takeImageOf(const SignaturePreference& other);
    // ratio := height / width of completeImage; a failure is logged and keeps the ratio.
    QCoro::Task<> refreshRation();

    // The picture a field with this appearance shows and is signed with, once composed: completeImage
    // (empty until then; composedImage() makes it).
    const QByteArray& appearanceImage() const { return completeImage; }
    // completeImage, composed on the pool in `layout` (and kept) when it was not composed yet; a
    // composition under way (the login's) is awaited rather than made twice. The field's preview and the
    // signing run both take it from here, so what the person sees is what is signed. Never fails.
    QCoro::Task<QByteArray> composedImage();
    // The complete appearance in `target` as PNG (for FULL the source image unchanged), composed on a
    // thread of the pool while the window goes on (each composition takes tens of milliseconds, the
    // preset editor asks for six in a row). Never fails: on an error it logs and answers the source image
    // chosen so far. May replace builtImage.
    QCoro::Task<QByteArray> createCompleteSignatureImage(SignatureLayout target);
    // Draws signerName into builtImage. Raises on failure.
    QCoro::Task<> createBuiltSignatureImage();
    // The text lines of the preset for now: the pattern with %n, %s, %d (the date by the Unicode date
    // pattern datePattern) and %b put in, split at line breaks.
    QStringList parseWetSignatureTextAndSplit() const;

    static const Logger& logger();

private:
    AppearanceParts appearanceParts() const;
    // The image of the settings document from its Base64 text, reduced to what a stamp shows; raises for
    // a text that is not Base64 or an image past a limit, naming the image's key. For any thread.
    static QByteArray decodedImage(const QString& key, const QString& base64);
    bool takeDecoded(const PendingImage::Decoded& decoded);

    // The settings document's image while it waits to be decoded on the pool.
    PendingImage _settingsImage{&decodedImage};
    // The composition of completeImage under way, for composedImage() to await; finished when none runs.
    QFuture<void> _composing;
};

// Reads a colour text of the settings document (see setColor).
QRgb colorFromSettingsText(const std::optional<QString>& text);

}  // namespace velmora::standalone
