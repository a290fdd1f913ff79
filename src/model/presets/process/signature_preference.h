// The appearance of one process signature preset: which layout, which image (the preset's own, or the
// signer's name drawn in the preset's font), which text lines in which font size and colours; and the
// builder that composes the complete appearance image that fields show and signatures carry.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "core/appearance/appearance_composer.h"
#include "core/appearance/pending_image.h"
#include "core/logging/logger.h"
#include "model/presets/process/signature_layout.h"

namespace velmora::process {

class SignaturePreference : public std::enable_shared_from_this<SignaturePreference> {
public:
    // A settings image larger than this counts as absent (the signer's name is drawn instead).
    static constexpr qsizetype kMaxImageBytes = AppearanceComposer::kMaxImageBytes;
    static constexpr QRgb kDefaultColor = 0xFF1F1F1F;
    static constexpr const char* kDefaultDateFormat = "dd-MM-yyyy HH:mm:ss";

    SignatureLayout layout = SignatureLayout::EMPTY;
    QByteArray image;  // the preset's own image from the settings document, reduced to what a stamp shows
    QByteArray builtImage;     // PNG of signerName in fontFamily and colorGrap
    QByteArray completeImage;  // the composed appearance
    QString imgKey;
    QString signerName;
    QString name;     // given name, for %n
    QString surname;  // for %s
    QString text;     // the text template with %n, %s, %d, %r and %b
    QString dateFormat = QString::fromLatin1(kDefaultDateFormat);
    QString reasonText;  // for %r
    QString fontFamily;
    int fontSize = 12;
    bool scale = false;
    double ratio = 1.0;  // height / width of completeImage
    QRgb colorText = kDefaultColor;
    QRgb colorGrap = kDefaultColor;

    // The layout of a layout name with a provisional ratio; exact, case-sensitive names; any other text
    // (none, "LEFT" and "EMPTY" included) gives LEFT.
    void setLayout(const std::optional<QString>& layoutName);
    // name and surname (none gives ""), and signerName = the two joined by one blank.
    void setSignerName(const std::optional<QString>& givenName, const std::optional<QString>& surnameText);
    // Colours as 32-bit ARGB integer texts, decimal or hexadecimal after "0x" (a negative text is taken
    // as its two's complement); none or "" gives 0xFF1F1F1F. Raises std::invalid_argument for a text
    // that is not such an integer (nothing set).
    void setColor(const std::optional<QString>& textColorText,
                  const std::optional<QString>& graphicColorText);

    // Takes the settings image (when given, decoded on a thread of the pool), composes completeImage for
    // `layout` on the pool too and refreshes the ratio; the window goes on meanwhile. Never fails: a text
    // that is not Base64 ends the sequence there; an image over the byte or pixel limit counts as absent.
    // Either logs one SEVERE line. Ends with the FINE line "CREA.SIGNATURE.IMAGE.INIT.OK ...".
    QCoro::Task<> initImage(QString key, std::optional<QString> base64);
    // The same, run to its end before returning.
    void initImageNow(const QString& key, const std::optional<QString>& base64);
    // Until initImage has decoded the settings image on the pool (and reduced it to what a stamp shows,
    // StampImage), `image` is empty: a composition takes it first, decoded on the pool too
    // (takePendingImage); settleImage decodes it now, on the caller's thread, for the readers that cannot
    // wait (initImageNow, composeCompleteSignatureImage). Nothing when none is pending.
    QCoro::Task<> takePendingImage();
    void settleImage();
    // ratio := height / width of completeImage; undecodable bytes keep the ratio, silently.
    QCoro::Task<> refreshRation();

    // The complete appearance in `target` as PNG (for FULL the source image unchanged). Never fails: on
    // an error it logs one SEVERE line and answers the source image chosen so far. Replaces builtImage
    // unless the preset has its own image or the layout is TEXT.
    QCoro::Task<QByteArray> createCompleteSignatureImage(SignatureLayout target);
    QByteArray composeCompleteSignatureImage(SignatureLayout target);
    // Draws signerName into builtImage. Raises on failure.
    QCoro::Task<> createBuiltSignatureImage();
    // The text lines for now: %n, %s, %d (the date in dateFormat), %r and %b put in, split at line breaks.
    QStringList parseWetSignatureTextAndSplit() const;

    static const Logger& logger();

private:
    // Takes a decoded settings image unless it is over a limit (then absent, one SEVERE line); false when
    // the text was not Base64 (one SEVERE line), which ends initImage's sequence.
    bool takeSettingsImage(const PendingImage::Decoded& decoded);
    void refreshRatioNow();
    // The settings image from its Base64 text; raises std::invalid_argument for a text that is not Base64
    // and std::length_error for an image over the byte or pixel limit. For any thread.
    static QByteArray decodedImage(const QString& key, const QString& base64);

    // The settings image while initImage decodes it on the pool.
    PendingImage _settingsImage{&decodedImage};
};

// Reads a colour text (see setColor).
QRgb colorFromText(const std::optional<QString>& text);

}  // namespace velmora::process
