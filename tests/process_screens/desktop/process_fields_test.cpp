// The fields of a case with two fields to sign on one page, on the desktop rig at 1280 x 800 against the
// simulator: the signer signs the case with the keyboard alone (Tab, the arrow keys, Enter and Space on
// the fields, the wizard button, the drawer's rows and the completion dialog); selecting and confirming a
// field already in view holds the page still under the pointer, and only a field out of view is brought
// into it. Images under build/test-output/<Suite>.<Test>/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "process_screens/desktop/process_desktop_fixture.h"
#include "support/fake_file_dialogs.h"

using namespace velmora;
using namespace velmora::process;
using test::ProcessDesktop;

namespace {

// The keyboard alone: Tab (or Shift+Tab) until the focus is on a widget that `wanted` accepts, at most
// `presses` times; false with the widgets passed when it never is.
bool tabUntil(test::DesktopRig& rig, const std::function<bool(QWidget*)>& wanted, QStringList* passed,
              bool back = false, int presses = 80) {
    passed->clear();
    for (int i = 0; i < presses; ++i) {
        if (QWidget* focus = QApplication::focusWidget(); focus && wanted(focus)) return true;
        rig.press(back ? Qt::Key_Backtab : Qt::Key_Tab);
        rig.wait(80);
        *passed << test::DesktopRig::describe(QApplication::focusWidget());
    }
    QWidget* focus = QApplication::focusWidget();
    return focus && wanted(focus);
}

FieldPage* focusedField() {
    return qobject_cast<FieldPage*>(QApplication::focusWidget());
}

}  // namespace

// The case signed with the keyboard alone, an image per step: Tab reaches the first field (marked, and
// selected without moving the page), the arrow keys move between the fields, Enter and Space confirm them
// (the keyboard following the jump to the next field), the drawer's rows lead to their fields, the wizard
// button leads to the field out of view and hands it the keyboard, and the completion dialog takes the
// password and the code and signs.
TEST_F(ProcessDesktop, SignerSignsATwoFieldCaseWithTheKeyboardAlone) {
    test::FakeFileDialogs dialogs;
    const QString folder = answerSignedFolder(dialogs);
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-FIELDS-1", QSize(1280, 800)));
    FieldService& fields = FieldService::instance();
    ASSERT_EQ(fields.fieldsToSign.size(), 2);
    const auto upper = fields.fieldsToSign[0];
    const auto lower = fields.fieldsToSign[1];
    rig.parkPointer();
    rig.shot("01-case");
    QStringList passed;
    const auto step = [&](const char* name) {
        rig.wait(400);
        rig.shot(QString::fromLatin1(name));
    };

    // Tab comes to the fields in reading order: the upper one first, selected, with its focus mark.
    const QRectF shown = viewer()->visibleRect();
    ASSERT_TRUE(tabUntil(
        rig, [](QWidget* w) { return qobject_cast<FieldPage*>(w); }, &passed))
        << passed.join(" > ").toStdString();
    ASSERT_EQ(focusedField()->field()->key, upper->key) << passed.join(" > ").toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return upper->isSelected(); }, 3000));
    step("02-upper-field-focused");
    EXPECT_EQ(viewer()->visibleRect(), shown);
    // The arrow keys go to the other field and back.
    rig.press(Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedField() && focusedField()->field() == lower; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lower->isSelected(); }, 3000));
    step("03-down-to-the-lower-field");
    rig.press(Qt::Key_Up);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedField() && focusedField()->field() == upper; }, 3000));
    step("04-up-to-the-upper-field");
    // Return confirms the upper field; the controller goes on to the lower one and the keyboard with it.
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return upper->confirmed && focusedField() && focusedField()->field() == lower; }, 5000));
    step("05-upper-confirmed-keyboard-on-the-lower");
    // Space confirms the lower one.
    rig.press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lower->confirmed; }, 5000));
    step("06-lower-confirmed");
    EXPECT_EQ(viewer()->visibleRect(), shown);

    // The fields-to-sign drawer from the right bar; a row leads to its field.
    QWidget* drawerEntry = rightEntry(page, "v3.command.signing.tooltip");
    ASSERT_TRUE(tabUntil(
        rig, [&](QWidget* w) { return w == drawerEntry; }, &passed))
        << passed.join(" > ").toStdString();
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.fieldSigning()->isVisible(); }, 5000));
    ASSERT_TRUE(tabUntil(
        rig, [](QWidget* w) { return qobject_cast<FieldList*>(w); }, &passed))
        << passed.join(" > ").toStdString();
    step("07-drawer-row-focused");
    const auto focusedRow = [] { return qobject_cast<FieldList*>(QApplication::focusWidget()); };
    const auto other = focusedRow()->field() == upper ? lower : upper;
    rig.press(focusedRow()->field() == upper ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusedRow() && focusedRow()->field() == other; }, 3000));
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->isSelected(); }, 5000));
    step("08-drawer-row-leads-to-its-field");
    rig.press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.fieldSigning()->isVisible(); }, 3000));

    // Zoomed in from the right bar, and the viewer scrolled by its keys until the selected field is out of
    // view: the wizard button shows, first after the viewer, and Return on it brings the field back into
    // view with the keyboard on it.
    QWidget* zoomIn = zoomEntry(page, true);
    ASSERT_TRUE(tabUntil(
        rig, [&](QWidget* w) { return w == zoomIn; }, &passed))
        << passed.join(" > ").toStdString();
    for (int i = 0; i < 4; ++i) {
        rig.press(Qt::Key_Return);
        rig.wait(300);
    }
    ASSERT_TRUE(tabUntil(
        rig, [&](QWidget* w) { return w == viewer()->widget(); }, &passed, true))
        << passed.join(" > ").toStdString();
    const auto wizard = [&]() -> PdfViewerButtomThumb* {
        for (auto* w : page.findChildren<PdfViewerButtomThumb*>())
            if (w->isVisible() && w->shown()) return w;
        return nullptr;
    };
    const auto viewerShows = [&](const QString& key) {
        const PdfFieldPosition& p = fields.getFieldAdded(key)->fieldAppearance().position;
        return viewer()->visibleRect().contains(
            viewer()->documentRect(p.page, QRectF(p.left, p.top, p.right - p.left, p.bottom - p.top)));
    };
    const QString ledTo = fields.selectedToSignKey;
    for (const Qt::Key key : {Qt::Key_End, Qt::Key_Home}) {
        if (wizard()) break;
        rig.press(key);
        rig.wait(400);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard() != nullptr; }, 3000));
    EXPECT_FALSE(viewerShows(ledTo));
    step("09-zoomed-in-wizard-shows");
    rig.press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), wizard())
        << test::DesktopRig::describe(QApplication::focusWidget()).toStdString();
    step("10-wizard-focused");
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return focusedField() && focusedField()->field()->key == ledTo && viewerShows(ledTo); }, 5000))
        << test::DesktopRig::describe(QApplication::focusWidget()).toStdString();
    step("11-wizard-led-to-the-field");

    // The completion from the command bar: the password, then the code, and Return signs.
    QWidget* complete = entry(page.command()->end(), "v3.command.complete.btm");
    ASSERT_TRUE(tabUntil(
        rig, [&](QWidget* w) { return w == complete; }, &passed))
        << passed.join(" > ").toStdString();
    step("12-complete-focused");
    rig.press(Qt::Key_Return);
    SigningComplete* dialog = page.completeDialog();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog->isVisible() && dialog->status() == CompleteStatusType::analyzed; }, 20000))
        << lines.filter("SEVERE").join('\n').toStdString();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog->passwordField(); }, 3000));
    rig.type(test::kPassword);
    QString code;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(code = sim->lastOtp(test::kUser)).isEmpty(); }, 10000));
    ASSERT_TRUE(tabUntil(
        rig, [&](QWidget* w) { return w == dialog->codeField(); }, &passed))
        << passed.join(" > ").toStdString();
    rig.type(code);
    step("13-password-and-code-typed");
    rig.press(Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(waitSigned(dialog));
    step("14-signed");
    ASSERT_TRUE(tabUntil(
        rig, [&](QWidget* w) { return w == dialog->closeResultButton(); }, &passed))
        << passed.join(" > ").toStdString();
    rig.press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000));
    step("15-closed");
    EXPECT_EQ(QDir(folder).entryList({"*.pdf"}, QDir::Files).size(), 1);
}

// A click on a field in view selects it and (selected by the time the button is up) confirms it; the
// page holds still for the selection and for the jump to the next field, which is in view too, so a
// second click on the same spot meets the same field. Zoomed in so far that the next field is out of
// view, a confirmation brings it in.
TEST_F(ProcessDesktop, SelectingAFieldInViewHoldsThePageUnderThePointer) {
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-FIELDS-1", QSize(1280, 800)));
    FieldService& fields = FieldService::instance();
    ASSERT_EQ(fields.fieldsToSign.size(), 2);
    const auto upper = fields.fieldsToSign[0];
    const auto lower = fields.fieldsToSign[1];
    rig.shot("01-case");
    // The case opens with its first field selected: the lower one is chosen with the pointer.
    ASSERT_FALSE(lower->isSelected());
    FieldPage* view = fieldView(page, lower->key);
    ASSERT_TRUE(view);
    const QPoint spot = view->moveArea()->mapToGlobal(view->moveArea()->rect().center());
    const QRectF shown = viewer()->visibleRect();
    rig.moveTo(spot);
    rig.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lower->confirmed && upper->isSelected(); }, 5000));
    rig.wait(700);
    rig.shot("02-lower-confirmed");
    EXPECT_EQ(viewer()->visibleRect(), shown);
    EXPECT_EQ(lines.filter("SET.ZOOM.5").size(), 0) << lines.filter("SET.ZOOM.5").join('\n').toStdString();
    // The same spot still holds the lower field: a second click selects it again, and nothing moves.
    rig.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lower->isSelected(); }, 5000));
    rig.wait(500);
    rig.shot("03-lower-selected-again");
    EXPECT_EQ(viewer()->visibleRect(), shown);

    // Zoomed in until the lower field is out of view: confirming the upper one brings the lower one in.
    for (int i = 0; i < 3; ++i) {
        rig.click(zoomEntry(page, true));
        rig.wait(300);
    }
    lower->confirmed = false;
    const auto inView = [&](const FieldBean& field) {
        const PdfFieldPosition& p = field.fieldAppearance().position;
        return viewer()->visibleRect().contains(
            viewer()->documentRect(p.page, QRectF(p.left, p.top, p.right - p.left, p.bottom - p.top)));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return fieldView(page, upper->key) != nullptr; }, 5000));
    ASSERT_TRUE(inView(*upper));
    ASSERT_FALSE(inView(*lower));
    rig.shot("04-zoomed-in");
    // The field's view is drawn at the new zoom, not at the size it had before.
    const PdfFieldPosition& up = upper->fieldAppearance().position;
    EXPECT_NEAR(fieldView(page, upper->key)->painted().w, (up.right - up.left) * viewer()->zoom(), 1);
    view = fieldView(page, upper->key);
    rig.moveTo(view->moveArea()->mapToGlobal(view->moveArea()->rect().center()));
    rig.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return upper->confirmed && lower->isSelected(); }, 5000));
    rig.wait(700);
    rig.shot("05-next-field-brought-in");
    EXPECT_TRUE(inView(*lower));
}

namespace {

// The box of dark pixels (text, drawn name) of the screen inside `box` but off its border and `skip`.
QRect darkInk(const QImage& screen, const QRect& box, const QRect& skip = {}) {
    QRect ink;
    const QRect inner = box.adjusted(3, 3, -3, -3);
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x) {
            if (skip.contains(x, y)) continue;
            const QColor c = screen.pixelColor(x, y);
            if (std::max({c.red(), c.green(), c.blue()}) < 150) ink |= QRect(x, y, 1, 1);
        }
    return ink.translated(-box.topLeft());
}

// The field's box on the page widget.
QRect boxOf(FieldPage* view, QWidget* page) {
    const FieldRect r = view->painted();
    return QRect(view->mapTo(page, QPoint(FieldPage::kOutset.left(), FieldPage::kOutset.top())),
                 QSize(qRound(r.w), qRound(r.h)));
}

}  // namespace

// A confirmed field under the pointer shows the signature as the signed field shows it: the same place and
// size in its box (the signed document, drawn by the PDF engine once it is back in the viewer, is the
// measure), at the size the field allows, and nothing lies on it: the tick and the preset button stand
// beside the box.
TEST_F(ProcessDesktop, ConfirmedFieldShowsTheSignedAppearanceClearOfItsButtons) {
    test::FakeFileDialogs dialogs;
    const QString folder = answerSignedFolder(dialogs);
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-QES-1", QSize(1280, 800)));
    FieldService& fields = FieldService::instance();
    ASSERT_EQ(fields.fieldsToSign.size(), 1);
    const auto field = fields.fieldsToSign[0];
    FieldPage* view = fieldView(page, field->key);
    ASSERT_TRUE(view);
    rig.moveTo(view->moveArea()->mapToGlobal(view->moveArea()->rect().center()));
    if (!field->isSelected()) {
        rig.click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->isSelected(); }, 5000));
    }
    if (!field->confirmed) rig.click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->confirmed; }, 5000));
    rig.wait(1000);
    rig.shot("01-confirmed-under-the-pointer");
    view = fieldView(page, field->key);
    ASSERT_TRUE(view);
    const QRect box = boxOf(view, &page);
    // The buttons show beside the box, not on it.
    for (QWidget* button : {view->actionButton(), view->presetButton()}) {
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        EXPECT_FALSE(QRect(button->mapTo(&page, QPoint(0, 0)), button->size()).intersects(box))
            << button->objectName().toStdString();
    }
    const QImage preview = rig.grab(&page);
    // Close-ups three times as large, pixel for pixel.
    const auto closeUp = [](const QImage& image) {
        return image.scaled(image.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    };
    closeUp(preview.copy(box.adjusted(-20, -20, 80, 20))).save(rig.outputDir() + "/02-preview-close-up.png");
    // The marks' row at the box's top left is left out of the measure.
    const QRect marks(box.topLeft(), QSize(36, 17));
    const QRect shownInk = darkInk(preview, box, marks);
    ASSERT_FALSE(shownInk.isEmpty());

    // Signed: the document comes back with the signature drawn by the PDF engine where the field was.
    rig.click(entry(page.command()->end(), "v3.command.complete.btm"));
    SigningComplete* dialog = page.completeDialog();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog->isVisible() && dialog->status() == CompleteStatusType::analyzed; }, 20000));
    ASSERT_NO_FATAL_FAILURE(signInDialog(dialog));
    rig.click(dialog->closeResultButton());
    FieldPage* signedView = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (FieldPage* v : page.findChildren<FieldPage*>())
                if (v->isVisible() && v->field()->state == FieldState::completed) signedView = v;
            return signedView && page.body()->shown() && !page.bodyOverlay()->panel()->isVisible();
        },
        30000));
    rig.parkPointer();
    rig.wait(1500);
    rig.shot("03-signed");
    const QRect signedBox = boxOf(signedView, &page);
    const QImage signedScreen = rig.grab(&page);
    closeUp(signedScreen.copy(signedBox.adjusted(-20, -20, 80, 20)))
        .save(rig.outputDir() + "/04-signed-close-up.png");
    const QRect signedInk = darkInk(signedScreen, signedBox);
    ASSERT_EQ(signedBox.size(), box.size());
    // The same place and size, give or take the drawing of the edges of the letters (and a step down clear
    // of the marks' row).
    EXPECT_NEAR(shownInk.left(), signedInk.left(), 3);
    EXPECT_NEAR(shownInk.right(), signedInk.right(), 3);
    EXPECT_NEAR(shownInk.top(), signedInk.top(), 3);
    EXPECT_NEAR(shownInk.height(), signedInk.height(), 3);
    EXPECT_GE(shownInk.top(), 17);
    // The ink takes the field's width: the appearance is as large as the field allows.
    EXPECT_GE(shownInk.width(), box.width() - 10);
}
