// The program's fonts, shipped with the brand assets: Poppins (all screens), IBM Plex Sans (before the
// style set-up), and the three icon fonts (Material Icons, Lucide, CustomIcons).
#pragma once

#include <QString>

namespace velmora {

class AppFonts {
public:
    // Registers every font once; later calls do nothing. False when a font could not be loaded.
    static bool load();
    // The registered family of a font by its program name ("Poppins", "IBM Plex Sans",
    // "MaterialIcons", "Lucide", "CustomIcons"); the name itself when nothing was registered for it.
    static QString family(const QString& name);
};

}  // namespace velmora
