// The type scale, the weight map and how a text's style is resolved.
#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include "core/brand/app_fonts.h"
#include "support/service_reset.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/theme/app_theme.h"
#include "viewkit/widgets/my_text.h"

using namespace velmora;

namespace {

// Checks text styling in stages, from the default tables through the resolved style data to a
// widget's font and the glyphs it lays out. The fixture loads the fonts and then initialises the
// app style before a test body runs, since family and weight lookups depend on that shared static
// state. One test clears the tables itself to compare them before and after filling. The others
// resolve styles through MyText or MyTextStyle and compare the result with literal values or the
// current theme's colour.
class TextStyleTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // A fatal failure here leaves SetUp at once, so the style is not initialised and
        // GoogleTest skips the test body.
        ASSERT_TRUE(AppFonts::load());
        AppStyle::initMyStyle();
    }
    // Reads the theme at call time. fromRgba keeps the alpha byte, which QColor's plain QRgb
    // constructor would drop.
    QColor onBackground() const { return QColor::fromRgba(AppTheme::theme().colorScheme.onBackground); }
};

}  // namespace

TEST_F(TextStyleTest, TablesBeforeAndAfterTheReset) {
    MyTextStyle::resetForTests();
    EXPECT_EQ(MyTextStyle::defaultTextSize(MyTextType::displayLarge), 57);
    // After the reset sizes are still answered, but both weight lookups return an empty optional
    // until resetFontStyles fills them.
    EXPECT_FALSE(MyTextStyle::defaultTextFontWeight(MyTextType::displayLarge));
    EXPECT_FALSE(MyTextStyle::defaultFontWeight(500));
    MyTextStyle::resetFontStyles();
    EXPECT_EQ(MyTextStyle::fontFamily(), AppFonts::family("IBM Plex Sans"));
    struct Row {
        MyTextType type;
        double size;
        int weight;
        double spacing;
    };
    const Row rows[] = {
        {MyTextType::displayLarge, 57, 500, -0.25}, {MyTextType::headlineMedium, 28, 500, -0.15},
        {MyTextType::titleMedium, 16, 500, 0.1},    {MyTextType::labelLarge, 14, 600, 0.1},
        {MyTextType::labelSmall, 11, 600, 0.5},     {MyTextType::bodySmall, 12, 500, 0.4}};
    for (const Row& r : rows) {
        EXPECT_EQ(MyTextStyle::defaultTextSize(r.type), r.size);
        EXPECT_EQ(MyTextStyle::defaultTextFontWeight(r.type), r.weight);
        EXPECT_EQ(MyTextStyle::defaultLetterSpacing(r.type), r.spacing);
    }
    // Maps a numeric weight to the rendered one: 100 and 300 stay, while from 400 up the result is
    // 100 lower, so 900 gives 800. Values outside the table, such as 450 or 1000, give nullopt
    // rather than the nearest entry.
    const QList<QPair<int, std::optional<int>>> weights{{100, 100},          {300, 300},          {400, 300},
                                                        {500, 400},          {600, 500},          {900, 800},
                                                        {450, std::nullopt}, {1000, std::nullopt}};
    for (const auto& [numeric, rendered] : weights)
        EXPECT_EQ(MyTextStyle::defaultFontWeight(numeric), rendered) << numeric;
}

TEST_F(TextStyleTest, TextStylesResolveFromTypeAndOptions) {
    const MyTextStyleData label = MyText::resolveStyle(MyTextType::labelSmall, {});
    EXPECT_EQ(label.family, AppFonts::family("Poppins"));
    EXPECT_EQ(label.size, 11);
    // The table holds 600 for labelSmall, and the weight map turns that into 500.
    EXPECT_EQ(label.weight, 500);
    EXPECT_EQ(label.letterSpacing, 0.5);
    EXPECT_EQ(label.color, onBackground());

    EXPECT_EQ(MyText::resolveStyle(MyTextType::bodyMedium, {.fontWeight = 400}).weight, 300);
    EXPECT_EQ(MyText::resolveStyle(MyTextType::bodyMedium, {.fontWeight = 300}).weight, 300);
    EXPECT_EQ(MyText::resolveStyle(MyTextType::bodyMedium, {.muted = true}).color.alpha(), 200);
    EXPECT_EQ(MyTextStyle::bodySmall().color.alpha(), 160);
    EXPECT_EQ(MyTextStyle::bodySmall().size, 12);

    // A complete style passed as an option wins over the type and the single options: weight 100,
    // blue and size 9 all leave it unchanged.
    MyTextStyleData fixed = MyTextStyle::getStyle(QColor(Qt::red), 30, 700, 2.0);
    const MyTextStyleData kept =
        MyText::resolveStyle(MyTextType::labelSmall,
                             {.style = fixed, .fontWeight = 100, .color = QColor(Qt::blue), .fontSize = 9});
    EXPECT_EQ(kept, fixed);

    EXPECT_EQ(MyTextStyle::getStyle().size, 40);
    // With no size given, the base style's 30 replaces the default of 40.
    EXPECT_EQ(MyTextStyle::getStyle({}, {}, {}, {}, false, fixed).size, 30);
    EXPECT_EQ(MyTextStyle::bodyMedium(QColor(Qt::green), 18).size, 18);
}

TEST_F(TextStyleTest, TextWidgetDrawsWithItsStyle) {
    MyText* text = MyText::titleLarge("Firma", {.color = QColor(0xFF235789)});
    EXPECT_EQ(text->font().pixelSize(), 22);
    EXPECT_EQ(text->font().weight(), 400);
    EXPECT_EQ(text->palette().color(QPalette::WindowText), QColor(0xFF235789));
    text->setContent("Firmato");
    EXPECT_EQ(text->text(), "Firmato");
    // The widget was created without a parent, so the test must delete it.
    delete text;
}

// Central European letters come from Poppins itself, in the face of the weight asked for (each numeric
// weight one step lighter from 400 up), not from a fallback font or one face for every weight.
TEST_F(TextStyleTest, PoppinsDrawsLatinExtendedLettersInEachWeight) {
    const QString sample = QString::fromUtf8("Žluťoučký kůň, Łódź, přečteno");
    const QList<QPair<int, QString>> faces{
        {300, "Light"}, {400, "Light"}, {500, "Regular"}, {600, "Medium"}, {700, "SemiBold"}};
    const QString out = velmora::test::testOutputDir("poppins_latin_ext");
    for (const auto& [weight, face] : faces) {
        MyText* text = MyText::titleLarge(sample, {.fontWeight = weight});
        // Laying the text out directly exposes the fonts Qt really picks. No width is set, so the
        // whole sample goes on one line.
        QTextLayout layout(sample, text->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        // Qt splits the glyphs into runs by font, so a fallback for even one letter would show up
        // as a run with another family.
        for (const QGlyphRun& run : layout.glyphRuns()) {
            EXPECT_EQ(run.rawFont().familyName(), "Poppins") << weight;
            EXPECT_EQ(run.rawFont().styleName(), face) << weight;
            // Glyph index 0 is the font's missing-glyph box.
            for (quint32 index : run.glyphIndexes()) EXPECT_NE(index, 0u) << weight;
            glyphs += run.glyphIndexes().size();
        }
        // One glyph per UTF-16 unit, 29 for this sample with precomposed letters. The count also
        // fails if no runs come back, a case in which the checks inside the loop would not
        // execute.
        EXPECT_EQ(glyphs, sample.size()) << weight;
        // The widget is never shown, so it must be sized to its text before being grabbed. The
        // image is for viewing; no check reads it.
        text->adjustSize();
        text->grab().save(QStringLiteral("%1/weight-%2.png").arg(out).arg(weight));
        delete text;
    }
}
