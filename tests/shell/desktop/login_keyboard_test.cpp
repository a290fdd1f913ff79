// The login page by keyboard on the desktop rig: Tab reaches every control (the password's switch and the
// settings button among them), each visibly marked; the settings menu answers the arrows, Tab, Return and
// Escape, with the focus ring on the marked entry, whether a key or the pointer opened it, and no key
// reaches the page behind it. The login tour's marker pulses. The login card's shadow looks as the
// drop-shadow effect the card once carried drew it, and typing blurs nothing. The save and image dialogs
// offer the file's type, translated, and add the suffix to a name typed without one. Images under
// build/test-output/<Suite>.<Test>/.
#include <QFileDialog>
#include <QGraphicsDropShadowEffect>
#include <QPainter>

#include "core/bloc/launch.h"
#include "core/localization/locale_service.h"
#include "shell/desktop/workspace_desktop_support.h"
#include "standalone_screens/login/auth_onboarding.h"
#include "viewkit/tour/guided_tour.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/widgets/focus_ring.h"
#include "viewkit/widgets/my_container.h"
#include "viewkit/window/qt_file_dialogs.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

class LoginKeyboard : public test::WorkspaceDesktop {
protected:
    QString focusName() const {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QString();
    }
    // The entry has the keyboard and the ring shows around it.
    void expectMarked(const QString& entry) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return focusName() == entry; }, 3000)) << focusName().toStdString();
        rig.sync();
        EXPECT_EQ(FocusRing::target(), QApplication::focusWidget()) << entry.toStdString();
        EXPECT_TRUE(FocusRing::ring()) << entry.toStdString();
    }
};

TEST_F(LoginKeyboard, EveryControlIsATabStopAndTheMenuAnswersTheKeys) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    const std::vector<test::FocusStop> stops = rig.walkTabs(app.get(), 20, "login");
    test::WorkspaceDesktop::expectMarked(stops, "login page");
    QStringList names;
    for (const auto& stop : stops)
        if (stop.widget) names << stop.widget->objectName();
    for (const char* control : {"UseridField", "PasswordField", "PasswordVisibilityButton", "LoginButton",
                                "LoginTourButton", "LoginSettingsButton"})
        EXPECT_TRUE(names.contains(QLatin1String(control)))
            << control << " in " << names.join(' ').toStdString();

    // The switch shows the password from the keyboard.
    ASSERT_NO_FATAL_FAILURE(tabTo([](QWidget* w) { return w->objectName() == "PasswordVisibilityButton"; }));
    rig.press(Qt::Key_Space);
    EXPECT_FALSE(form->obscurePassword());
    rig.press(Qt::Key_Return);
    EXPECT_TRUE(form->obscurePassword());

    // Opened by Space: the first entry marked; the arrows and Tab go round, Escape gives the keyboard back.
    auto* button = app->findChild<CustomPopupMenu*>("LoginSettingsButton");
    ASSERT_NO_FATAL_FAILURE(tabTo([&](QWidget* w) { return w == button; }));
    rig.press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isOpen(); }, 3000));
    ASSERT_NO_FATAL_FAILURE(expectMarked("AuthMenuItem:auth.en"));
    rig.shot("01-menu-opened-by-space");
    rig.press(Qt::Key_Down);
    ASSERT_NO_FATAL_FAILURE(expectMarked("AuthMenuItem:auth.it"));
    rig.press(Qt::Key_Tab);
    ASSERT_NO_FATAL_FAILURE(expectMarked("AuthMenuItem:settings"));
    rig.shot("02-menu-settings-marked");
    rig.press(Qt::Key_Up);
    rig.press(Qt::Key_Up);
    rig.press(Qt::Key_Up);
    ASSERT_NO_FATAL_FAILURE(expectMarked("AuthMenuItem:support"));
    // Typing reaches nothing behind the menu.
    const QString password = form->passwordField()->text();
    rig.type("abc");
    EXPECT_EQ(form->passwordField()->text(), password);
    EXPECT_TRUE(button->isOpen());
    rig.press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button->isOpen(); }, 3000));
    ASSERT_NO_FATAL_FAILURE(expectMarked("LoginSettingsButton"));
    rig.shot("03-menu-closed-by-escape");

    // Opened by the pointer: the keyboard is in the menu, no entry marked until Down; Return chooses.
    rig.click(button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isOpen(); }, 3000));
    EXPECT_EQ(focusName(), "AuthMenuPanel");
    EXPECT_FALSE(FocusRing::ring());
    rig.shot("04-menu-opened-by-click");
    rig.press(Qt::Key_Down);
    ASSERT_NO_FATAL_FAILURE(expectMarked("AuthMenuItem:auth.en"));
    rig.press(Qt::Key_Down);
    ASSERT_NO_FATAL_FAILURE(expectMarked("AuthMenuItem:auth.it"));
    rig.shot("05-menu-italian-marked");
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return LocaleService::instance().currentLanguage() == LanguageTypes::italiano; }, 5000));
    rig.wait(500);
    rig.shot("06-italian-chosen");
}

TEST_F(LoginKeyboard, TheLoginTourMarkerPulses) {
    start(true);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    GuidedTour* tour = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            tour = AuthOnboarding::onboardingKey;
            return tour && tour->isShowing() && tour->card();
        },
        5000));
    rig.wait(100);
    const QRect area(tour->mapTo(app.get(), tour->highlight().topLeft()), tour->highlight().size());
    const QRect around = area.adjusted(-GuidedTour::kPulseSpread, -GuidedTour::kPulseSpread,
                                       GuidedTour::kPulseSpread, GuidedTour::kPulseSpread);
    const double first = tour->pulsePhase();
    const QImage a = rig.grab(app.get()).copy(around);
    rig.shot("01-tour-pulse-a");
    rig.wait(400);
    const double second = tour->pulsePhase();
    const QImage b = rig.grab(app.get()).copy(around);
    rig.shot("02-tour-pulse-b");
    EXPECT_GE(first, 0);
    EXPECT_GE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_NE(a, b) << "the ring around the highlighted control did not move";
    rig.press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tour->isShowing(); }, 3000));
    EXPECT_EQ(tour->pulsePhase(), -1);
}

// Runs a dialog of `dialogs` and writes its answer and its end through the pointers.
QCoro::Task<> saveInto(QtFileDialogs* dialogs, QString folder, std::optional<QString>* chosen, bool* ended) {
    auto call = dialogs->saveFile(LocaleService::translate("modal.file.sign.file.saveas"),
                                  QStringLiteral("contract-signed.pdf"), folder);
    *chosen = co_await std::move(call);
    *ended = true;
}
QCoro::Task<> imageInto(QtFileDialogs* dialogs, std::optional<QString>* chosen, bool* ended) {
    auto call = dialogs->openImage(QStringLiteral("Loading..."));
    *chosen = co_await std::move(call);
    *ended = true;
}

QFileDialog* shownDialog() {
    QFileDialog* dialog = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
            return dialog != nullptr;
        },
        5000));
    return dialog;
}

// The login card's shadow, drawn once from an image, against the drop-shadow effect the card carried before
// (applied again here to the same card, its own shadow hidden): the same pixels around the card on the
// screen. Typing a user id and the caret's blinking make no shadow image again.
TEST_F(LoginKeyboard, TheCardsShadowLooksAsBeforeAndTypingBlursNothing) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    auto* card = app->findChild<MyCard*>(QStringLiteral("AuthCard"));
    ASSERT_TRUE(card && card->shadowView());
    rig.parkPointer();
    rig.wait(300);
    const int made = MyCard::shadowImagesMade();
    rig.moveTo(form->useridField());
    rig.click();
    rig.type(QStringLiteral("mario.rossi"));
    rig.wait(1500);  // the caret blinks meanwhile
    EXPECT_EQ(MyCard::shadowImagesMade(), made);

    const QRect around = QRect(card->mapTo(app.get(), QPoint(0, 0)), card->size()).adjusted(-20, -20, 20, 20);
    form->useridField()->clearFocus();
    rig.parkPointer();
    rig.sync();
    const QImage now = rig.grab(app.get()).copy(around);
    card->shadowView()->hide();
    auto* effect = new QGraphicsDropShadowEffect;
    effect->setColor(card->shadowColor());
    effect->setBlurRadius(card->shadowBlur());
    effect->setOffset(card->shadow().offset);
    card->setGraphicsEffect(effect);
    rig.sync();
    rig.wait(200);
    const QImage before = rig.grab(app.get()).copy(around);
    card->setGraphicsEffect(nullptr);
    card->shadowView()->show();

    QImage beside(now.width() * 2 + 10, now.height(), QImage::Format_RGB32);
    beside.fill(Qt::white);
    QPainter painter(&beside);
    painter.drawImage(0, 0, before);
    painter.drawImage(now.width() + 10, 0, now);
    painter.end();
    beside.save(rig.outputDir() + QStringLiteral("/shadow-effect-left-image-right.png"));
    // Outside the card (its inside holds the typed text and the caret), pixel by pixel.
    const QRect inside = QRect(20, 20, card->width(), card->height());
    int worst = 0, shaded = 0;
    for (int y = 0; y < now.height(); ++y)
        for (int x = 0; x < now.width(); ++x) {
            if (inside.contains(x, y)) continue;
            worst = std::max(worst, std::abs(qGray(now.pixel(x, y)) - qGray(before.pixel(x, y))));
            shaded += qGray(before.pixel(x, y)) < qGray(before.pixel(0, 0));
        }
    EXPECT_LE(worst, 1);
    EXPECT_GT(shaded, 100);  // there is a shadow to compare
}

TEST_F(LoginKeyboard, SaveDialogOffersTheFileTypeAndAddsItsSuffix) {
    test::runTask(LocaleService::instance().change(LanguageTypes::english));
    // The folder holds a document of the type and a file of another: the dialog lists only the first.
    test::writeFile(saved.filePath(QStringLiteral("older-contract.pdf")), "%PDF-1.4\n");
    test::writeFile(saved.filePath(QStringLiteral("notes.txt")), "notes\n");
    QWidget host;
    rig.show(&host, QSize(1000, 700));
    QtFileDialogs dialogs;
    std::optional<QString> chosen;
    bool ended = false;
    launch(saveInto(&dialogs, saved.path(), &chosen, &ended), Logger("LoginKeyboard"));
    QFileDialog* dialog = shownDialog();
    ASSERT_TRUE(dialog);
    rig.wait(500);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"PDF documents (*.pdf *.PDF)"});
    EXPECT_EQ(dialog->defaultSuffix(), "pdf");
    rig.shot("01-save-dialog", dialog);
    // A name typed without its suffix gets it.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    rig.click(name);
    name->selectAll();
    rig.type("mine");
    rig.shot("02-name-typed", dialog);
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, QDir(saved.path()).filePath(QStringLiteral("mine.pdf")));

    // The image chooser: translated, PNG and both JPEG suffixes.
    test::runTask(LocaleService::instance().change(LanguageTypes::italiano));
    ended = false;
    launch(imageInto(&dialogs, &chosen, &ended), Logger("LoginKeyboard"));
    dialog = shownDialog();
    ASSERT_TRUE(dialog);
    rig.wait(500);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Immagini (*.png *.PNG *.jpg *.JPG *.jpeg *.JPEG)"});
    rig.shot("03-image-dialog", dialog);
    rig.press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
    EXPECT_FALSE(chosen.has_value());
}

}  // namespace
