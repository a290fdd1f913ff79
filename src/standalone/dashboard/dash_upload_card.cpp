// The content of the dashboard's upload cards. The card texts are shown as they stand.
#include "standalone/dashboard/dash_upload_card.h"

#include "core/brand/brand_image.h"

namespace velmora::standalone {

namespace {
// Material "send".
constexpr char32_t kSendGlyph = 0xe163;
}  // namespace

// Builds a card by value: type and height are taken as given, and the texts and icon follow from
// the type. For `send`, for example, the label is "SEND" and the icon is the glyph 0xe163 of the
// Material font.
DashUploadCard DashUploadCard::generic(DashUploadCardType type, double height) {
    DashUploadCard card;
    card.type = type;
    card.height = height;
    const BrandImage& images = BrandImage::instance();
    // A new card type needs its own case here; without one its texts would stay empty.
    switch (type) {
        case DashUploadCardType::sign:
            card._title = QStringLiteral("Carica e firma");
            card._subTitle = QStringLiteral("Carica uno o più documenti e firma");
            card._actionLabel = QStringLiteral("SIGN");
            card._icon = images.iconUpload;
            break;
        case DashUploadCardType::send:
            card._title = QStringLiteral("Carica e spedisci");
            card._subTitle = QStringLiteral("Carica uno o più documenti e inviali a chi vuoi");
            card._actionLabel = QStringLiteral("SEND");
            // The code point means something only together with its font, so both are set; the
            // other two icons come from the brand's images.
            card._icon = IconGlyph{IconGlyph::Font::materialIcons, kSendGlyph};
            break;
        case DashUploadCardType::verify:
            card._title = QStringLiteral("Carica e verifica");
            card._subTitle = QStringLiteral("Carica uno o più documenti e verifica le firme");
            card._actionLabel = QStringLiteral("VERIFY");
            // The glyph of the found-signature rows.
            card._icon = images.iconSign;
            break;
    }
    return card;
}

}  // namespace velmora::standalone
