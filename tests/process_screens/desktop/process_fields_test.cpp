// The fields of a case with two fields to sign on one page, on the desktop rig at 1280 x 800 against the
// simulator: the signer signs the case with the keyboard alone (Tab, the arrow keys, Enter and Space on
// the fields, the wizard button, the drawer's rows and the completion dialog); selecting and confirming a
// field already in view holds the page still under the pointer, and only a field out of view is brought
// into it. Images under build/test-output/<Suite>.<Test>/.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "process_screens/desktop/process_desktop_fixture.h"
#include "support/fake_file_dialogs.h"
#include "viewkit/widgets/focus_ring.h"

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

// The entries of the page's bars that Tab stops at, in Tab order, one round from the back command, each
// named by its row and place in it; a greyed entry among them fails the test.
QStringList barTabOrder(test::DesktopRig& rig, SigningPage& page) {
    const QList<CommandRow*> rows = page.findChildren<CommandRow*>();
    QWidget* back = test::commandEntry(page.command()->start(), "v3.command.back.btm");
    back->setFocus(Qt::TabFocusReason);
    QStringList order;
    for (int press = 0; press < 60; ++press) {
        rig.press(Qt::Key_Tab);
        rig.wait(40);
        QWidget* focus = QApplication::focusWidget();
        if (focus == back) break;
        for (int r = 0; r < rows.size(); ++r)
            for (int i = 0; i < rows[r]->items().size(); ++i) {
                if (rows[r]->itemView(i) != focus) continue;
                EXPECT_TRUE(rows[r]->items()[i].enabled)
                    << "a greyed entry takes Tab: " << test::DesktopRig::describe(focus).toStdString();
                order << QStringLiteral("%1:%2").arg(r).arg(i);
            }
    }
    return order;
}

// Where the complete command stands among the bars' entries, named as barTabOrder names them.
QString completeStop(SigningPage& page) {
    const QList<CommandRow*> rows = page.findChildren<CommandRow*>();
    CommandRow* end = page.command()->end();
    for (int i = 0; i < end->items().size(); ++i)
        if (std::dynamic_pointer_cast<const DoComplete>(end->items()[i].event))
            return QStringLiteral("%1:%2").arg(rows.indexOf(end)).arg(i);
    return {};
}

}  // namespace

// The case signed with the keyboard alone, an image per step: Tab reaches the first field (marked, and
// selected without moving the page), the arrow keys move between the fields, Enter and Space confirm them
// (the keyboard going on to the next field to confirm, and after the last to the complete command, never
// back to a confirmed field that one more Enter would undo), the bars' greyed entries are no Tab stops and
// the bars keep their Tab order when the complete command turns on, the drawer's rows lead to their fields
// and Escape hands the keyboard back to the drawer's command, the wizard button leads to the field out of
// view and hands it the keyboard, and the completion dialog takes the password (its show/hide switch a
// Tab stop of its own) and the code, signs, and shows its result with the keyboard on its button.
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
    // The bars' Tab stops before any confirmation: the complete command, greyed, is none of them.
    const QStringList barsBefore = barTabOrder(rig, page);
    EXPECT_FALSE(barsBefore.contains(completeStop(page))) << barsBefore.join(' ').toStdString();
    page.command()->start()->itemView(0)->setFocus(Qt::TabFocusReason);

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
    // Space confirms the lower one, the last to confirm: the keyboard goes to the complete command, marked.
    rig.press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lower->confirmed; }, 5000));
    QWidget* complete = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            complete = entry(page.command()->end(), "v3.command.complete.btm");
            return complete && QApplication::focusWidget() == complete;
        },
        5000))
        << test::DesktopRig::describe(QApplication::focusWidget()).toStdString();
    step("06-lower-confirmed-keyboard-on-complete");
    EXPECT_EQ(FocusRing::target(), complete);
    EXPECT_TRUE(upper->confirmed && lower->confirmed);
    EXPECT_EQ(viewer()->visibleRect(), shown);
    // The bars keep their order; the complete command joins it after the revert command, its neighbour.
    QStringList barsAfter = barTabOrder(rig, page);
    const QString completeAt = completeStop(page);
    EXPECT_EQ(barsAfter.indexOf(completeAt), barsAfter.indexOf(completeAt.section(':', 0, 0) + ":0") + 1)
        << barsAfter.join(' ').toStdString();
    barsAfter.removeAll(completeAt);
    EXPECT_EQ(barsAfter, barsBefore);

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
    // Escape, the keyboard in the drawer: the drawer closes and its command has the keyboard again.
    if (!page.fieldSigning()->isAncestorOf(QApplication::focusWidget())) {
        ASSERT_TRUE(tabUntil(
            rig, [](QWidget* w) { return qobject_cast<FieldList*>(w); }, &passed))
            << passed.join(" > ").toStdString();
    }
    rig.press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.fieldSigning()->isVisible(); }, 3000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::focusWidget() == rightEntry(page, "v3.command.signing.tooltip"); }, 3000))
        << test::DesktopRig::describe(QApplication::focusWidget()).toStdString();
    step("08b-escape-back-on-the-drawer-command");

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
    complete = entry(page.command()->end(), "v3.command.complete.btm");
    ASSERT_TRUE(tabUntil(
        rig, [&](QWidget* w) { return w == complete; }, &passed))
        << passed.join(" > ").toStdString();
    step("12-complete-focused");
    rig.press(Qt::Key_Return);
    SigningComplete* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            dialog = page.completeDialog();
            return dialog && dialog->isVisible() && dialog->status() == CompleteStatusType::analyzed;
        },
        20000))
        << lines.filter("SEVERE").join('\n').toStdString();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog->passwordField(); }, 3000));
    rig.type(test::kPassword);
    // The password's show/hide switch is a Tab stop before the password (Tab goes on to the code): Space
    // shows the password.
    rig.press(Qt::Key_Tab, Qt::ShiftModifier);
    QWidget* eye = QApplication::focusWidget();
    ASSERT_TRUE(eye && eye->parentWidget() == dialog->passwordField())
        << test::DesktopRig::describe(eye).toStdString();
    rig.press(Qt::Key_Space);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return dialog->passwordField()->echoMode() == QLineEdit::Normal; }, 2000));
    step("12b-password-switch-focused-and-pressed");
    rig.press(Qt::Key_Space);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return dialog->passwordField()->echoMode() == QLineEdit::Password; }, 2000));
    QString code;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(code = sim->lastOtp(test::kUser)).isEmpty(); }, 10000));
    ASSERT_TRUE(tabUntil(
        rig, [&](QWidget* w) { return w == dialog->codeField(); }, &passed))
        << passed.join(" > ").toStdString();
    rig.type(code);
    step("13-password-and-code-typed");
    rig.press(Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(waitSigned(dialog));
    // The result opens with the keyboard on its button, marked.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog->closeResultButton(); }, 3000))
        << test::DesktopRig::describe(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(FocusRing::target(), dialog->closeResultButton());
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
    // Zoomed in and scrolled, the page thumb keeps to its own strip right of the pages, never over them.
    const auto thumbBesideThePages = [&](const char* when) {
        auto* area = qobject_cast<QAbstractScrollArea*>(viewer()->widget());
        ASSERT_TRUE(area) << when;
        QWidget* strip = area->findChild<QWidget*>(QStringLiteral("PdfViewerThumbStrip"));
        ASSERT_TRUE(strip && strip->isVisible()) << when;
        const QRect stripBox(strip->mapTo(&page, QPoint(0, 0)), strip->size());
        const QRect pagesBox(area->viewport()->mapTo(&page, QPoint(0, 0)), area->viewport()->size());
        EXPECT_FALSE(stripBox.intersects(pagesBox)) << when;
        const QImage screen = rig.grab(&page);
        int green = 0;
        for (int y = stripBox.top(); y <= stripBox.bottom(); ++y)
            for (int x = stripBox.left(); x <= stripBox.right(); ++x)
                green += screen.pixel(x, y) == 0xFF1E8B3C;
        EXPECT_GT(green, 400) << when;
    };
    thumbBesideThePages("zoomed in");
    rig.moveTo(viewer()->widget(), QPoint(200, 200));
    rig.wheel(-3);
    rig.wait(400);
    rig.shot("04b-zoomed-in-and-scrolled");
    thumbBesideThePages("scrolled");
    rig.wheel(3);
    rig.wait(400);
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
