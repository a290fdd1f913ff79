// The type scale tables and style resolution.
#include "viewkit/widgets/my_text_style.h"

#include "core/brand/app_fonts.h"
#include "viewkit/theme/app_theme.h"

namespace velmora {
namespace {

// Keeps the type scale and turns text roles into concrete fonts and colours. A constant scale
// feeds one shared, mutable set of tables, which the style builders read each time they run. Until
// resetFontStyles runs, that set holds only the sizes: the family is empty, and weights and letter
// spacings are missing, so styles built then carry no weight and a spacing of 0. A finished style
// is a plain value, so later table changes do not reach it.
struct Row {
    double size;
    int weight;
    double spacing;
};

const QMap<MyTextType, Row>& scale() {
    using T = MyTextType;
    static const QMap<MyTextType, Row> rows{
        {T::displayLarge, {57, 500, -0.25}},   {T::displayMedium, {45, 500, 0}},
        {T::displaySmall, {36, 500, 0}},       {T::headlineLarge, {32, 500, -0.2}},
        {T::headlineMedium, {28, 500, -0.15}}, {T::headlineSmall, {26, 500, 0}},
        {T::titleLarge, {22, 500, 0}},         {T::titleMedium, {16, 500, 0.1}},
        {T::titleSmall, {14, 500, 0.1}},       {T::labelLarge, {14, 600, 0.1}},
        {T::labelMedium, {12, 600, 0.5}},      {T::labelSmall, {11, 600, 0.5}},
        {T::bodyLarge, {16, 500, 0.5}},        {T::bodyMedium, {14, 500, 0.25}},
        {T::bodySmall, {12, 500, 0.4}}};
    return rows;
}

struct Tables {
    QString family;
    QMap<MyTextType, double> size;
    QMap<MyTextType, int> weight;
    QMap<MyTextType, double> spacing;
    // Nominal weight to the weight actually rendered. While it is empty, getStyle leaves every
    // weight unset.
    QMap<int, int> fontWeight;
};

Tables initialTables() {
    Tables t;
    for (auto it = scale().begin(); it != scale().end(); ++it) t.size.insert(it.key(), it.value().size);
    return t;
}

Tables& tables() {
    static Tables t = initialTables();
    return t;
}

}  // namespace

QFont MyTextStyleData::font() const {
    QFont f(family);
    // The size is rounded to whole pixels and kept at 1 or more, since Qt refuses a pixel size of
    // 0 or less: 0.3 rounds to 0 and becomes 1.
    f.setPixelSize(qMax(1, qRound(size)));
    if (weight) f.setWeight(static_cast<QFont::Weight>(*weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setWordSpacing(wordSpacing);
    return f;
}

// Only the size of `base` is used; its family, colour, weight and spacings are ignored.
MyTextStyleData MyTextStyle::getStyle(std::optional<QColor> color, std::optional<double> fontSize,
                                      std::optional<int> fontWeight, std::optional<double> letterSpacing,
                                      bool muted, std::optional<MyTextStyleData> base, double wordSpacing,
                                      bool dimmed) {
    MyTextStyleData style;
    style.family = tables().family;
    // An explicit size wins, then the size of `base`, then 40.
    style.size = fontSize ? *fontSize : base ? base->size : 40;
    style.color = color ? *color : QColor::fromRgba(AppTheme::theme().colorScheme.onBackground);
    // Dimmed wins when both flags are set. Either flag replaces the alpha of a colour passed in,
    // rather than scaling it.
    if (dimmed)
        style.color.setAlpha(160);
    else if (muted)
        style.color.setAlpha(200);
    // The weight passed in is nominal and is mapped here, so an already rendered weight would be
    // lightened twice: 600 becomes 500, and passing 500 again gives 400. A number that is not in
    // the map leaves the weight unset.
    style.weight = fontWeight ? tables().fontWeight.contains(*fontWeight)
                                    ? std::optional<int>(tables().fontWeight.value(*fontWeight))
                                    : std::nullopt
                              : std::nullopt;
    style.letterSpacing = letterSpacing.value_or(0);
    style.wordSpacing = wordSpacing;
    return style;
}

MyTextStyleData MyTextStyle::bodySmall() {
    // After a reset this gives 12 pixels, nominal weight 500 rendered as 400, spacing 0.4 and the
    // theme's text colour at alpha 160.
    return getStyle({}, defaultTextSize(MyTextType::bodySmall), defaultTextFontWeight(MyTextType::bodySmall),
                    defaultLetterSpacing(MyTextType::bodySmall), false, {}, 0, true);
}

MyTextStyleData MyTextStyle::bodyMedium(std::optional<QColor> color, std::optional<double> fontSize) {
    return getStyle(color, fontSize ? fontSize : defaultTextSize(MyTextType::bodyMedium),
                    defaultTextFontWeight(MyTextType::bodyMedium),
                    defaultLetterSpacing(MyTextType::bodyMedium));
}

// Rebuilds every table from the scale and also drops a family set through changeFontFamily, so a
// custom family must be set after this call.
void MyTextStyle::resetFontStyles() {
    Tables& t = tables();
    t.family = AppFonts::family(QStringLiteral("IBM Plex Sans"));
    t.size.clear();
    t.weight.clear();
    t.spacing.clear();
    for (auto it = scale().begin(); it != scale().end(); ++it) {
        t.size.insert(it.key(), it.value().size);
        t.weight.insert(it.key(), it.value().weight);
        t.spacing.insert(it.key(), it.value().spacing);
    }
    // 300 and 400 both render as 300; from there up each weight drops by 100.
    t.fontWeight = {{100, 100}, {200, 200}, {300, 300}, {400, 300}, {500, 400},
                    {600, 500}, {700, 600}, {800, 700}, {900, 800}};
}

void MyTextStyle::changeFontFamily(const QString& family) {
    tables().family = family;
}

std::optional<double> MyTextStyle::defaultTextSize(MyTextType type) {
    return tables().size.contains(type) ? std::optional<double>(tables().size.value(type)) : std::nullopt;
}

std::optional<int> MyTextStyle::defaultTextFontWeight(MyTextType type) {
    return tables().weight.contains(type) ? std::optional<int>(tables().weight.value(type)) : std::nullopt;
}

std::optional<double> MyTextStyle::defaultLetterSpacing(MyTextType type) {
    return tables().spacing.contains(type) ? std::optional<double>(tables().spacing.value(type))
                                           : std::nullopt;
}

std::optional<int> MyTextStyle::defaultFontWeight(int numericWeight) {
    return tables().fontWeight.contains(numericWeight)
               ? std::optional<int>(tables().fontWeight.value(numericWeight))
               : std::nullopt;
}

// The reference is to the live table entry, so it shows later family changes; copy it to keep the
// present value.
const QString& MyTextStyle::fontFamily() {
    return tables().family;
}

void MyTextStyle::resetForTests() {
    tables() = initialTables();
}

}  // namespace velmora
