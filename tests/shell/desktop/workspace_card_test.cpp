// The workspace's confirmation card as a person meets it, in process, against the simulator, on the desktop
// rig (a real X pointer and keys): a temporary folder that is a link is told on the card before anything is
// asked of the service (no code, no session, no signature in the simulator's request log), and so is a PDF
// the writer refuses, while the others of the run sign; the card driven by
// the keyboard alone, a wrong code and a right one, the eye on the way; and, in a window 480 pixels wide with
// the signatures sheet open, the card above the sheet with its buttons under the pointer. An image per step
// under build/test-output/WorkspaceCard.<test>/.
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QThreadPool>
#include <QToolButton>

#include "core/localization/errors.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "shell/desktop/workspace_desktop_support.h"
#include "standalone/documents/multidoc_service.h"
#include "workspace_screens/page/omni_footer.h"

using namespace velmora;
using namespace velmora::standalone;
using Json = nlohmann::ordered_json;

namespace {

class WorkspaceCard : public test::WorkspaceDesktop {
protected:
    OmniAuthentication* card() const { return page->authentication(); }
    template <class W = QWidget>
    W* part(const char* name) const {
        return card()->findChild<W*>(QLatin1String(name));
    }
    bool shows(AuthPanelStage stage) const { return card()->shownStage() == stage; }
    // The paths the program asked of the simulator since its log was cleared.
    QStringList asked() const {
        QStringList paths;
        for (const Json& request : sim->requests())
            paths << QString::fromStdString(request["path"].get<std::string>());
        return paths;
    }
    // What asks the service for a code, a session or a signature.
    static QStringList spending(const QStringList& paths) {
        QStringList spent;
        for (const QString& path : paths)
            if (path.endsWith(QLatin1String("/sendMeOTP")) || path.endsWith(QLatin1String("/callMeOTP")) ||
                path.endsWith(QLatin1String("/openSignatureSession")) ||
                path.endsWith(QLatin1String("/signCADES")))
                spent << path;
        return spent;
    }
    // The widget the pointer would reach at the centre of `widget`: it or one of its children.
    static bool underThePointer(QWidget* widget) {
        QWidget* top = QApplication::widgetAt(widget->mapToGlobal(widget->rect().center()));
        return top && (top == widget || widget->isAncestorOf(top));
    }
};

// ~/.velmora/tmp is a link, refused when the program started: the confirmation tells it at once, naming the
// folder, and neither the confirmation nor a new attempt asks the service for a code, a session or a
// signature. Nothing is written through the link.
TEST_F(WorkspaceCard, ALinkedTemporaryFolderIsToldBeforeTheServiceIsAskedForAnything) {
    QTemporaryDir elsewhere;
    const QString tmp = home.path() + QStringLiteral("/.velmora/tmp");
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/.velmora")));
    ASSERT_TRUE(QFile::link(elsewhere.path(), tmp));
    start(false);
    ASSERT_FALSE(shared::StoreService::instance().temporaryFolderRefusal().isEmpty());
    ASSERT_NO_FATAL_FAILURE(loginWithAFieldOnAContract());
    rig.shot(QStringLiteral("01-field-placed"));
    sim->clearRequests();

    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.complete")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(AuthPanelStage::failed); }, 10000));
    auto* failure = part<QLabel>("failure");
    ASSERT_TRUE(failure && failure->isVisible());
    const QString text = failure->text();
    EXPECT_TRUE(text.startsWith(MessageErrors::signing(QStringLiteral("TEMPORARY.FOLDER"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[C.PADES.LOCAL]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("TEMPORARY.FOLDER-") + tmp + QStringLiteral(": it is a link")))
        << text.toStdString();
    rig.shot(QStringLiteral("02-told-before-any-code"));
    EXPECT_EQ(spending(asked()), QStringList()) << asked().join(' ').toStdString();

    // A new attempt with a code typed all the same asks for nothing either.
    rig.click(codeField());
    rig.type(QStringLiteral("123456"));
    // The run starts (a processing state) and fails again (a failed state).
    const quint64 before = page->bloc()->stateSequence();
    rig.click(part<QPushButton>("confirm"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return page->bloc()->stateSequence() >= before + 2 && shows(AuthPanelStage::failed) &&
                   !MultidocService::instance().isProcessing();
        },
        10000));
    rig.shot(QStringLiteral("03-a-new-attempt-told-again"));
    EXPECT_EQ(spending(asked()), QStringList()) << asked().join(' ').toStdString();
    EXPECT_EQ(Signer::instance().session.code, QStringLiteral("C.PADES.LOCAL"));

    rig.click(part<QPushButton>("cancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(AuthPanelStage::none); }, 5000));
    EXPECT_EQ(FieldsService::instance().numSigningFieldsPades(), 1);
    EXPECT_FALSE(shared::StoreService::instance().pendingSave);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    rig.shot(QStringLiteral("04-closed-field-still-to-sign"));
}

// A PDF damaged so that viewers may show it differently, alone to sign: the confirmation names it and why,
// in the interface's language, asks for no code and only closes, and no code is sent (none in the
// simulator's log), no session opened, no signature asked. Beside a sound contract, it is named on the card
// while the one code of the run is sent, and the card counts the contract alone and claims nothing signed;
// the run signs the contract alone and the damaged PDF keeps its field, unsigned.
TEST_F(WorkspaceCard, APdfTheWriterRefusesIsNamedAtConfirmationAndTheOthersSign) {
    start(false);
    const QString damaged =
        copyFixture(QStringLiteral("pdf/damaged-header-split-by-comment.pdf"), QStringLiteral("damaged.pdf"));
    const auto codesSent = [&] { return sim->console().count(QStringLiteral("\nOTP ")); };
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    ASSERT_NO_FATAL_FAILURE(open({damaged}));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
    ASSERT_TRUE(QTest::qWaitFor([] { return FieldsService::instance().numSigningFieldsPades() == 1; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.shot(QStringLiteral("01-damaged-with-a-field"));
    sim->clearRequests();
    const qsizetype codesBefore = codesSent();

    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.complete")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(AuthPanelStage::failed); }, 20000));
    auto* failure = part<QLabel>("failure");
    ASSERT_TRUE(failure && failure->isVisible());
    const QString text = failure->text();
    const QString why = MessageErrors::refusal(QStringLiteral("DOCUMENT.DAMAGED"), RefusalReader::workspace);
    ASSERT_FALSE(why.isEmpty());
    EXPECT_TRUE(text.startsWith(MessageErrors::signing(QStringLiteral("DOCUMENT.REFUSED"))))
        << text.toStdString();
    // The codes stand together in brackets, and the PDF on a line of its own with why and what to do.
    EXPECT_TRUE(text.contains(QStringLiteral(" [C.PADES.LOCAL, DOCUMENT.REFUSED]\ndamaged.pdf: ") + why))
        << text.toStdString();
    // Not the log's English details.
    EXPECT_FALSE(text.contains(QStringLiteral("The PDF is damaged"))) << text.toStdString();
    // Nothing is left to sign: no code is asked for, and the card only closes.
    EXPECT_FALSE(codeField()->isVisible());
    EXPECT_FALSE(part<QPushButton>("confirm")->isVisible());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::focusWidget() == part<QPushButton>("cancel"); }, 5000));
    rig.shot(QStringLiteral("02-damaged-named-no-code-sent"));
    EXPECT_EQ(codesSent(), codesBefore) << sim->console().toStdString();
    EXPECT_EQ(spending(asked()), QStringList()) << asked().join(' ').toStdString();
    rig.click(part<QPushButton>("cancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(AuthPanelStage::none); }, 5000));

    // With a contract beside it: the card opens for a code and names the damaged PDF.
    ASSERT_NO_FATAL_FAILURE(open({files.filePath(QStringLiteral("a-contract.pdf"))}));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
    ASSERT_TRUE(QTest::qWaitFor([] { return FieldsService::instance().numSigningFieldsPades() == 2; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.complete")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(AuthPanelStage::authentication); }, 20000));
    ASSERT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(), LocaleService::translateParams(QStringLiteral("code.error.sign.refused"),
                                                              {QStringLiteral("damaged.pdf: ") + why}));
    // Nothing is signed yet, and the card counts what the run signs: the contract alone.
    EXPECT_TRUE(part<QLabel>("authHeader")->text().contains(QStringLiteral(">1</b>")))
        << part<QLabel>("authHeader")->text().toStdString();
    EXPECT_TRUE(part<QLabel>("authHeader")->text().contains(QStringLiteral(">2</b>")))
        << part<QLabel>("authHeader")->text().toStdString();
    EXPECT_TRUE(part<QLabel>("padesLine")->text().contains(QStringLiteral(">1</b>")))
        << part<QLabel>("padesLine")->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return codesSent() == codesBefore + 1; }, 10000));
    rig.shot(QStringLiteral("03-code-sent-damaged-named"));
    const QString code = otp();
    rig.click(codeField());
    rig.type(code);
    dialogs.answer(std::nullopt);  // the save that follows the run is cancelled: the signed copy waits
    rig.click(part<QPushButton>("confirm"));
    ASSERT_NO_FATAL_FAILURE(test::waitRunEnded(*page));
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.shot(QStringLiteral("04-contract-signed-damaged-not"));
    EXPECT_EQ(sim->requestsTo(QStringLiteral("/v1/sign/signature/signCADES")), 1);
    for (const auto& document : DocumentsStack::instance().getDocuments()) {
        if (document->name == QLatin1String("damaged.pdf")) {
            EXPECT_FALSE(document->signed_);
            EXPECT_EQ(FieldsService::instance().getPdfFieldByDoc(document->key).size(), 1);
        }
        if (document->name == QLatin1String("a-contract.pdf")) {
            EXPECT_TRUE(document->signed_);
        }
    }
}

// A PDF that opens without a password but carries an owner password (encrypted, changes not allowed): the
// confirmation names it, says it is protected, and says what to do with it here (ask its sender for a copy
// without protection, or print it to a PDF and sign that copy); the codes stand apart from its name, and no
// code is sent.
TEST_F(WorkspaceCard, AnOwnerPasswordPdfIsRefusedWithItsNextStep) {
    start(false);
    const QString protectedPdf = copyFixture(QStringLiteral("pdf/encrypted-owner-only-aes256.pdf"),
                                             QStringLiteral("owner-password.pdf"));
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    ASSERT_NO_FATAL_FAILURE(open({protectedPdf}));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
    ASSERT_TRUE(QTest::qWaitFor([] { return FieldsService::instance().numSigningFieldsPades() == 1; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.shot(QStringLiteral("01-owner-password-pdf-with-a-field"));
    sim->clearRequests();

    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.complete")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(AuthPanelStage::failed); }, 20000));
    auto* failure = part<QLabel>("failure");
    ASSERT_TRUE(failure && failure->isVisible());
    const QString text = failure->text();
    const QString why =
        MessageErrors::refusal(QStringLiteral("DOCUMENT.PROTECTED"), RefusalReader::workspace);
    EXPECT_TRUE(
        text.contains(QStringLiteral(" [C.PADES.LOCAL, DOCUMENT.REFUSED]\nowner-password.pdf: ") + why))
        << text.toStdString();
    // The way on, in the interface's language.
    const bool english = LocaleService::instance().currentLanguage() == LanguageTypes::english;
    EXPECT_TRUE(text.contains(english ? QStringLiteral("print it to a PDF and sign that copy")
                                      : QStringLiteral("stampalo in PDF e firma quella copia")))
        << text.toStdString();
    EXPECT_FALSE(codeField()->isVisible());
    EXPECT_FALSE(part<QPushButton>("confirm")->isVisible());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::focusWidget() == part<QPushButton>("cancel"); }, 5000));
    rig.shot(QStringLiteral("02-protected-named-with-its-next-step"));
    EXPECT_EQ(spending(asked()), QStringList()) << asked().join(' ').toStdString();
}

// A PDF of three hundred signatures takes a second or more to check before a code is asked for: the card
// shows the check meanwhile (what goes on, the document, a spinner) and takes nothing, and "Confirm" pressed
// again (Return on it at once, then the pointer on it, which the card's veil takes) starts no second check.
// The code is asked for once the one check has ended.
TEST_F(WorkspaceCard, TheCheckOfALargePdfIsShownAndConfirmPressedAgainStartsNoSecondCheck) {
    start(false);
    const QString path = files.filePath(QStringLiteral("three-hundred.pdf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_MANY_SIGNATURES_PDF), path));
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    ASSERT_NO_FATAL_FAILURE(open({path}));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
    ASSERT_TRUE(QTest::qWaitFor([] { return FieldsService::instance().numSigningFieldsPades() == 1; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    // The checks that run, and the presses that found one under way, as the log tells them.
    Logger::setRootLevel(Level::Fine);
    int checks = 0;
    int busy = 0;
    const int listener = Logger::addRecordListener([&](const LogRecord& record) {
        checks += record.message.startsWith(QLatin1String("SRV.MULTIDOC.CHECK: "));
        busy += record.message.startsWith(QLatin1String("BLC.OMN.AUTHENTICATION: |BUSY"));
    });
    const auto removeListener = qScopeGuard([listener] { Logger::removeListener(listener); });
    const qsizetype codesBefore = sim->console().count(QStringLiteral("\nOTP "));

    ASSERT_NO_FATAL_FAILURE(pressByKeyboard(QStringLiteral("onboard.omni.top.complete"), Qt::Key_Return));
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(AuthPanelStage::checking); }, 5000));
    auto* checkingText = part<QLabel>("checkingText");
    auto* checkingDocument = part<QLabel>("checkingDocument");
    ASSERT_TRUE(checkingText && checkingText->isVisible());
    EXPECT_EQ(checkingText->text(), LocaleService::translate(QStringLiteral("form.complete.checking")));
    EXPECT_TRUE(checkingDocument->text().startsWith(QStringLiteral("three-hundred.pdf (")))
        << checkingDocument->text().toStdString();
    // Only Cancel acts while the check runs.
    EXPECT_TRUE(part<QPushButton>("cancel")->isVisible());
    EXPECT_FALSE(part<QPushButton>("confirm")->isVisible());
    EXPECT_FALSE(codeField()->isVisible());
    rig.click(
        visible<TopEntryButton>(OmniOnboarding::focusName(QStringLiteral("onboard.omni.top.complete"))));
    rig.wait(200);
    rig.shot(QStringLiteral("01-the-check-shown"));
    EXPECT_TRUE(shows(AuthPanelStage::checking)) << "the check ended too soon to be seen";

    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(AuthPanelStage::authentication); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == codeField(); }, 5000));
    EXPECT_FALSE(part<QWidget>("checkingBox")->isVisible());
    rig.wait(300);
    rig.shot(QStringLiteral("02-one-check-then-the-code"));
    EXPECT_EQ(checks, 1);
    EXPECT_LE(busy, 1);
    // One code, asked for once the check ended.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sim->console().count(QStringLiteral("\nOTP ")) == codesBefore + 1; }, 5000))
        << sim->console().toStdString();
}

// A PDF of six hundred signatures, whose check takes some seconds, left during the check two ways. Cancel,
// beside the check's progress in the interface's words, closes the card at once and ends the check: its work
// leaves the pool, no code is asked for, and the workspace is as before "Confirm", which checks again. A
// close of the window during the check closes it and ends the check at once (the program's end waits for
// the pool), with no code asked for.
TEST_F(WorkspaceCard, ACheckOfALargePdfIsLeftByCancelOrByAClose) {
    start(false);
    const QString path = files.filePath(QStringLiteral("six-hundred.pdf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_MORE_SIGNATURES_PDF), path));
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_NO_FATAL_FAILURE(showLogin());
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    ASSERT_NO_FATAL_FAILURE(open({path}));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
    ASSERT_TRUE(QTest::qWaitFor([] { return FieldsService::instance().numSigningFieldsPades() == 1; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    Logger::setRootLevel(Level::Fine);
    QStringList ends;
    const int listener = Logger::addRecordListener([&](const LogRecord& record) {
        if (record.message.startsWith(QLatin1String("BLC.OMN.AUTHENTICATION: "))) ends << record.message;
    });
    const auto removeListener = qScopeGuard([listener] { Logger::removeListener(listener); });
    const qsizetype codesBefore = sim->console().count(QStringLiteral("\nOTP "));

    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.complete")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(AuthPanelStage::checking); }, 5000));
    auto* cancel = part<QPushButton>("cancel");
    ASSERT_TRUE(cancel->isVisible());
    EXPECT_EQ(cancel->text(), LocaleService::translate(QStringLiteral("menu.dash.complete.cancel.label")));
    // Above the check's box, in reach of the pointer.
    EXPECT_TRUE(underThePointer(cancel));
    rig.shot(QStringLiteral("01-checking-with-cancel"));
    rig.click(cancel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(AuthPanelStage::none); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ends.isEmpty(); }, 5000));
    EXPECT_TRUE(ends.last().contains(QStringLiteral("|STOPPED"))) << ends.last().toStdString();
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    rig.wait(1500);
    rig.shot(QStringLiteral("02-cancelled-back-in-the-workspace"));
    EXPECT_TRUE(shows(AuthPanelStage::none));
    EXPECT_EQ(sim->console().count(QStringLiteral("\nOTP ")), codesBefore);
    EXPECT_EQ(FieldsService::instance().numSigningFieldsPades(), 1);

    // Confirmed again, and the window closed during the check.
    ends.clear();
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.complete")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(AuthPanelStage::checking); }, 5000));
    rig.closeLikeTheWindowManager(app.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->isVisible(); }, 3000));
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ends.isEmpty(); }, 5000));
    EXPECT_TRUE(ends.last().contains(QStringLiteral("|STOPPED"))) << ends.last().toStdString();
    rig.wait(1000);
    EXPECT_EQ(sim->console().count(QStringLiteral("\nOTP ")), codesBefore);
}

// The card from the keyboard alone: it opens on the code field; Tab goes round the card only (the eye right
// after the code, then the buttons); the time-stamp clock pressed with Space keeps the keyboard; a wrong code
// sent with Return comes back selected, so the right one typed replaces it; Tab reaches the eye, Space shows
// the code, Shift+Tab goes back to it and Return signs.
TEST_F(WorkspaceCard, TheCodeCardByTabSpaceAndReturnAlone) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(loginWithAFieldOnAContract());
    ASSERT_NO_FATAL_FAILURE(pressByKeyboard(QStringLiteral("onboard.omni.top.complete"), Qt::Key_Return));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(AuthPanelStage::authentication); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == codeField(); }, 5000));
    rig.shot(QStringLiteral("01-opened-on-the-code"));

    // Every Tab stop lies in the card, each marked; the eye comes right after the code.
    const std::vector<test::FocusStop> stops = rig.walkTabs(app.get(), 30, QStringLiteral("02"));
    ASSERT_FALSE(stops.empty());
    QStringList order;
    for (const auto& stop : stops) {
        ASSERT_TRUE(stop.widget);
        EXPECT_TRUE(card()->card()->isAncestorOf(stop.widget)) << stop.name.toStdString();
        order << stop.widget->objectName();
    }
    expectMarked(stops, QStringLiteral("card"));
    const qsizetype code = order.indexOf(QStringLiteral("codeField"));
    ASSERT_GE(code, 0) << order.join(' ').toStdString();
    const QWidget* eye = stops[(code + 1) % stops.size()].widget;
    ASSERT_TRUE(qobject_cast<const QToolButton*>(eye)) << order.join(' ').toStdString();
    EXPECT_EQ(qobject_cast<const QToolButton*>(eye)->defaultAction()->objectName(),
              QStringLiteral("codeReveal"));
    EXPECT_TRUE(order.contains(QStringLiteral("confirm"))) << order.join(' ').toStdString();
    // The time-stamp clock pressed with Space shows the choices and keeps the keyboard; Space hides them.
    auto* clock = part<QToolButton>("padesLineClock");
    ASSERT_TRUE(clock && clock->isVisible());
    ASSERT_NO_FATAL_FAILURE(tabTo([&](QWidget* focus) { return focus == clock; }));
    rig.press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card()->state().tspOptionsShown; }, 2000));
    rig.wait(600);
    EXPECT_EQ(QApplication::focusWidget(), clock)
        << test::DesktopRig::describe(QApplication::focusWidget()).toStdString();
    rig.shot(QStringLiteral("02b-choices-shown-keyboard-kept"));
    rig.press(Qt::Key_Space);
    EXPECT_FALSE(card()->state().tspOptionsShown);
    ASSERT_NO_FATAL_FAILURE(tabTo([&](QWidget* focus) { return focus == codeField(); }));

    // A wrong code: the run fails and the card keeps the code field, its text selected.
    const QString right = otp();
    rig.type(QStringLiteral("000000"));
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(AuthPanelStage::failed); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == codeField(); }, 5000));
    EXPECT_EQ(codeField()->selectionStart(), 0);
    EXPECT_EQ(codeField()->selectionLength(), 6);
    rig.shot(QStringLiteral("03-wrong-code-refused"));
    rig.type(right);
    EXPECT_EQ(codeField()->text(), right);

    // The eye, reached with Tab and pressed with Space, shows the code; Shift+Tab is back on it.
    rig.press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), eye);
    rig.press(Qt::Key_Space);
    EXPECT_EQ(codeField()->echoMode(), QLineEdit::Normal);
    rig.shot(QStringLiteral("04-code-shown"));
    rig.press(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), codeField());
    dialogs.answer(std::nullopt);  // the save that follows the run is cancelled: the signed copy waits
    rig.press(Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(test::waitRunEnded(*page));
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.shot(QStringLiteral("05-signed"));
    const auto& documents = DocumentsStack::instance().getDocuments();
    EXPECT_TRUE(std::any_of(documents.begin(), documents.end(), [](const auto& document) {
        return document->name == QLatin1String("a-contract.pdf") && document->signed_;
    }));
}

// 480 pixels wide, the signatures sheet open: the card opens above the sheet, its buttons are the widgets
// under the pointer, and Cancel pressed with it closes the card.
TEST_F(WorkspaceCard, At480PixelsTheCardStandsAboveTheSignaturesSheet) {
    start(false);
    ASSERT_NO_FATAL_FAILURE(showLogin(QSize(480, 800)));
    ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
    ASSERT_NO_FATAL_FAILURE(open({files.filePath(QStringLiteral("a-contract.pdf"))}));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FieldsService::instance().numSigningFieldsPades() == 1; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    ASSERT_EQ(page->arrangement(), OmniArrangement::smallOmni);

    auto* footer = qobject_cast<OmniFooterBar*>(page->layer(OmniLayer::footerBar));
    ASSERT_TRUE(footer);
    ASSERT_GE(footer->tabButtons().size(), 2);
    rig.click(footer->tabButtons()[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return footer->sheet() && !footer->animating(); }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.shot(QStringLiteral("01-signatures-sheet-open"));

    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.complete")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(AuthPanelStage::authentication); }, 10000));
    rig.wait(300);
    rig.shot(QStringLiteral("02-card-above-the-sheet"));
    EXPECT_TRUE(footer->sheet()) << "the sheet stays open beneath";
    for (const char* name : {"cancel", "confirm"}) {
        auto* button = part<QPushButton>(name);
        ASSERT_TRUE(button && button->isVisible()) << name;
        EXPECT_TRUE(QRect(QPoint(0, 0), page->size())
                        .contains(QRect(button->mapTo(page, QPoint(0, 0)), button->size())))
            << name;
        EXPECT_TRUE(underThePointer(button))
            << name << " is covered by "
            << test::DesktopRig::describe(
                   QApplication::widgetAt(button->mapToGlobal(button->rect().center())))
                   .toStdString();
    }
    EXPECT_TRUE(underThePointer(codeField()));
    rig.click(part<QPushButton>("cancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(AuthPanelStage::none); }, 5000));
    rig.shot(QStringLiteral("03-cancelled-sheet-back"));
}

}  // namespace
