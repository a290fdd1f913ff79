// The program's own content and bar themes, chosen once from the theme mode.
#pragma once

#include <QColor>

namespace velmora {

struct SignContentTheme {
    QRgb primary = 0xFF006784;
    QRgb onPrimary = 0xFFFFFFFF;
    QRgb success = 0xFF198754;
    QRgb danger = 0xFFDC3545;
    bool dark = false;
    bool operator==(const SignContentTheme&) const = default;
};

// The six bar themes carry no values; each has a light and a dark instance.
struct SignBarTheme {
    bool dark = false;
    bool operator==(const SignBarTheme&) const = default;
};
struct SignHeaderBarTheme : SignBarTheme {};
struct SignTopBarTheme : SignBarTheme {};
struct SignBottomBarTheme : SignBarTheme {};
struct SignFooterBarTheme : SignBarTheme {};
struct SignLeftBarTheme : SignBarTheme {};
struct SignRightBarTheme : SignBarTheme {};

inline const SignContentTheme lightContentTheme{};
inline const SignContentTheme darkContentTheme{0xFF006784, 0xFFFFFFFF, 0xFF198754, 0xFFDC3545, true};

class VelmoraTheme {
public:
    SignContentTheme contentTheme = lightContentTheme;
    SignHeaderBarTheme headerBarTheme;
    SignTopBarTheme topBarTheme;
    SignBottomBarTheme bottomBarTheme;
    SignFooterBarTheme footerBarTheme;
    SignLeftBarTheme leftBarTheme;
    SignRightBarTheme rightBarTheme;

    // The current theme; light until `setTheme` runs.
    static const VelmoraTheme& theme();
    // Dark instances for the dark mode, light ones otherwise (system counts as light here).
    static void setTheme();
    static void resetForTests();
};

}  // namespace velmora
