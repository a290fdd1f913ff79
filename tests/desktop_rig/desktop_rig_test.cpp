// The rig on plain widgets: the server's own enter and leave events reach a widget under the real
// pointer, a click presses a button, typed text and named keys reach the focused field, a Tab walk finds
// each stop and sees the ones that draw a focus mark, and a loop that hides and shows the widget under the
// pointer on every enter shows as a storm that a calm widget does not.
#include "support/desktop_rig.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using velmora::test::Activity;
using velmora::test::DesktopRig;

namespace {

// Counts the enter and leave events it gets; when `flicker`, hides and shows itself after every enter, as a
// widget that rebuilds on hover does.
class HoverBox : public QWidget {
public:
    explicit HoverBox(bool flicker) : _flicker(flicker) { setFixedSize(160, 60); }
    int enters = 0;
    int leaves = 0;

protected:
    void enterEvent(QEnterEvent*) override {
        ++enters;
        // Posted, so the loop runs through the event queue instead of recursing.
        if (_flicker)
            QTimer::singleShot(0, this, [this] {
                hide();
                show();
            });
    }
    void leaveEvent(QEvent*) override { ++leaves; }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::darkCyan); }

private:
    bool _flicker;
};

// A button without any focus mark: the style's focus rectangle is not drawn.
class UnmarkedButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::lightGray); }
};

TEST(DesktopRig, RealPointerAndKeysReachTheWidgets) {
    DesktopRig& rig = DesktopRig::instance();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new HoverBox(false);
    auto* button = new QPushButton(QStringLiteral("Press"));
    auto* field = new QLineEdit;
    auto* plain = new UnmarkedButton(QStringLiteral("Plain"));
    for (QWidget* w : std::initializer_list<QWidget*>{box, button, field, plain}) layout->addWidget(w);
    int pressed = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++pressed; });
    rig.show(&window, QSize(400, 300));

    // The pointer's arrival and departure come from the server.
    const Activity resting = rig.rest(box, 400);
    EXPECT_EQ(box->enters, 1);
    EXPECT_TRUE(box->underMouse());
    EXPECT_TRUE(resting.calm()) << resting.summary().toStdString();
    rig.moveTo(button);
    EXPECT_EQ(box->leaves, 1);

    rig.click(button);
    EXPECT_EQ(pressed, 1);
    rig.click(field);
    EXPECT_TRUE(field->hasFocus());
    rig.type(QStringLiteral("Mario.Rossi-2026"));
    rig.press(Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("Mario.Rossi-202"));
    rig.press(Qt::Key_Home);
    rig.press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(field->selectedText(), QStringLiteral("M"));
    const QString path = rig.shot(QStringLiteral("typed"));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QImage(path).size(), window.frameGeometry().size());

    // Tab from the field: the plain button, then round to the push button; Space on it presses it.
    const auto stops = rig.walkTabs(&window, 10, QStringLiteral("walk"));
    ASSERT_GE(stops.size(), 3u);
    EXPECT_EQ(stops[0].widget, field);
    EXPECT_TRUE(stops[0].marked()) << stops[0].changedPixels;
    EXPECT_EQ(stops[1].widget, plain);
    EXPECT_FALSE(stops[1].marked()) << stops[1].changedPixels;
    EXPECT_EQ(stops[2].widget, button);
    EXPECT_TRUE(stops[2].marked()) << stops[2].changedPixels;
    button->setFocus();
    rig.press(Qt::Key_Space);
    EXPECT_EQ(pressed, 2);
    rig.press(Qt::Key_Backtab);
    EXPECT_TRUE(plain->hasFocus());
    const auto targets = DesktopRig::mouseTargets(&window);
    EXPECT_NE(std::find(targets.begin(), targets.end(), button), targets.end());
    EXPECT_NE(std::find(targets.begin(), targets.end(), field), targets.end());
}

TEST(DesktopRig, AWidgetThatHidesItselfOnEnterStorms) {
    DesktopRig& rig = DesktopRig::instance();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new HoverBox(true);
    layout->addWidget(box);
    rig.show(&window, QSize(300, 200));
    const Activity resting = rig.rest(box, 800);
    EXPECT_GT(box->enters, 20);
    EXPECT_FALSE(resting.calm()) << resting.summary().toStdString();
}

}  // namespace
