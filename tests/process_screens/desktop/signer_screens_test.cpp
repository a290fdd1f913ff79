// What a signer meets on screen in the process interface, on the desktop rig against the simulator of
// the process platform: the signing page at 1200 x 800 driven by the real pointer, the confirmed field's
// signature preview, the case card, the signed-fields drawer with a long
// document name, the code dialog of an e-mail code, the failure page of a refused launch and Qt's own
// folder dialog in the chosen language. Images under build/test-output/<Suite>.<Test>/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTest>
#include <cerrno>

#include "clients/process_platform/calvix_config.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/bloc/launch.h"
#include "core/localization/locale_service.h"
#include "core/platform/file_system.h"
#include "core/settings/global_settings.h"
#include "model/documents/process/velmora_document.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/signer/process/signer_bean.h"
#include "model/store/process/store_service.h"
#include "model/store/shared/store_service.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_service.h"
#include "process/fields/field_view_factory.h"
#include "process_screens/signing_page/command_row.h"
#include "process_screens/signing_page/signed_item.h"
#include "process_screens/signing_page/signing_bars.h"
#include "process_screens/signing_page/signing_body.h"
#include "process_screens/signing_page/signing_body_error.h"
#include "process_screens/signing_page/signing_complete.h"
#include "process_screens/signing_page/signing_field_lists.h"
#include "process_screens/signing_page/signing_info.h"
#include "process_screens/signing_page/signing_loading.h"
#include "process_screens/signing_page/signing_page.h"
#include "process_screens/viewer_overlays/field_page.h"
#include "process_screens/viewer_overlays/pdf_viewer_buttom_thumb.h"
#include "support/desktop_rig.h"
#include "support/fake_pdf_viewer_controller.h"
#include "support/process_simulator.h"
#include "support/service_reset.h"
#include "support/signing_page_fixture.h"
#include "support/simulator_process.h"
#include "support/test_env.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_text.h"
#include "viewkit/window/qt_file_dialogs.h"

using namespace velmora;
using namespace velmora::process;
using velmora::test::DesktopRig;

namespace {

const QString kTokenPath = QStringLiteral("/api/v2/authentication/oauth2/token");

class SignerScreensTest : public test::ServicesTest {
protected:
    static void SetUpTestSuite() { sim = new test::SimulatorProcess(QStringLiteral("desktop_signer")); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }
    void SetUp() override {
        ServicesTest::SetUp();
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        test::startProcessAt(*sim);
        test::prepareSigningPage(fieldViews);
    }
    void TearDown() override {
        test::writeFile(rig().outputDir() + "/run.log", lines.join('\n').toUtf8());
        SignerBlocSingleton::resetForTests();
        test::releaseSigningPage();
        ServicesTest::TearDown();
    }
    static DesktopRig& rig() { return DesktopRig::instance(); }
    static void launchWith(const QString& code) { test::engageProcessLaunch(code); }
    // Shows the page for the launch and waits until the case's document is on the screen.
    void openCase(SigningPage& page) {
        rig().show(&page, QSize(1200, 800));
        ASSERT_NO_FATAL_FAILURE(test::waitCaseShown(page, 30000, lines));
        rig().wait(500);
    }
    static QWidget* entry(CommandRow* row, const QString& key) { return test::commandEntry(row, key); }

    static test::SimulatorProcess* sim;
    test::TempHome home;
    FieldPageFactory fieldViews;
    QStringList lines;
};

test::SimulatorProcess* SignerScreensTest::sim = nullptr;

// Asks for the folder of the signed documents as the local save does; the answer and the end are
// written through the pointers.
QCoro::Task<> chooseInto(QtFileDialogs* dialogs, std::optional<QString>* chosen, bool* ended) {
    auto call = dialogs->chooseFolder(LocaleService::translate("modal.file.sign.download.choose.folder"),
                                      StoreService::documentsFolder());
    *chosen = co_await std::move(call);
    *ended = true;
}

}  // namespace

// The signer confirms the case's field: its preview keeps the signature's proportions (a wide image in
// the field's box fills the width and keeps its height), and the case card has its frame over the page.
TEST_F(SignerScreensTest, ConfirmedFieldPreviewAndCaseCard) {
    launchWith("LC-QES-1");
    SigningPage page;
    openCase(page);
    if (HasFatalFailure()) return;
    FieldService& fields = FieldService::instance();
    ASSERT_FALSE(fields.fieldsToSign.isEmpty());
    const auto todo = fields.fieldsToSign.first();
    // The drawer's row selects the field on its page.
    rig().click(entry(page.right()->panels(), "v3.command.signing.tooltip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.fieldSigning()->isVisible(); }, 5000));
    FieldList* row = page.fieldSigning()->findChild<FieldList*>();
    ASSERT_NE(row, nullptr);
    rig().click(row);
    FieldPage* view = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (FieldPage* v : page.findChildren<FieldPage*>())
                if (v->field()->key == todo->key && v->field()->isSelected() && v->isVisible()) view = v;
            return view != nullptr;
        },
        5000));
    rig().parkPointer();
    rig().wait(400);
    rig().shot("01-field-selected");

    // Confirmed by a click: the box shows the signature. (The views are made anew on every layout.)
    view = nullptr;
    for (FieldPage* v : page.findChildren<FieldPage*>())
        if (v->field()->key == todo->key && v->isVisible()) view = v;
    ASSERT_NE(view, nullptr);
    rig().moveTo(view);
    // A click on the selected field confirms it.
    QWidget* tick = view->findChild<QWidget*>("FieldMoveArea");
    ASSERT_NE(tick, nullptr);
    rig().click(tick);
    ASSERT_TRUE(QTest::qWaitFor([&] { return todo->confirmed; }, 5000));
    rig().parkPointer();
    rig().wait(400);
    view = nullptr;
    for (FieldPage* v : page.findChildren<FieldPage*>())
        if (v->field()->key == todo->key && v->isVisible()) view = v;
    rig().shot("02-field-confirmed");
    ASSERT_NE(view, nullptr);
    view->grab().save(rig().outputDir() + "/02-field-confirmed-close-up.png");

    // The case card over the page: a frame and a shadow.
    rig().click(entry(page.command()->start(), "v3.command.info.btm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.info()->card()->isVisible(); }, 5000));
    rig().wait(300);
    // Its one-pixel grey frame on the screen, on every side.
    const QImage screen = rig().grab(&page);
    QWidget* card = page.info()->card();
    const QRect box(card->mapTo(&page, QPoint(0, 0)), card->size());
    for (const QPoint& at : {QPoint(box.left(), box.center().y()), QPoint(box.right(), box.center().y()),
                             QPoint(box.center().x(), box.top()), QPoint(box.center().x(), box.bottom())}) {
        const QColor c = screen.pixelColor(at);
        EXPECT_LT(std::abs(c.red() - 0x9A) + std::abs(c.green() - 0x96) + std::abs(c.blue() - 0x96), 40)
            << at.x() << "," << at.y() << " " << c.name().toStdString();
    }
    rig().shot("03-case-card");
}

// A document whose name takes two lines in the signed-fields drawer shows both lines whole.
TEST_F(SignerScreensTest, SignedFieldsDrawerShowsATwoLineDocumentName) {
    const QString name = QStringLiteral("contratto-di-fornitura-servizi-professionali-anno-2026-firmato.pdf");
    sim->addCase("LC-LONG-1", "case-long-1",
                 {{name, test::readFile(test::fixturePath("signed-pdf/pdfsig-1sig.pdf"))}});
    test::startProcessAt(*sim);
    launchWith("LC-LONG-1");
    SigningPage page;
    openCase(page);
    if (HasFatalFailure()) return;
    rig().click(entry(page.right()->panels(), "v3.command.signed.tooltip"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return page.fieldSigned()->isVisible() &&
                   !page.fieldSigned()->findChildren<SignedItem*>().isEmpty();
        },
        10000));
    rig().wait(300);
    rig().shot("01-signed-fields");
    MyText* title = nullptr;
    for (MyText* t : page.fieldSigned()->findChildren<MyText*>("SignedFileName"))
        if (t->isVisible()) title = t;
    ASSERT_NE(title, nullptr);
    // Two lines at least, and the label is as high as its lines need.
    EXPECT_GE(title->height(), 2 * title->fontMetrics().lineSpacing()) << title->height();
    EXPECT_GE(title->height(), title->heightForWidth(title->width()));
    // Nothing of it is cut by the widgets it sits in.
    const QRect shown = title->visibleRegion().boundingRect();
    EXPECT_EQ(shown, title->rect());
}

// An e-mail code of a case whose rule asks for SMS: the dialog names the e-mail.
TEST_F(SignerScreensTest, CodeDialogOfAnEmailCodeNamesTheEmail) {
    test::runTask(LocaleService::instance().change(LanguageTypes::italiano));
    SignerBean& signer = SignerBean::instance();
    signer.processConf.signerProvider.type = ProviderType::es;
    signer.processConf.authenticationRules.essign = "OTPSMS";
    signer.token.type = "online";
    signer.token.device = "OTPEMAIL";
    signer.email = "marta.bianchi@example.test";
    signer.session.setOtpType("OTPEMAIL", true);
    signer.session.prepareOpenSession(1);
    signer.session.setOtpUuid(QString("123456"), QString("uuid-1"), "KQZ");
    SigningConfCommand::instance().timestampsAllowed = true;
    SigningConfCommand::instance().signaturesAllowed = true;
    auto bloc = SignerBloc::create();
    QWidget host;
    auto* dialog = new SigningComplete(&host);
    dialog->setGeometry(0, 0, 1200, 800);
    rig().show(&host, QSize(1200, 800));
    CompleteAnalyzedState state;
    GlobalSigningState::instance().completeStatus = state.completeStatus;
    dialog->applyState(state);
    rig().wait(300);
    rig().shot("01-email-code");
    const QString session = dialog->sessionLabel()->text();
    EXPECT_TRUE(session.contains(QString::fromUtf8("dall'e-mail"))) << session.toStdString();
    EXPECT_FALSE(session.contains("SMS")) << session.toStdString();
    delete dialog;
    bloc->close();
}

// A launch refused for a token without actor, the program started in English: the failure page speaks
// the brand's language.
TEST_F(SignerScreensTest, FailurePageOfARefusedLaunchSpeaksTheBrandsLanguage) {
    test::runTask(LocaleService::instance().change(LanguageTypes::english));
    sim->fault({{"path", kTokenPath.toStdString()},
                {"times", 1},
                {"body", R"({"success": true, "token": {"access_token": "AT-X", "info": {"roleCode": "SIGNER",
                            "processId": "case-qes-1", "actionCode": "SIGN"}}})"}});
    launchWith("LC-QES-1");
    SigningPage page;
    rig().show(&page, QSize(1200, 800));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.errorBody()->isVisible(); }, 20000));
    rig().wait(300);
    EXPECT_EQ(SignerBean::instance().errorCode, "TOKEN.ACTOR.EMPTY");
    EXPECT_EQ(LocaleService::instance().currentLanguage(), LanguageTypes::italiano);
    EXPECT_TRUE(SigningBodyError::errorLine().endsWith(QString::fromUtf8("L'accesso non indica l'utente.")))
        << SigningBodyError::errorLine().toStdString();
    // The warning's tooltip tells the error line.
    rig().rest(page.errorBody()->warningIcon(), 1200);
    rig().shot("01-failure-page");
}

// A case whose documents go past the memory budget while the disk of the program's temporary files is
// full: the load ends, and the failure page tells that the disk is full, with its code.
TEST_F(SignerScreensTest, FailurePageOfAFullDiskSaysTheDiskIsFull) {
    shared::StoreService::instance().init();
    VelmoraDocument::setMemoryBudgetForTests(0);
    platform::setFileSystemLimitsForTests({.spaceLeft = 0});
    struct Reset {
        ~Reset() {
            platform::setFileSystemLimitsForTests({});
            VelmoraDocument::setMemoryBudgetForTests(-1);
        }
    } reset;
    launchWith("LC-QES-1");
    SigningPage page;
    rig().show(&page, QSize(1200, 800));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.errorBody()->isVisible(); }, 20000));
    rig().wait(300);
    EXPECT_EQ(SignerBean::instance().errorCode, "A.DOCUMENT.DISK");
    // The system's own reason, in the system's language.
    EXPECT_TRUE(SignerBean::instance().errorSubCode.endsWith(qt_error_string(ENOSPC)))
        << SignerBean::instance().errorSubCode.toStdString();
    EXPECT_TRUE(SigningBodyError::errorLine().contains(QString::fromUtf8("il disco è pieno")))
        << SigningBodyError::errorLine().toStdString();
    // The warning's tooltip tells the error line.
    rig().parkPointer();
    rig().rest(page.errorBody()->warningIcon(), 2000);
    rig().shot("01-failure-page");
}

// Qt's own folder dialog in Italian: its buttons too, not only the title.
TEST_F(SignerScreensTest, QtFolderDialogSpeaksTheChosenLanguage) {
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_it.qm"))
        GTEST_SKIP() << "Qt's translations are missing (qt6-translations-l10n, installed by scripts/setup)";
    test::runTask(LocaleService::instance().change(LanguageTypes::italiano));
    QWidget host;
    rig().show(&host, QSize(1200, 800));
    QtFileDialogs dialogs;
    std::optional<QString> chosen;
    bool ended = false;
    launch(chooseInto(&dialogs, &chosen, &ended), Logger("SignerScreensTest"));
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            dialog = host.findChild<QFileDialog*>();
            return dialog && dialog->isVisible();
        },
        5000));
    rig().wait(500);
    // It opens in the Documents folder.
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir(StoreService::documentsFolder()).absolutePath());
    QStringList buttons;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->isVisible()) buttons << b->text();
    EXPECT_TRUE(buttons.contains("Annulla")) << buttons.join('|').toStdString();
    rig().shot("01-folder-dialog", dialog->window() == dialog ? dialog : nullptr);
    rig().shot("01-folder-dialog-window", &host);
    rig().press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000));
    EXPECT_FALSE(chosen.has_value());
}

// The wizard button's word lies on its label shape, pointing down or up, in the brand's language and with
// a longer word: no light pixel of the word falls beside the green shape (on a dark ground here, so that
// any spill shows).
TEST_F(SignerScreensTest, WizardLabelKeepsItsWordOnTheShape) {
    test::runTask(LocaleService::instance().change(LanguageTypes::italiano));
    SignerBean& signer = SignerBean::instance();
    signer.processConf.fieldDrive = true;
    signer.processConf.driveDirection = QStringLiteral("NEXT");
    test::FakePdfViewerController viewer;
    viewer.load();
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette grey = host.palette();
    grey.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
    host.setPalette(grey);
    auto* down = new PdfViewerButtomThumb(
        viewer, 20, 270, [] {}, &host);
    auto* up = new PdfViewerButtomThumb(
        viewer, 20, 90, [] {}, &host);
    up->move(120, 20);
    rig().show(&host, QSize(240, 140));
    const auto check = [&](const QString& word, const QString& shot) {
        LocaleService::setTextsForTests({{QStringLiteral("v3.command.wizard.sign.btm"), word}});
        down->update();
        up->update();
        rig().wait(200);
        const QImage screen = rig().grab(&host);
        screen.save(rig().outputDir() + "/" + shot + ".png");
        for (QWidget* button : {static_cast<QWidget*>(down), static_cast<QWidget*>(up)}) {
            const QRect box = button->geometry();
            // Each row's green extent; a white pixel of the word must lie between its row's green ends.
            int white = 0, outside = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                int left = box.right(), right = box.left();
                for (int x = box.left(); x <= box.right(); ++x) {
                    const QColor c = screen.pixelColor(x, y);
                    if (c.green() > 110 && c.red() < 90 && c.blue() < 110) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
                for (int x = box.left(); x <= box.right(); ++x) {
                    const QColor c = screen.pixelColor(x, y);
                    if (std::min({c.red(), c.green(), c.blue()}) < 170) continue;
                    ++white;
                    if (x < left || x > right) ++outside;
                }
            }
            EXPECT_GT(white, 20) << word.toStdString() << ": the word is not drawn";
            EXPECT_EQ(outside, 0) << word.toStdString() << ": white pixels beside the shape";
        }
    };
    check(QStringLiteral("Firma"), "01-firma");
    check(QStringLiteral("Signature"), "02-longer-word");
    LocaleService::setTextsForTests({});
}
