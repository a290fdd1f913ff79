// The handwriting fonts in which signature appearances draw the signer's name. They ship inside the
// program's assets and are registered from there, so the same name draws the same glyphs on every
// machine.
#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

class SignatureFonts {
public:
    // The family names presets store, in menu order.
    static QStringList families();
    // Registers the bundled handwriting fonts once (needs the GUI application). A font that cannot be
    // read is logged at SEVERE; the others stay usable.
    static void ensureLoaded();
    // The installed family behind a preset's family name ("Nanum" -> "Nanum Pen Script"); other names
    // are given back unchanged.
    static QString resolveFamily(const QString& family);
};

}  // namespace velmora
