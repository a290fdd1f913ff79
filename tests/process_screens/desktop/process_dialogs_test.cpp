// The completion dialog and the failure page of the process interface on the desktop rig against the
// simulator: the error marks of the password and code fields, the return button of the failure page,
// the result dialog holding still while it is open, the tooltips kept inside the window, the run's folder
// picker with the window closed around its opening, the two-signer case signed in turn, a new code after
// wrong ones and expiry, and the completion dialog at scale 2. Images under
// build/test-output/<Suite>.<Test>/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "core/settings/installation_settings.h"
#include "core/utils/clock.h"
#include "model/store/process/store_service.h"
#include "process_screens/desktop/process_desktop_fixture.h"
#include "process_screens/signing_page/run_close_guard.h"
#include "process_screens/signing_page/signing_failure_page.h"
#include "support/fake_file_dialogs.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/custom_tooltip.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/window/qt_file_dialogs.h"

using namespace velmora;
using namespace velmora::process;
using test::ProcessDesktop;
using velmora::CustomTooltip;

namespace {

constexpr QRgb kWrongBorder = 0xFF761805;

// The colour of a field's border on the screen, half-way down its left edge.
QColor borderOf(test::DesktopRig& rig, QWidget* window, QLineEdit* field) {
    const QPoint at = field->mapTo(window, QPoint(1, field->height() / 2));
    return rig.grab(window).pixelColor(at);
}

bool near(const QColor& a, QRgb b) {
    const QColor c = QColor::fromRgba(b);
    return std::abs(a.red() - c.red()) + std::abs(a.green() - c.green()) + std::abs(a.blue() - c.blue()) < 60;
}

}  // namespace

// A qualified signature whose session cannot reach the platform names the failure in the dialog's last
// row and leaves both fields as they were; a wrong code marks the code field alone, dark red even while it
// has the focus.
TEST_F(ProcessDesktop, ErrorMarksOnlyTheFieldsAFailureIsAbout) {
    test::FakeFileDialogs dialogs;
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-QES-1", QSize(1280, 800)));
    ASSERT_NO_FATAL_FAILURE(confirmAndComplete(this, page, rig));
    SigningComplete* dialog = page.completeDialog();
    const auto submit = [&](const QString& code) {
        dialog->passwordField()->setFocus();
        dialog->passwordField()->clear();
        rig.type(test::kPassword);
        dialog->codeField()->setFocus();
        dialog->codeField()->selectAll();
        rig.type(code);
        rig.press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->status() == CompleteStatusType::failure; }, 30000));
        rig.wait(400);
    };
    // The platform out of reach while the session opens.
    sim->fault({{"path", "/api/v2/signature/session/open"}, {"drop", true}, {"times", 1}});
    QString code;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(code = sim->lastOtp(test::kUser)).isEmpty(); }, 10000));
    ASSERT_NO_FATAL_FAILURE(submit(code));
    rig.shot("01-platform-out-of-reach");
    EXPECT_TRUE(dialog->failureRow()->text().contains("[A.CALL]"))
        << dialog->failureRow()->text().toStdString();
    EXPECT_FALSE(near(borderOf(rig, &page, dialog->passwordField()), kWrongBorder));
    EXPECT_FALSE(near(borderOf(rig, &page, dialog->codeField()), kWrongBorder));

    // A wrong code: the code field alone, focused, is marked.
    ASSERT_NO_FATAL_FAILURE(submit(QStringLiteral("000000")));
    dialog->codeField()->setFocus();
    rig.wait(200);
    rig.shot("02-wrong-code");
    EXPECT_TRUE(dialog->failureRow()->text().contains("[019]")) << dialog->failureRow()->text().toStdString();
    EXPECT_TRUE(dialog->codeField()->hasFocus());
    EXPECT_TRUE(near(borderOf(rig, &page, dialog->codeField()), kWrongBorder));
    EXPECT_FALSE(near(borderOf(rig, &page, dialog->passwordField()), kWrongBorder));
}

// An electronic signature with a wrong code: the code field, which has the focus, shows its dark red mark.
// When the code then expires, the notice asking for a new code stands alone: the old code's failure line
// goes with it.
TEST_F(ProcessDesktop, WrongCodeOfAnElectronicSignatureMarksTheCodeField) {
    test::FakeFileDialogs dialogs;
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-ES-1", QSize(1280, 800)));
    ASSERT_NO_FATAL_FAILURE(confirmAndComplete(this, page, rig));
    SigningComplete* dialog = page.completeDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->codeField()->hasFocus(); }, 3000));
    rig.type(QStringLiteral("000000"));
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->status() == CompleteStatusType::failure; }, 30000));
    rig.wait(400);
    rig.shot("01-wrong-code");
    EXPECT_TRUE(dialog->failureRow()->text().contains("[019]")) << dialog->failureRow()->text().toStdString();
    EXPECT_TRUE(dialog->codeField()->hasFocus());
    EXPECT_TRUE(near(borderOf(rig, &page, dialog->codeField()), kWrongBorder));

    // The code's two minutes are over (the send moved back in time): at the dialog's next tick it expires.
    SignerSession& session = SignerBean::instance().session;
    session.otpSentAt = Clock::instance().now().addSecs(-SignerSession::kOtpValiditySeconds - 1);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return session.otpExpired && dialog->newCodeButton()->isVisible(); }, 5000));
    rig.wait(300);
    rig.shot("02-code-expired");
    EXPECT_FALSE(dialog->failureRow()->isVisible()) << dialog->failureRow()->text().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), dialog->newCodeButton());
}

// The failure page of a launch for a tenant without a platform: the coded error line stands under the
// title (the warning icon's tooltip tells it too, to the pointer); with no return address anywhere (none
// given at launch; the environment's default stands in for it, and no platform answered) it offers no way
// back; with a redirect_uri given at launch it does.
TEST_F(ProcessDesktop, FailurePageOffersTheWayBackOnlyWithAReturnAddress) {
    test::runTask(LocaleService::instance().change(LanguageTypes::italiano));
    const struct {
        const char* name;
        QStringList arguments;
        bool button;
    } cases[] = {
        {"01-no-return-address", {"tenant=acme", "code=abc", "role=SIGNER"}, false},
        {"02-return-address-given",
         {"tenant=acme", "code=abc", "role=SIGNER", "redirect_uri=https://caller.example/back"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngagedParameters parameters;
        parameters.desktop(c.arguments);
        AppEngine::instance().setEngagedParameters(parameters);
        SignerBean::instance().processToken.setEngaged(parameters);
        SignerBean::instance().setError("A.TENANT", "");
        auto bloc = SignerBloc::create();
        auto* page = new SigningFailurePage;
        BlocProviderBase provider(bloc, {}, page);
        rig.show(&provider, QSize(1280, 800));
        rig.wait(300);
        EXPECT_EQ(page->body()->returnButton()->isVisible(), c.button);
        EXPECT_TRUE(page->body()->errorLineText()->isVisible());
        EXPECT_TRUE(page->body()->errorLineText()->text().startsWith(QStringLiteral("[A.TENANT-]: ")))
            << page->body()->errorLineText()->text().toStdString();
        // The warning icon tells the error line.
        rig.rest(page->body()->warningIcon(), 800);
        rig.shot(QString::fromLatin1(c.name), &provider);
        rig.parkPointer();
        bloc->close();
    }
}

// The result of a signed case, left open with the pointer resting on it: no view draws anything again
// while nothing changes (the log shows no drawing of the dialog, the page or a field).
TEST_F(ProcessDesktop, ResultLeftOpenDrawsNothingAgain) {
    test::FakeFileDialogs dialogs;
    const QString folder = answerSignedFolder(dialogs);
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-QES-1", QSize(1280, 800)));
    ASSERT_NO_FATAL_FAILURE(confirmAndComplete(this, page, rig));
    SigningComplete* dialog = page.completeDialog();
    ASSERT_NO_FATAL_FAILURE(signInDialog(dialog));
    rig.wait(800);
    const qsizetype before = lines.size();
    const test::Activity resting = rig.rest(dialog->resultView(), 4000);
    rig.shot("01-result-left-open");
    const QStringList during = lines.mid(before);
    for (const char* drawing :
         {"BUILD.COMPLETE.CONFIRM", "ON.PROCESSING.FOOTER", "PAG.JUMP", "REBUILD.FIELD"})
        EXPECT_EQ(during.filter(QLatin1String(drawing)).size(), 0) << drawing;
    EXPECT_TRUE(resting.calm()) << resting.summary().toStdString();
}

// The tooltips of the bars' entries at 1280 x 800, the pointer resting on each: every box lies inside the
// window, those of the right bar's icons (the upload entry's "Aggiungi documenti" among them) stand beside
// their column, covering none of its other icons, and that of the complete command at the command bar's
// end covers none of its neighbours.
TEST_F(ProcessDesktop, TooltipsStayInsideTheWindowAndOffTheColumnOfIcons) {
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-QES-1", QSize(1280, 800)));
    const QRect window(page.mapToGlobal(QPoint(0, 0)), page.size());
    QList<QWidget*> column;
    for (CommandRow* row : {page.right()->panels(), page.right()->navigation()})
        for (int i = 0; i < row->items().size(); ++i)
            if (QWidget* view = row->itemView(i); view && view->isVisible()) column << view;
    int shown = 0;
    for (QWidget* entry : column) {
        CustomTooltip* tooltip = CustomTooltip::of(entry);
        if (!tooltip || tooltip->message().isEmpty()) continue;
        rig.rest(entry, 700);
        ASSERT_TRUE(tooltip->isShown()) << test::DesktopRig::describe(entry).toStdString();
        ++shown;
        const QRect box = tooltip->bubble()->geometry();
        EXPECT_TRUE(window.contains(box)) << tooltip->message().toStdString();
        for (QWidget* other : column)
            EXPECT_FALSE(box.intersects(QRect(other->mapToGlobal(QPoint(0, 0)), other->size())))
                << tooltip->message().toStdString() << " covers "
                << test::DesktopRig::describe(other).toStdString();
        if (entry == rightEntry(page, "v3.command.upload.tooltip")) rig.shot("01-upload-tooltip");
    }
    EXPECT_GE(shown, 4);
    // The field palette on the left edge and the command bar: inside the window.
    QList<QWidget*> others;
    for (CommandRow* row : {page.command()->start(), page.command()->end()})
        for (int i = 0; i < row->items().size(); ++i)
            if (QWidget* view = row->itemView(i); view && view->isVisible()) others << view;
    for (QWidget* entry : others) {
        CustomTooltip* tooltip = CustomTooltip::of(entry);
        if (!tooltip || tooltip->message().isEmpty()) continue;
        rig.rest(entry, 700);
        if (!tooltip->isShown()) continue;
        EXPECT_TRUE(window.contains(tooltip->bubble()->geometry())) << tooltip->message().toStdString();
    }
    // The greyed complete command's tooltip goes under it, clear of the revert command beside it.
    QWidget* complete = entry(page.command()->end(), "v3.command.complete.btm");
    QWidget* revert = entry(page.command()->end(), "v3.command.revert.btm");
    ASSERT_TRUE(complete && revert);
    rig.rest(complete, 700);
    rig.shot("02-complete-tooltip");
    CustomTooltip* tooltip = CustomTooltip::of(complete);
    ASSERT_TRUE(tooltip && tooltip->isShown());
    EXPECT_TRUE(window.contains(tooltip->bubble()->geometry()));
    EXPECT_FALSE(
        tooltip->bubble()->geometry().intersects(QRect(revert->mapToGlobal(QPoint(0, 0)), revert->size())));
}

// The local save's folder picker, open at the end of a run: while it waits nothing is drawn or logged
// again and again, and the window's close button (pressed as the window manager reports it) is not lost:
// the window says it is closing, waits for the picker, saves what the person chose, then closes.
TEST_F(ProcessDesktop, AClosedWindowWaitsForTheFolderPickerWhichLeavesTheLogStill) {
    QtFileDialogs real;
    FileDialogs::install(&real);
    const QString folder = emptySignedFolder();
    SigningPage page;
    auto* guard = new RunCloseGuard(&page);
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-QES-1", QSize(1280, 800)));
    ASSERT_NO_FATAL_FAILURE(confirmAndComplete(this, page, rig));
    ASSERT_NO_FATAL_FAILURE(typeQesCredentials(page.completeDialog()));
    rig.press(Qt::Key_Return);
    QFileDialog* picker = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            picker = page.findChild<QFileDialog*>();
            return picker && picker->isVisible();
        },
        30000))
        << lines.filter("SEVERE").join('\n').toStdString();
    rig.wait(1000);
    // Two seconds of waiting for the person: a line or two at most, not eleven lines five times a second.
    const qsizetype before = lines.size();
    rig.wait(2000);
    const QStringList waiting = lines.mid(before);
    test::writeFile(rig.outputDir() + "/log-while-waiting.txt", waiting.join('\n').toUtf8());
    EXPECT_LE(waiting.size(), 6) << waiting.join('\n').toStdString();
    rig.shot("01-folder-picker-open");

    rig.closeLikeTheWindowManager(&page);
    EXPECT_TRUE(guard->closeHeld());
    EXPECT_TRUE(page.isVisible());
    EXPECT_TRUE(picker->isVisible());
    rig.wait(300);
    rig.shot("02-close-waits-for-the-picker");
    // The notice that the window is closing stands clear of the picker, and names it: the case is
    // settled, and the close waits for the picker alone.
    const QWidget* card = guard->notice()->findChild<QWidget*>("RunCloseCard");
    ASSERT_TRUE(card && card->isVisible());
    EXPECT_FALSE(QRect(card->mapToGlobal(QPoint(0, 0)), card->size()).intersects(picker->frameGeometry()));
    EXPECT_EQ(guard->notice()->findChild<QLabel*>("RunCloseText")->text(),
              LocaleService::translateParams("v3.complete.closing.dialog", {picker->windowTitle()}));
    // The person chooses the folder in the picker: the signed document is saved there and the window
    // closes.
    rig.type(folder);
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isVisible(); }, 30000))
        << lines.filter("SEVERE").join('\n').toStdString();
    EXPECT_EQ(QDir(folder).entryList({"*.pdf"}, QDir::Files).size(), 1);
    FileDialogs::install(nullptr);
}

namespace {

// The real file dialogs, with a step run first when the folder is asked for (before the picker exists).
class FolderAskedDialogs final : public FileDialogs {
public:
    std::function<void()> onAsked;
    QCoro::Task<std::optional<QString>> saveFile(QString title, QString name, QString folder) override {
        return _real.saveFile(title, name, folder);
    }
    QCoro::Task<std::optional<QString>> chooseFolder(QString title, QString folder) override {
        if (onAsked) std::exchange(onAsked, nullptr)();
        return _real.chooseFolder(title, folder);
    }
    QCoro::Task<std::optional<QStringList>> openFiles(QString title, QString folder) override {
        return _real.openFiles(title, folder);
    }
    QCoro::Task<std::optional<QString>> openImage(QString title) override { return _real.openImage(title); }

private:
    QtFileDialogs _real;
};

// Runs a step once, at the first event of a type that the page's folder picker (the widget or its
// window) receives.
class AtPickerEvent : public QObject {
public:
    AtPickerEvent(QWidget* page, QEvent::Type type, std::function<void()> step)
        : _page(page), _type(type), _step(std::move(step)) {
        qApp->installEventFilter(this);
    }
    ~AtPickerEvent() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!_step || event->type() != _type) return false;
        const QFileDialog* picker = _page->findChild<QFileDialog*>();
        if (picker && (watched == picker || watched == picker->windowHandle()))
            std::exchange(_step, nullptr)();
        return false;
    }

private:
    QWidget* _page;
    QEvent::Type _type;
    std::function<void()> _step;
};

// The share of an image's pixels in one colour.
double shareOf(const QImage& image, QColor colour) {
    if (image.isNull()) return 0;
    qint64 same = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) ++same;
    return double(same) / (double(image.width()) * image.height());
}

}  // namespace

// The window's close button pressed (as the window manager reports it) while the run's folder picker
// opens: as the folder is asked for (before the picker exists), as the picker is shown (its window asked
// to map) and as its window is first exposed (mapped, nothing drawn yet). Whenever the close is heard, it
// waits for the picker, and the picker draws its whole face, not a blank box; the folder typed into it
// gets the signed document, and the window closes. A two-signer case at 700 px, the first signer's; the
// notice names the picker in Italian or English.
struct CloseMoment {
    const char* name;
    LanguageTypes language;
};

void PrintTo(const CloseMoment& moment, std::ostream* os) {
    *os << moment.name << (moment.language == LanguageTypes::english ? " (en)" : " (it)");
}

class PickerOpeningClose : public ProcessDesktop, public ::testing::WithParamInterface<CloseMoment> {};

TEST_P(PickerOpeningClose, TheFolderPickerDrawsWhateverTheCloseHeard) {
    const QString moment = QString::fromLatin1(GetParam().name);
    FolderAskedDialogs dialogs;
    FileDialogs::install(&dialogs);
    const QString folder = emptySignedFolder();
    SigningPage page;
    auto* guard = new RunCloseGuard(&page);
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-TWO-1", QSize(700, 800)));
    ASSERT_TRUE(test::runTask(LocaleService::instance().change(GetParam().language)));
    ASSERT_NO_FATAL_FAILURE(confirmAndComplete(this, page, rig));
    ASSERT_NO_FATAL_FAILURE(typeQesCredentials(page.completeDialog()));
    bool sent = false;
    const auto close = [&] {
        rig.sendCloseLikeTheWindowManager(&page);
        sent = true;
    };
    std::unique_ptr<AtPickerEvent> at;
    if (moment == "asked") dialogs.onAsked = close;
    if (moment == "shown") at = std::make_unique<AtPickerEvent>(&page, QEvent::Show, close);
    if (moment == "exposed") at = std::make_unique<AtPickerEvent>(&page, QEvent::Expose, close);
    rig.press(Qt::Key_Return);
    QFileDialog* picker = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            picker = page.findChild<QFileDialog*>();
            return sent && guard->closeHeld() && picker && picker->isVisible();
        },
        30000))
        << "close sent " << sent << "\n"
        << lines.filter("SEVERE").join('\n').toStdString();
    EXPECT_EQ(lines.filter("CLOSE.WHILE.DIALOG").size(), 1);
    // The picker's own face: its window colour around its lists and fields, hardly any black (a blank
    // box on this server is black).
    const QColor face = picker->palette().color(QPalette::Window);
    const auto drawn = [&] {
        const QImage image = rig.grab(picker);
        return shareOf(image, face) > 0.1 && shareOf(image, Qt::black) < 0.05;
    };
    ASSERT_TRUE(QTest::qWaitFor(drawn, 5000)) << "window colour covers " << shareOf(rig.grab(picker), face)
                                              << ", black " << shareOf(rig.grab(picker), Qt::black);
    rig.shot("01-close-heard-" + moment);
    rig.grab(picker).save(rig.outputDir() + "/02-picker-" + moment + ".png");
    EXPECT_TRUE(page.isVisible());
    EXPECT_TRUE(guard->notice()->isVisible());
    EXPECT_EQ(guard->notice()->findChild<QLabel*>("RunCloseText")->text(),
              LocaleService::translateParams("v3.complete.closing.dialog", {picker->windowTitle()}));
    const QWidget* card = guard->notice()->findChild<QWidget*>("RunCloseCard");
    ASSERT_TRUE(card);
    EXPECT_FALSE(QRect(card->mapToGlobal(QPoint(0, 0)), card->size()).intersects(picker->frameGeometry()));
    rig.type(folder);
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.isVisible(); }, 30000))
        << lines.filter("SEVERE").join('\n').toStdString();
    EXPECT_EQ(QDir(folder).entryList({"*.pdf"}, QDir::Files), QStringList{"contratto-signed.pdf"});
    FileDialogs::install(nullptr);
}

// The notice in either language.
INSTANTIATE_TEST_SUITE_P(Moments, PickerOpeningClose,
                         ::testing::Values(CloseMoment{"asked", LanguageTypes::italiano},
                                           CloseMoment{"shown", LanguageTypes::english},
                                           CloseMoment{"exposed", LanguageTypes::italiano}),
                         [](const ::testing::TestParamInfo<CloseMoment>& info) { return info.param.name; });

// The two-signer case signed in turn, each start of the program on its own: the first signer's qualified
// signature, then the second's electronic one. The platform keeps each recipient's rules whatever the
// first signer put back, so the second signer's code goes by SMS, as his rule says: the simulator's line
// of the code carries the letters the dialog shows, and the case completes.
TEST_F(ProcessDesktop, TheSecondSignerOfATwoSignerCaseGetsHisCodeBySms) {
    {
        test::FakeFileDialogs dialogs;
        answerSignedFolder(dialogs);
        SigningPage first;
        ASSERT_NO_FATAL_FAILURE(openCaseOf(first, "LC-TWO-1", QSize(1200, 800)));
        ASSERT_NO_FATAL_FAILURE(confirmAndComplete(this, first, rig));
        ASSERT_NO_FATAL_FAILURE(signInDialog(first.completeDialog()));
        rig.shot("01-first-signer-signed");
    }
    restartProgram();
    InstallationSettings::instance().sealPassword = QStringLiteral("Seal.Test.2026");
    test::FakeFileDialogs dialogs;
    const QString folder = answerSignedFolder(dialogs);
    SigningPage second;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(second, "LC-TWO-2", QSize(1200, 800)));
    ASSERT_NO_FATAL_FAILURE(confirmAndComplete(this, second, rig));
    EXPECT_EQ(SignerBean::instance().processConf.authRulesEssign(), QStringLiteral("OTPSMS"));
    const test::SimulatorProcess::Json sent = sim->get("/_sim/otp?user=luca.neri");
    const QString letters = QString::fromStdString(sent.value("label", std::string()));
    EXPECT_EQ(sent.value("via", std::string()), "SMS");
    EXPECT_EQ(letters.size(), 3);
    const QString prefix = SignerBean::instance().session.otpPrefix;
    EXPECT_EQ(prefix, letters + QStringLiteral(" - "));
    SigningComplete* dialog = second.completeDialog();
    EXPECT_TRUE(dialog->sessionLabel()->text().contains(letters))
        << dialog->sessionLabel()->text().toStdString();
    rig.shot("02-second-signer-sms-code");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->codeField()->hasFocus(); }, 3000));
    rig.type(QString::fromStdString(sent.value("code", std::string())));
    rig.press(Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(waitSigned(dialog));
    rig.wait(300);
    rig.shot("03-second-signer-signed");
    EXPECT_TRUE(SignerBean::instance().session.success)
        << SignerBean::instance().session.errorCode.toStdString();
    EXPECT_EQ(QDir(folder).entryList({"*.pdf"}, QDir::Files), QStringList{"contratto-signed.pdf"});
    const QByteArray returned =
        test::readFile(sim->stateFolder() + "/platform/cases/case-two-1/returned/case.json");
    const auto json = test::SimulatorProcess::Json::parse(returned.toStdString(), nullptr, false);
    ASSERT_TRUE(json.is_object()) << returned.toStdString();
    EXPECT_EQ(json.value("status", ""), "COMPLETED");
    const auto signers = json.value("recipients", test::SimulatorProcess::Json::object())
                             .value("signers", test::SimulatorProcess::Json::array());
    ASSERT_EQ(signers.size(), 2u);
    EXPECT_EQ(signers[1].value("status", ""), "COMPLETED");
    // Each recipient still holds the rules the platform gave it.
    EXPECT_EQ(
        signers[1].value("authenticationRules", test::SimulatorProcess::Json::object()).value("essign", ""),
        "OTPSMS");
}

// A qualified signature by code: three wrong codes, each refused with "[019]" and each leaving the code
// field empty; then the code's two minutes are over; "Nuovo codice" sends a new one, which starts from an
// empty field with the keyboard in it, is typed and signs the case.
TEST_F(ProcessDesktop, ANewCodeAfterWrongOnesAndExpiryStartsEmptyAndSigns) {
    test::FakeFileDialogs dialogs;
    answerSignedFolder(dialogs);
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-QES-1", QSize(1280, 800)));
    ASSERT_NO_FATAL_FAILURE(confirmAndComplete(this, page, rig));
    SigningComplete* dialog = page.completeDialog();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog->passwordField(); }, 3000));
    rig.type(test::kPassword);
    QString first;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(first = sim->lastOtp(test::kUser)).isEmpty(); }, 10000));
    for (const QString wrong : {"111111", "222222", "333333"}) {
        SCOPED_TRACE(wrong.toStdString());
        rig.click(dialog->codeField());
        EXPECT_EQ(dialog->codeField()->text(), "");
        rig.type(wrong);
        rig.press(Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->status() == CompleteStatusType::failure; }, 30000));
        rig.wait(300);
        EXPECT_TRUE(dialog->failureRow()->text().contains("[019]"))
            << dialog->failureRow()->text().toStdString();
        EXPECT_EQ(dialog->codeField()->text(), "");
    }
    rig.shot("01-third-wrong-code");

    // The code's two minutes are over: at the dialog's next tick it expires.
    SignerSession& session = SignerBean::instance().session;
    session.otpSentAt = Clock::instance().now().addSecs(-SignerSession::kOtpValiditySeconds - 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return session.otpExpired && QApplication::focusWidget() == dialog->newCodeButton(); }, 5000));
    rig.wait(300);
    rig.shot("02-code-expired");
    EXPECT_EQ(SignerBean::instance().submission.otp, "");

    // "Nuovo codice" from the keyboard: a new code, an empty field with the keyboard in it.
    rig.press(Qt::Key_Space);
    QString fresh;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            fresh = sim->lastOtp(test::kUser);
            return !session.otpUuid.isEmpty() && QApplication::focusWidget() == dialog->codeField();
        },
        10000));
    rig.wait(300);
    rig.shot("03-new-code");
    EXPECT_EQ(dialog->codeField()->text(), "");
    EXPECT_FALSE(fresh.isEmpty());
    rig.type(fresh);
    rig.press(Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(waitSigned(dialog));
    rig.shot("04-signed");
}

// An electronic signature by a code the client made: while the completion runs on after the code is used
// up (the signed document waits to be put back), the text that names the code keeps its letters; on the
// result, "Salva una copia" saves a copy in Downloads and says where.
TEST_F(ProcessDesktop, TheCodesLettersStayWhileTheRunGoesAndTheCopySaysWhereItWent) {
    test::FakeFileDialogs dialogs;
    answerSignedFolder(dialogs);
    InstallationSettings::instance().sealPassword = QStringLiteral("Seal.Test.2026");
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-ES-1", QSize(1280, 800)));
    ASSERT_NO_FATAL_FAILURE(confirmAndComplete(this, page, rig));
    SigningComplete* dialog = page.completeDialog();
    const SignerSession& session = SignerBean::instance().session;
    const QString letters = session.otpPrefix.left(3);
    ASSERT_EQ(letters.size(), 3);
    EXPECT_TRUE(dialog->sessionLabel()->text().contains(letters));
    QString code;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(code = sim->lastOtp(QStringLiteral("luca.neri"))).isEmpty(); },
                                10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->codeField()->hasFocus(); }, 3000));
    sim->fault({{"path", "/api/v2/external/case/doc/put"}, {"delayMs", 2000}, {"times", 1}});
    rig.type(code);
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog->status() == CompleteStatusType::processing && session.otpPrefix.isEmpty(); },
        20000));
    rig.wait(300);
    rig.shot("01-running-after-the-code-is-used");
    EXPECT_TRUE(dialog->sessionLabel()->text().contains(letters))
        << dialog->sessionLabel()->text().toStdString();

    ASSERT_NO_FATAL_FAILURE(waitSigned(dialog));
    EXPECT_FALSE(dialog->copyNote()->isVisible());
    QToolButton* save = nullptr;
    for (auto* button : dialog->resultView()->findChildren<QToolButton*>(QStringLiteral("MarkupButton")))
        if (button->accessibleName() == QLatin1String("iconDownload")) save = button;
    ASSERT_NE(save, nullptr);
    rig.click(save);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->copyNote()->isVisible(); }, 10000));
    rig.wait(300);
    rig.shot("02-copy-saved");
    const QString saved = StoreService::instance().lastCopy.path;
    EXPECT_TRUE(QFileInfo::exists(saved)) << saved.toStdString();
    EXPECT_TRUE(dialog->copyNote()->text().contains(QDir::toNativeSeparators(saved)))
        << dialog->copyNote()->text().toStdString();
    InstallationSettings::instance().sealPassword.clear();
}

namespace {

// The fixture on a 1920 x 1080 screen at the program's scale factor 2, a window of 960 x 540 at most.
// CTest runs each test alone and so at that scale; in a run of the whole executable they skip.
class ProcessDesktopAtScale2 : public ProcessDesktop {
protected:
    void SetUp() override {
        if (test::DesktopRig::instance().scale() != 2) GTEST_SKIP() << "runs alone, at scale 2";
        ProcessDesktop::SetUp();
    }
    void TearDown() override {
        if (test::DesktopRig::instance().scale() == 2) ProcessDesktop::TearDown();
    }
};

// Whether `widget` lies whole inside `window`.
bool inside(QWidget* window, QWidget* widget) {
    return widget->isVisible() &&
           window->rect().contains(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()));
}

}  // namespace

// At scale 2 the window is 960 x 540: the completion dialog of a qualified signature lies inside it, its
// progress bar while the session opens and its failure line when the code is refused. In a window as
// narrow as the page is shown (576) and lower than a laptop screen at scale 2 leaves (320) the body
// scrolls, the failure line and the buttons stay in sight, and the right code typed there signs the case;
// the case information card fits that window too, its elements scrolling.
TEST_F(ProcessDesktopAtScale2, TheCompletionDialogFitsTheWindow) {
    test::FakeFileDialogs dialogs;
    answerSignedFolder(dialogs);
    SigningPage page;
    ASSERT_NO_FATAL_FAILURE(openCaseOf(page, "LC-QES-1", QSize(960, 540)));
    ASSERT_EQ(page.devicePixelRatio(), 2);
    ASSERT_NO_FATAL_FAILURE(confirmAndComplete(this, page, rig));
    SigningComplete* dialog = page.completeDialog();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog->passwordField(); }, 3000));
    rig.type(test::kPassword);
    QString code;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(code = sim->lastOtp(test::kUser)).isEmpty(); }, 10000));
    EXPECT_TRUE(inside(&page, dialog->card()));
    EXPECT_TRUE(inside(&page, dialog->confirmButton()));

    // A wrong code, while the platform takes its time to open the session.
    sim->fault({{"path", "/api/v2/signature/session/open"}, {"delayMs", 2000}, {"times", 1}});
    rig.click(dialog->codeField());
    rig.type(QStringLiteral("000000"));
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->progressBar()->isVisible(); }, 10000));
    rig.wait(300);
    rig.shot("01-processing");
    EXPECT_TRUE(inside(&page, dialog->progressBar()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->status() == CompleteStatusType::failure; }, 30000));
    rig.wait(300);
    rig.shot("02-wrong-code");
    EXPECT_TRUE(dialog->failureRow()->text().contains("[019]")) << dialog->failureRow()->text().toStdString();
    for (QWidget* part :
         {dialog->card(), static_cast<QWidget*>(dialog->failureRow()),
          static_cast<QWidget*>(dialog->confirmButton()), static_cast<QWidget*>(dialog->cancelButton())})
        EXPECT_TRUE(inside(&page, part)) << test::DesktopRig::describe(part).toStdString();

    // The smallest window: the body scrolls, the failure line and the buttons stay.
    page.resize(576, 320);
    rig.sync();
    rig.wait(300);
    rig.click(dialog->codeField());
    rig.shot("03-smallest-window");
    EXPECT_GT(dialog->bodyScroll()->verticalScrollBar()->maximum(), 0);
    for (QWidget* part :
         {dialog->card(), static_cast<QWidget*>(dialog->failureRow()),
          static_cast<QWidget*>(dialog->confirmButton()), static_cast<QWidget*>(dialog->cancelButton())})
        EXPECT_TRUE(inside(&page, part)) << test::DesktopRig::describe(part).toStdString();
    const QRect seen(dialog->bodyScroll()->viewport()->mapTo(&page, QPoint(0, 0)),
                     dialog->bodyScroll()->viewport()->size());
    EXPECT_TRUE(
        seen.contains(QRect(dialog->codeField()->mapTo(&page, QPoint(0, 0)), dialog->codeField()->size())));
    rig.type(code);
    rig.press(Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(waitSigned(dialog));
    rig.wait(300);
    rig.shot("04-signed-in-the-smallest-window");
    EXPECT_TRUE(inside(&page, dialog->closeResultButton()));

    // The case information card in that window: inside it, its elements scroll.
    rig.click(dialog->closeResultButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000));
    QWidget* info = test::commandEntry(page.command()->start(), "v3.command.info.btm");
    ASSERT_NE(info, nullptr);
    rig.click(info);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.info()->card()->isVisible(); }, 5000));
    rig.wait(300);
    rig.shot("05-case-information");
    EXPECT_TRUE(inside(&page, page.info()->card()));
    auto* elements = page.info()->findChild<QScrollArea*>(QStringLiteral("SigningInfoScroll"));
    ASSERT_NE(elements, nullptr);
    EXPECT_GT(elements->verticalScrollBar()->maximum(), 0);
}
