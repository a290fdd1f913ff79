// Font registration from the brand assets.
#include "core/brand/app_fonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QResource>

#include "core/logging/logger.h"

namespace velmora {
namespace {

struct FontFile {
    const char* name;
    const char* path;
};

constexpr FontFile kAppFonts[] = {
    {"Poppins", ":/brand/assets/fonts/poppins-300-normal.woff"},
    {"Poppins", ":/brand/assets/fonts/poppins-400-normal.woff"},
    {"Poppins", ":/brand/assets/fonts/poppins-500-normal.woff"},
    {"Poppins", ":/brand/assets/fonts/poppins-600-normal.woff"},
    {"IBM Plex Sans", ":/brand/assets/fonts/ibm-plex-sans-latin-400-normal.woff"},
    {"IBM Plex Sans", ":/brand/assets/fonts/ibm-plex-sans-latin-500-normal.woff"},
    {"MaterialIcons", ":/brand/assets/fonts/MaterialIcons-Regular.ttf"},
    {"Lucide", ":/brand/assets/fonts/lucide.ttf"},
    {"CustomIcons", ":/brand/assets/fonts/custom-icons.ttf"},
};

// Registers a font of the program's resources. An uncompressed one is handed over as the resource's
// own bytes (no copy on the heap: the font engine reads what it needs where the program is mapped);
// anything else is read as a file.
int addFont(const QString& path) {
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression &&
        resource.data() != nullptr)
        return QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
            reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())));
    return QFontDatabase::addApplicationFont(path);
}

QHash<QString, QString>& families() {
    static QHash<QString, QString> map;
    return map;
}

}  // namespace

bool AppFonts::load() {
    static bool loaded = false;
    static bool ok = true;
    if (loaded) return ok;
    loaded = true;
    const Logger logger(QStringLiteral("AppFonts"));
    for (const FontFile& font : kAppFonts) {
        const int id = addFont(QString::fromLatin1(font.path));
        const QStringList registered = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (registered.isEmpty()) {
            logger.severe(QStringLiteral("Font not loaded: ") + QString::fromLatin1(font.path));
            ok = false;
            continue;
        }
        // The first file of a name (its regular weight) gives the family the screens ask for.
        if (!families().contains(QString::fromLatin1(font.name)))
            families().insert(QString::fromLatin1(font.name), registered.first());
    }
    return ok;
}

QString AppFonts::family(const QString& name) {
    return families().value(name, name);
}

}  // namespace velmora
