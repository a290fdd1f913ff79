// The shared view pieces offscreen: tooltips shown after the pointer rests 200 ms and gone when it leaves,
// the translated message with its parameters cut to six lines, the rich tooltip's light centred box, and
// the list title by count with its action button pressed by mouse and keyboard.
#include "standalone_screens/shared_views/widget_vari.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/brand/app_fonts.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "support/fake_clock.h"
#include "support/service_reset.h"
#include "support/test_env.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/my_text.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

// Puts controls into one white window, gives them tooltips or builds tab titles, and reads back
// texts, places and pixels. hover() moves the real event loop and the fake clock together, so a
// test decides to the millisecond how long the pointer has rested. withBubble() composes a picture
// for the output folder, since the bubble is a window of its own and missing from the window's
// grab. Each test first makes its controls, then calls showWindow(), and only then hovers or
// clicks.
class WidgetVariTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        ASSERT_TRUE(AppFonts::load());
        AppStyle::init();
        clock.install();
        test::runTask([]() -> QCoro::Task<> {
            auto changing = LocaleService::instance().change(LanguageTypes::english);
            co_await std::move(changing);
        }());
        window.resize(480, 320);
        window.setStyleSheet(QStringLiteral("background: white"));
    }

    // Called after the controls are made: a child added to a window already shown stays hidden
    // until it is shown itself.
    void showWindow() {
        window.show();
        QApplication::processEvents();
    }
    // Rests the pointer on the widget's centre for `ms`.
    void hover(QWidget* widget, qint64 ms) {
        // The enter event has to be handled before the clock moves, or the wait would not have
        // begun when the time passes.
        QTest::mouseMove(widget, widget->rect().center());
        QApplication::processEvents();
        clock.advance(ms);
        QApplication::processEvents();
    }
    // The window with the shown bubble drawn over it at its place.
    QImage withBubble(const CustomTooltip& tooltip) {
        QImage image = window.grab().toImage();
        if (QWidget* bubble = tooltip.bubble()) {
            QPainter painter(&image);
            // The bubble's position is in screen coordinates, hence the mapping into the window's
            // picture.
            painter.drawPixmap(window.mapFromGlobal(bubble->pos()), bubble->grab());
        }
        return image;
    }

    // Declared before the window, so that the window and the tooltips on its controls are
    // destroyed while the clock still exists.
    test::FakeClock clock;
    QWidget window;
};

}  // namespace

TEST_F(WidgetVariTest, TooltipShowsTheTranslatedMessageAfterTheRestAndHidesWhenThePointerLeaves) {
    auto* button = new QPushButton(QStringLiteral("Log in"), &window);
    button->setGeometry(200, 30, 120, 32);
    // No margins and no width are given, so the defaults checked below apply; the two parameters
    // fill the message's places in their order.
    customTooltip(std::nullopt, std::nullopt, QStringLiteral("btm.login.tooltip"),
                  QStringList{QStringLiteral("2026-03-05"), QStringLiteral("SIM001")}, button);
    showWindow();
    CustomTooltip* tooltip = CustomTooltip::of(button);
    ASSERT_TRUE(tooltip);

    // One millisecond short of the wait, then the last one: the limit is tested from both sides.
    // The tooltip shows within advance() itself, with no turn of the event loop after it.
    hover(button, CustomTooltip::kWaitMs - 1);
    EXPECT_FALSE(tooltip->isShown());
    clock.advance(1);
    ASSERT_TRUE(tooltip->isShown());
    EXPECT_EQ(tooltip->message(), QStringLiteral("Last login: 2026-03-05 (service SIM001)"));
    EXPECT_EQ(button->accessibleDescription(), tooltip->message());
    QWidget* bubble = tooltip->bubble();
    EXPECT_EQ(bubble->width(), 200);
    // Centred under the control with the default margin (15, 15, 0, 0) around the box.
    const QPoint centre = button->mapToGlobal(button->rect().center());
    // The box of 200 and the left margin of 15 make 215, whose half is 107 in whole numbers. The
    // left edge is therefore 107 - 15 = 92 left of the centre, and the top 24 + 15 = 39 below it.
    EXPECT_EQ(bubble->pos(), QPoint(centre.x() - 215 / 2 + 15, centre.y() + 24 + 15));
    const QImage box = bubble->grab().toImage();
    EXPECT_EQ(box.pixelColor(box.width() - 3, box.height() / 2), QColor::fromRgba(0xFF9A9696));
    withBubble(*tooltip).save(test::testOutputDir("widget_vari") + "/tooltip.png");

    // A place off the button, which covers 200 to 319 across and 30 to 61 down.
    QTest::mouseMove(&window, QPoint(400, 280));
    QApplication::processEvents();
    EXPECT_FALSE(tooltip->isShown());
    // A press on the control hides a shown tooltip too.
    hover(button, CustomTooltip::kWaitMs);
    ASSERT_TRUE(tooltip->isShown());
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_FALSE(tooltip->isShown());
    QTest::mouseRelease(button, Qt::LeftButton);
}

TEST_F(WidgetVariTest, TooltipCutsALongMessageToSixLinesAndShowsNothingForAnEmptyOne) {
    auto* label = new QPushButton(QStringLiteral("long"), &window);
    label->setGeometry(10, 10, 80, 30);
    // 600 characters, far more than six lines of a box 100 wide can hold.
    const QString words = QStringLiteral("word ").repeated(120);
    customTooltip(QMargins(0, 2, 65, 0), 100, QStringLiteral("btm.login.tooltip"),
                  QStringList{words, QString()}, label);
    auto* silent = new QPushButton(QStringLiteral("none"), &window);
    silent->setGeometry(200, 10, 80, 30);
    // The key has no translation, which leaves the message empty. The tooltip object is still
    // attached, so of() finds it below.
    customTooltip(std::nullopt, std::nullopt, QStringLiteral("no.such.key"), std::nullopt, silent);
    showWindow();

    hover(label, CustomTooltip::kWaitMs);
    CustomTooltip* tooltip = CustomTooltip::of(label);
    ASSERT_TRUE(tooltip->isShown());
    EXPECT_EQ(tooltip->bubble()->width(), 100);
    const QString shown = tooltip->bubble()->accessibleName();
    // Six lines have five breaks between them; the accessible name carries the text as cut, with
    // the ellipsis at its end.
    EXPECT_EQ(shown.count(QLatin1Char('\n')), 5) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    withBubble(*tooltip).save(test::testOutputDir("widget_vari") + "/tooltip_six_lines.png");

    hover(silent, CustomTooltip::kWaitMs);
    EXPECT_FALSE(CustomTooltip::of(silent)->isShown());
}

TEST_F(WidgetVariTest, RichTooltipIsALightCentredBox300Wide) {
    auto* icon = new QPushButton(QStringLiteral("i"), &window);
    icon->setGeometry(200, 20, 30, 30);
    customTooltipPlus(std::nullopt, QStringLiteral("<b>Signed</b> by <i>Mario Rossi</i>"), icon);
    showWindow();

    hover(icon, CustomTooltip::kWaitMs);
    CustomTooltip* tooltip = CustomTooltip::of(icon);
    ASSERT_TRUE(tooltip->isShown());
    EXPECT_EQ(tooltip->bubble()->width(), 300);
    // The description holds the plain text, with the markup taken out.
    EXPECT_EQ(icon->accessibleDescription(), QStringLiteral("Signed by Mario Rossi"));
    const QImage box = tooltip->bubble()->grab().toImage();
    EXPECT_EQ(box.pixelColor(4, 4), QColor::fromRgba(0xFFE1E3E5));
    // Centred text: the ink starts about as far from the left edge as it ends from the right one.
    int first = box.width(), last = 0;
    // Finds the leftmost and rightmost dark columns. Ten rows at the top and bottom are left out
    // to keep the box's edge from counting. With no ink at all first stays at the width and last
    // at 0, and the assertion after the loop fails.
    for (int x = 0; x < box.width(); ++x)
        for (int y = 10; y < box.height() - 10; ++y)
            if (box.pixelColor(x, y).lightness() < 120) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    ASSERT_LT(first, last);
    // Compares the free columns on both sides: in a box 300 wide, ink from 60 to 238 leaves 60 and
    // 61, well within the 6 allowed.
    EXPECT_NEAR(first, box.width() - 1 - last, 6);
    withBubble(*tooltip).save(test::testOutputDir("widget_vari") + "/tooltip_plus.png");
}

TEST_F(WidgetVariTest, TabTitleShowsTitleCountAndActionByCount) {
    // One list size and what its title must show; action stands for the count label and the button
    // alike, which appear together.
    struct Case {
        int count;
        const char* shownKey;
        bool action;
    };
    // Two keys the loaded translations hold stand for the list's title and its empty title.
    const Case cases[] = {
        {-1, "label.form.userid", false}, {0, "label.form.password", false}, {3, "label.form.userid", true}};
    auto* column = new QVBoxLayout(&window);
    int actions = 0;
    QList<QWidget*> titles;
    for (const Case& c : cases) {
        for (const bool mobile : {false, true}) {
            auto build = mobile ? tabTitleMobile : tabTitle;
            // The empty title's key comes first and the usual title's second: a count of 0 shows
            // the first, -1 and 3 the second.
            QWidget* title =
                build(QStringLiteral("label.form.password"), QStringLiteral("label.form.userid"),
                      QStringLiteral("label.field.userid"), QStringLiteral("btm.login.settings.tooltip"),
                      c.count, BrandImage::instance().iconClose, std::nullopt, [&actions] { ++actions; });
            column->addWidget(title);
            titles << title;
            SCOPED_TRACE(testing::Message() << "count " << c.count << (mobile ? " mobile" : ""));
            auto* text = title->findChild<MyText*>(QStringLiteral("TabTitleText"));
            ASSERT_TRUE(text);
            EXPECT_EQ(text->text(), LocaleService::translate(QString::fromLatin1(c.shownKey)).toUpper());
            auto* count = title->findChild<MyText*>(QStringLiteral("TabTitleCount"));
            auto* action = title->findChild<QToolButton*>(QStringLiteral("TabTitleAction"));
            EXPECT_EQ(count != nullptr, c.action);
            EXPECT_EQ(action != nullptr, c.action);
            if (count) {
                // A fixed text is enough, as 3 is the only count in the cases that shows one.
                EXPECT_EQ(count->text(), QStringLiteral("(3)"));
            }
            if (action) {
                EXPECT_EQ(action->iconSize(), mobile ? QSize(20, 20) : QSize(24, 24));
            }
            EXPECT_TRUE(CustomTooltip::of(text));
        }
    }
    showWindow();
    window.grab().save(test::testOutputDir("widget_vari") + "/tab_titles.png");

    // The last title is the mobile one with count 3, so it has a button. With another order of
    // cases this lookup could give null.
    auto* action = titles.last()->findChild<QToolButton*>(QStringLiteral("TabTitleAction"));
    QTest::mouseClick(action, Qt::LeftButton);
    action->setFocus();
    QTest::keyClick(action, Qt::Key_Space);
    EXPECT_EQ(actions, 2);
}
