// The handwriting fonts of the signer-name image.
#include "core/brand/signature_fonts.h"

#include <QFontDatabase>

#include "core/brand/assets.h"
#include "core/logging/logger.h"

namespace velmora {

namespace {

struct BundledFont {
    const char* family;     // the name presets store
    const char* installed;  // the family the font file declares
    const char* asset;
};

constexpr BundledFont kSignatureFonts[] = {
    {"Brush", "Nanum Brush Script", "brand/assets/fonts/NanumBrush.ttf"},
    {"Nanum", "Nanum Pen Script", "brand/assets/fonts/NanumPen.ttf"},
    {"Dancing", "Dancing Script", "brand/assets/fonts/DancingScript-Regular.otf"},
};

}  // namespace

QStringList SignatureFonts::families() {
    QStringList names;
    for (const auto& font : kSignatureFonts) names << QString::fromLatin1(font.family);
    return names;
}

void SignatureFonts::ensureLoaded() {
    // Loaded once, by the first caller; compositions run on several pool threads at once, and one that
    // comes while the fonts are being added waits for them instead of drawing with a fallback font.
    static const bool loaded = [] {
        const Logger logger(QStringLiteral("SignPreference "));
        for (const auto& font : kSignatureFonts) {
            try {
                if (QFontDatabase::addApplicationFontFromData(readAsset(QString::fromLatin1(font.asset))) < 0)
                    logger.severe(QStringLiteral("FONT.LOAD.ERROR: ") + QString::fromLatin1(font.asset));
            } catch (const std::exception& e) {
                logger.severe(QStringLiteral("FONT.LOAD.ERROR: ") + QString::fromUtf8(e.what()));
            }
        }
        return true;
    }();
    (void)loaded;
}

QString SignatureFonts::resolveFamily(const QString& family) {
    for (const auto& font : kSignatureFonts)
        if (family == QLatin1String(font.family)) return QString::fromLatin1(font.installed);
    return family;
}

}  // namespace velmora
