// Boxes, cards, buttons, shadows and dashed dividers: what they resolve to from their options.
#include <gtest/gtest.h>

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include "core/brand/app_fonts.h"
#include "support/service_reset.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/theme/app_theme.h"
#include "viewkit/theme/theme_customizer.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_container.h"
#include "viewkit/widgets/my_dashed_divider.h"
#include "viewkit/widgets/my_text.h"

using namespace velmora;

namespace {

class ContainersTest : public test::ServicesTest {};

bool near(QRgb pixel, const QColor& colour, int tolerance) {
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

}  // namespace

TEST_F(ContainersTest, ContainerDefaultsAndBorder) {
    const MyBoxDecoration plain = MyContainer::resolve({});
    EXPECT_EQ(plain.margin, QMarginsF());
    EXPECT_EQ(plain.padding, QMarginsF(16, 16, 16, 16));
    EXPECT_EQ(plain.color, QColor(Qt::white));
    EXPECT_EQ(plain.radius, 4);
    EXPECT_FALSE(plain.border);
    EXPECT_FALSE(MyContainer(MyContainerOptions{}).hasTapArea());

    const MyBoxDecoration bordered = MyContainer::resolve({.bordered = true});
    ASSERT_TRUE(bordered.border);
    EXPECT_EQ(*bordered.border, (MyBorder{1, QColor(0xFFDDDDDD)}));
    EXPECT_FALSE(MyContainer::resolve({.border = MyBorder{2, Qt::red}}).border);  // not bordered

    const MyBoxDecoration set = MyContainer::resolve(
        {.marginAll = 5, .paddingAll = 2, .color = QColor(Qt::red), .borderRadiusAll = 9});
    EXPECT_EQ(set.margin, QMarginsF(5, 5, 5, 5));
    EXPECT_EQ(set.padding, QMarginsF(2, 2, 2, 2));
    EXPECT_EQ(set.radius, 9);
    int taps = 0;
    MyContainer tappable({.onTap = [&] { ++taps; }});
    EXPECT_TRUE(tappable.hasTapArea());
}

TEST_F(ContainersTest, CardDefaultsAndCircle) {
    MyCard card;
    EXPECT_EQ(card.decoration().radius, 4);
    EXPECT_EQ(card.decoration().padding, QMarginsF(16, 16, 16, 16));
    EXPECT_EQ(card.shadow().elevation, 3);
    EXPECT_EQ(card.shadowColor(), QColor(0, 0, 0, 25));
    EXPECT_TRUE(MyCard::resolve({.shape = MyCardShape::circle}).circle);
    EXPECT_EQ(MyCard::resolve({.borderRadiusAll = 8, .shape = MyCardShape::circle}).radius, 0);
    EXPECT_EQ(MyCard::resolve({.borderRadiusAll = 8}).radius, 8);
}

// A card's shadow is the toolkit's drop shadow of its shape, as the card once drew it with a graphics effect
// at every repaint: the pixels around a card are those around a box of the same shape carrying that effect.
// The shadow's image is made once, and again only when the card's size changes: typing in a field of the
// card or repainting it blurs nothing, and a card made again alike finds its shadow made. The shadow
// follows the card as it moves, hides and shows.
TEST_F(ContainersTest, CardShadowIsTheDropShadowMadeOnceAndFollowsTheCard) {
    class Shape : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 4, 4);
            painter.fillPath(path, Qt::white);
        }
    };
    QWidget ground;
    ground.resize(420, 160);
    ground.setAutoFillBackground(true);
    QPalette white = ground.palette();
    white.setColor(QPalette::Window, Qt::white);
    ground.setPalette(white);
    auto* reference = new Shape;
    reference->setParent(&ground);
    reference->setGeometry(30, 30, 140, 80);
    auto* effect = new QGraphicsDropShadowEffect;
    effect->setColor(QColor(0, 0, 0, 25));
    effect->setBlurRadius(MyShadow().blurRadius + MyShadow().spreadRadius * 2);
    effect->setOffset(MyShadow().offset);
    reference->setGraphicsEffect(effect);
    auto* field = new QLineEdit;
    auto* card = new MyCard({.child = field}, &ground);
    card->setGeometry(240, 30, 140, 80);
    ground.show();

    const int before = MyCard::shadowImagesMade();
    QImage drawn = ground.grab().toImage();
    drawn.save(test::testOutputDir("card_shadow") + "/effect-left-card-right.png");
    EXPECT_EQ(MyCard::shadowImagesMade(), before + 1);
    // Around the box the same pixels; on the box's rounded corners, whose edge pixels are painted twice
    // (the shape under the card, then the card), a few levels lighter at most.
    int outside = 0, onTheBox = 0;
    for (int dy = -14; dy < 80 + 14; ++dy)
        for (int dx = -14; dx < 140 + 14; ++dx) {
            const int difference =
                std::abs(qGray(drawn.pixel(30 + dx, 30 + dy)) - qGray(drawn.pixel(240 + dx, 30 + dy)));
            const bool onBox = dx >= 0 && dx < 140 && dy >= 0 && dy < 80;
            // Inside the card's padding lies its field: only the box's edges are compared.
            if (onBox && dx >= 6 && dx < 134 && dy >= 6 && dy < 74) continue;
            int& worst = onBox ? onTheBox : outside;
            worst = std::max(worst, difference);
        }
    EXPECT_LE(outside, 1);
    EXPECT_LE(onTheBox, 6);
    // There is a shadow: under the card's lower edge the ground is darker than white.
    EXPECT_LT(qGray(drawn.pixel(240 + 70, 30 + 80 + 2)), 250);

    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("mario"));
    for (int i = 0; i < 3; ++i) {
        field->repaint();
        card->repaint();
        drawn = ground.grab().toImage();
    }
    EXPECT_EQ(MyCard::shadowImagesMade(), before + 1);
    card->resize(160, 80);
    drawn = ground.grab().toImage();
    EXPECT_EQ(MyCard::shadowImagesMade(), before + 2);

    QWidget* shadow = card->shadowView();
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->parentWidget(), &ground);
    card->move(200, 40);
    EXPECT_TRUE(shadow->geometry().contains(card->geometry()));
    card->hide();
    EXPECT_FALSE(shadow->isVisible());
    card->show();
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(MyCard::shadowImagesMade(), before + 2);
    auto* again = new MyCard({}, &ground);
    again->setGeometry(240, 30, 140, 80);
    again->show();
    drawn = ground.grab().toImage();
    EXPECT_EQ(MyCard::shadowImagesMade(), before + 2);

    // Shown, then hidden, while its parent is not on screen: when the parent shows, neither is there.
    auto* panel = new QWidget(&ground);
    panel->hide();
    auto* hidden = new MyCard({}, panel);
    hidden->setGeometry(10, 10, 50, 30);
    hidden->show();
    hidden->hide();
    panel->setGeometry(0, 0, 100, 60);
    panel->show();
    ASSERT_TRUE(hidden->shadowView());
    EXPECT_FALSE(hidden->shadowView()->isVisible());
    hidden->show();
    EXPECT_TRUE(hidden->shadowView()->isVisible());

    // A card of elevation 0 casts nothing beyond itself: no shadow is drawn under it.
    drawn = ground.grab().toImage();
    const int beforeFlat = MyCard::shadowImagesMade();
    auto* flat = new MyCard({.color = QColor(Qt::white), .shadow = MyShadow(0)}, &ground);
    flat->setGeometry(20, 120, 60, 30);
    flat->show();
    drawn = ground.grab().toImage();
    EXPECT_FALSE(flat->shadowView());
    EXPECT_EQ(MyCard::shadowImagesMade(), beforeFlat);
}

TEST_F(ContainersTest, ShadowNumbers) {
    struct Case {
        double elevation;
        MyShadowPosition position;
        double spread, blur;
        QPointF offset;
    };
    const Case cases[] = {{10, MyShadowPosition::centerRight, 1.25, 20, {10, 2.5}},
                          {3, MyShadowPosition::bottom, 0.375, 6, {0, 3}},
                          {4, MyShadowPosition::topLeft, 0.5, 8, {-4, -4}},
                          {4, MyShadowPosition::centerLeft, 0.5, 8, {-4, 1}}};
    for (const Case& c : cases) {
        const MyShadow shadow(c.elevation, c.position);
        EXPECT_EQ(shadow.alpha, 25);
        EXPECT_EQ(shadow.spreadRadius, c.spread);
        EXPECT_EQ(shadow.blurRadius, c.blur);
        EXPECT_EQ(shadow.offset, c.offset);
    }
    EXPECT_EQ(
        MyShadow().toString(),
        "MyShadow{alpha: 25, elevation: 3.0, spreadRadius: 0.375, blurRadius: 6.0, offset: Offset(0.0, 3.0), "
        "position: MyShadowPosition.bottom, color: null, darkShadow: false}");
    EXPECT_EQ(labelOf(MyShadowPosition::bottomRight), "Bottom Right");
}

TEST_F(ContainersTest, ButtonElevationAndColours) {
    EXPECT_EQ(MyButton::elevationFor(4, true, false, false), 4);
    EXPECT_EQ(MyButton::elevationFor(4, true, true, true), 8);
    EXPECT_EQ(MyButton::elevationFor(4, true, false, true), 6);
    EXPECT_EQ(MyButton::elevationFor(4, false, true, true), 0);

    MyButton disabled({.elevation = 4});
    EXPECT_FALSE(disabled.isEnabled());
    EXPECT_EQ(disabled.currentElevation(), 0);
    int presses = 0;
    MyButton green({.onPressed = [&] { ++presses; }, .elevation = 4, .backgroundColor = QColor(0xFF1E8B3C)});
    EXPECT_EQ(green.currentElevation(), 4);
    EXPECT_EQ(green.mainColor(), QColor(0xFF1E8B3C));
    EXPECT_EQ(green.radius(), 4);
    green.click();
    EXPECT_EQ(presses, 1);
    MyButton outlined(
        {.buttonType = MyButtonType::outlined, .onPressed = [] {}, .borderColor = QColor(Qt::red)});
    EXPECT_EQ(outlined.overlayColor().alpha(), 40);
}

TEST_F(ContainersTest, DashedDividerCounts) {
    EXPECT_EQ(MyDashedDivider::dashes(95, 1, 6, 4).size(), 9);
    EXPECT_TRUE(MyDashedDivider::dashes(9, 1, 6, 4).isEmpty());
    const QList<QRectF> dashes = MyDashedDivider::dashes(100, 1, 6, 4);
    ASSERT_EQ(dashes.size(), 10);
    EXPECT_EQ(dashes.first().left(), 0);
    EXPECT_DOUBLE_EQ(dashes.last().right(), 100);
    EXPECT_EQ(MyDashedDivider::dashes(12, 1, 6, 4).first(), QRectF(0, 0, 6, 1));
}

// The label of a button is drawn in its own colour (by the text's colour option, or the theme's
// on-background colour), never in the toolkit's black button text, in the light and in the dark theme.
TEST_F(ContainersTest, TextInsideAButtonIsDrawnInItsOwnColour) {
    ASSERT_TRUE(AppFonts::load());
    struct Case {
        const char* name;
        const char* theme;
        MyButtonType type;
        std::optional<QColor> textColour;
        QColor expected;
    };
    const Case cases[] = {
        {"white-on-green", R"({"theme":"light"})", MyButtonType::elevated, QColor(Qt::white),
         QColor(Qt::white)},
        {"blue-outlined", R"({"theme":"light"})", MyButtonType::outlined, QColor(0xFF235789),
         QColor(0xFF235789)},
        {"dark-theme-default", R"({"theme":"dark"})", MyButtonType::elevated, std::nullopt,
         QColor(0xFFD7D7D7)},
    };
    const QString out = test::testOutputDir("button_text_colour");
    for (const Case& c : cases) {
        ThemeCustomizer::fromJSON(QString::fromLatin1(c.theme));
        AppTheme::resetForTests();
        AppStyle::initMyStyle();
        const QColor background = c.type == MyButtonType::outlined ? QColor(Qt::white)
                                  : AppTheme::theme().dark         ? QColor(0xFF262729)
                                                                   : QColor(0xFF1E8B3C);
        MyButton button({.buttonType = c.type,
                         .onPressed = [] {},
                         .backgroundColor = background,
                         .borderColor = QColor(0xFF235789),
                         .child = MyText::labelLarge("Firma ora", {.color = c.textColour})});
        button.setAutoFillBackground(true);
        QPalette window = button.palette();
        window.setColor(QPalette::Window, background);
        button.setPalette(window);
        button.show();
        const QImage drawn = button.grab().toImage();
        drawn.save(out + "/" + c.name + ".png");
        int inText = 0, black = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb pixel = drawn.pixel(x, y);
                if (near(pixel, c.expected, 24)) ++inText;
                if (qRed(pixel) < 20 && qGreen(pixel) < 20 && qBlue(pixel) < 20) ++black;
            }
        EXPECT_GT(inText, 60) << c.name;
        EXPECT_EQ(black, 0) << c.name;
    }
}
