// The type scale: fifteen text roles with their size, weight and letter spacing, the weight map
// (one step lighter from 400 up), and ready-made styles.
#pragma once

#include <QColor>
#include <QFont>
#include <QMap>
#include <QString>
#include <optional>

namespace velmora {

enum class MyTextType {
    displayLarge,
    displayMedium,
    displaySmall,
    headlineLarge,
    headlineMedium,
    headlineSmall,
    titleLarge,
    titleMedium,
    titleSmall,
    labelLarge,
    labelMedium,
    labelSmall,
    bodyLarge,
    bodyMedium,
    bodySmall
};

// A resolved text style; `weight` is the rendered weight (none: the font's own default).
struct MyTextStyleData {
    QString family;
    double size = 14;
    std::optional<int> weight;
    double letterSpacing = 0;
    QColor color;
    double wordSpacing = 0;

    QFont font() const;
    bool operator==(const MyTextStyleData&) const = default;
};

class MyTextStyle {
public:
    static MyTextStyleData getStyle(std::optional<QColor> color = {}, std::optional<double> fontSize = {},
                                    std::optional<int> fontWeight = {},
                                    std::optional<double> letterSpacing = {}, bool muted = false,
                                    std::optional<MyTextStyleData> base = {}, double wordSpacing = 0,
                                    bool dimmed = false);
    static MyTextStyleData bodySmall();
    static MyTextStyleData bodyMedium(std::optional<QColor> color = {}, std::optional<double> fontSize = {});

    // IBM Plex Sans and the default tables.
    static void resetFontStyles();
    static void changeFontFamily(const QString& family);

    static std::optional<double> defaultTextSize(MyTextType type);
    static std::optional<int> defaultTextFontWeight(MyTextType type);
    static std::optional<double> defaultLetterSpacing(MyTextType type);
    // Numeric weight to rendered weight; none for a number outside 100, 200, ... 900.
    static std::optional<int> defaultFontWeight(int numericWeight);
    static const QString& fontFamily();

    // Test seam: the tables as before the first reset (sizes only).
    static void resetForTests();
};

}  // namespace velmora
