// The handwriting fonts offered for the signer-name image. They ship inside the program's assets and
// are registered from there, so the same name draws the same glyphs on every machine.
#pragma once

#include <QString>

namespace velmora::standalone {

// In menu order; each value carries the family name that presets store in "font.family".
enum class FontImgText { fontSolonic, fontNanum, fontDancing };

QString fontImgTextFamily(FontImgText font);

class SignatureFonts {
public:
    // Registers the bundled handwriting fonts once (needs the GUI application). A font that cannot be
    // read is logged at SEVERE; the others stay usable.
    static void ensureLoaded();
    // The installed family behind a preset's family name ("Nanum" → "Nanum Pen Script"); other names
    // are given back unchanged.
    static QString resolveFamily(const QString& family);
};

}  // namespace velmora::standalone
