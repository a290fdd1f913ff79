// The workspace as a person meets it with files that are not plain PDFs and with runs and saves that fail,
// in process, against the simulator, on the desktop rig (a real X pointer and keys): the envelope levels of a
// .p7m drawn on its page with a level extracted through the window; a PDF that cannot be opened shown as its
// coded failure and taking no field; a run whose signing service stops answering tells the cause; a run whose
// second document is refused keeps the first signed, says so and saves it from the toolbar; a save into
// a folder that cannot be written tells the person and keeps everything to save; an undo after an earlier
// save puts back what it can and names the rest; a preset image at the editor's limit is saved and read
// back at the next login, and a save the service could not give back is refused. A screenshot per step
// under build/test-output/<suite>.<test>/.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <cmath>

#include "clients/signing_service/standalone/tarvos_repository.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/localization/errors.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger_manager.h"
#include "core/pdf/pdf_viewer_factory.h"
#include "core/settings/environment_properties.h"
#include "core/settings/settings_limits.h"
#include "core/storage/signed_files.h"
#include "core/utils/platform_information.h"
#include "model/signer/standalone/signer.h"
#include "model/signer/standalone/signer_settings.h"
#include "model/store/shared/store_service.h"
#include "shell/app.h"
#include "shell/desktop/workspace_desktop_support.h"
#include "shell/leave_dialog.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/documents/upload_service.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/menus/dash_menu.h"
#include "standalone/menus/top_menu.h"
#include "standalone/workspace_controller/omni_bloc.h"
#include "standalone_screens/login/auth_form.h"
#include "support/desktop_rig.h"
#include "support/fake_file_dialogs.h"
#include "support/image_ink.h"
#include "support/preset_images.h"
#include "support/service_reset.h"
#include "support/simulator_process.h"
#include "support/standalone_start.h"
#include "support/test_env.h"
#include "viewkit/pdf_viewer/pdf_viewer.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/custom_tooltip.h"
#include "viewkit/widgets/my_snack_bar.h"
#include "viewkit/window/page_navigator.h"
#include "viewkit/window/qt_file_dialogs.h"
#include "workspace_model/state/omni_onboarding.h"
#include "workspace_screens/confirmation/omni_authentication.h"
#include "workspace_screens/dialogs/workspace_dialogs.h"
#include "workspace_screens/fields/field_tosign_settings.h"
#include "workspace_screens/fields/signing_field.h"
#include "workspace_screens/page/omni_body.h"
#include "workspace_screens/page/omni_header.h"
#include "workspace_screens/page/omni_page.h"
#include "workspace_screens/page/tabs_component.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

const QString kUser = QStringLiteral("mario.rossi");
const QString kPassword = QStringLiteral("Rossi.Test.2026");
const QString kOutput = QStringLiteral("workspace_documents");

class WorkspaceDocumentsTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        sim = std::make_unique<test::SimulatorProcess>(kOutput);
        test::pointProgramAt(sim->base(), assets.path());
        // The guided tour would start over the workspace and take the pointer: this user has hidden it.
        test::startStandaloneProgram(false);
        // The workspace's dialogs and the preset editor, as the program installs them.
        installWorkspaceDialogs();
        PdfViewerFactory::install(std::make_shared<PdfViewerWidgetFactory>());
        WorkspaceSeams::setFieldControlFactory(&fieldControls);
    }
    void TearDown() override {
        app.reset();
        QCoreApplication::processEvents();
        WorkspaceSeams::setFieldControlFactory(nullptr);
        PdfViewerFactory::install(nullptr);
        qunsetenv("VELMORA_ASSETS_DIR");
        sim.reset();
        ServicesTest::TearDown();
    }

    // A fixture copied into the files folder under `name`.
    QString copyFixture(const QString& fixture, const QString& name) {
        const QString path = files.filePath(name);
        QFile::copy(test::fixturePath(fixture), path);
        QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }
    void shoot(const QString& name) { rig.shot(name); }
    void login() {
        app = std::make_unique<App>();
        rig.show(app.get(), QSize(1280, 860));
        ASSERT_NO_FATAL_FAILURE(signIn());
        ASSERT_TRUE(QTest::qWaitFor([&] { return DocumentsStack::instance().numDoc() == 1; }, 5000));
    }
    // Types the user and the password on the login page and waits for the workspace.
    void signIn() {
        PageNavigator* navigator = app->view()->navigator();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return navigator->currentRouteName() == QLatin1String("AuthPage"); }, 5000));
        auto* form = navigator->currentPage()->findChild<AuthForm*>();
        ASSERT_TRUE(form);
        // What the fields remember from an earlier login in this process is replaced.
        rig.click(form->useridField());
        rig.press(Qt::Key_End);
        for (int i = 0; i < 40; ++i) rig.press(Qt::Key_Backspace);
        rig.type(kUser);
        rig.press(Qt::Key_Tab);
        rig.type(kPassword);
        rig.press(Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return navigator->currentRouteName() == QLatin1String("OmniPage"); },
                             15000)) {
            shoot(QStringLiteral("login-refused"));
            FAIL() << "the login did not reach the workspace";
        }
        page = navigator->currentPage()->findChild<OmniPage*>();
        if (!page) page = qobject_cast<OmniPage*>(navigator->currentPage());
        ASSERT_TRUE(page);
    }
    void editPreset(const QString& key) { ASSERT_NO_FATAL_FAILURE(test::editPresetInEditor(rig, page, key)); }
    void chooseFromMenu(const QString& key) {
        ASSERT_NO_FATAL_FAILURE(test::chooseFromWorkspaceMenu(rig, app.get(), page, key));
    }
    // Waits until the controller has finished opening, selecting and rendering.
    void settled() { ASSERT_NO_FATAL_FAILURE(test::waitWorkspaceSettled(*page, 600)); }
    // Logged in, a contract open and one field added from the toolbar, the page settled: that field.
    void addFieldToContract(FieldsService::Handle* field) {
        ASSERT_NO_FATAL_FAILURE(login());
        ASSERT_NO_FATAL_FAILURE(open(
            {copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"), QStringLiteral("contract.pdf"))}));
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return FieldsService::instance().numSigningFieldsPades() == 1; }, 5000));
        ASSERT_NO_FATAL_FAILURE(settled());
        *field = FieldsService::instance().getPdfFieldByDoc(DocumentsStack::instance().selectedKey).first();
    }
    template <class W = QWidget>
    W* visible(const QString& name) const {
        for (W* widget : page->findChildren<W*>(name))
            if (widget->isVisible()) return widget;
        return nullptr;
    }
    template <class W = QWidget>
    QList<W*> allVisible(const QString& name) const {
        QList<W*> shown;
        for (W* widget : page->findChildren<W*>(name))
            if (widget->isVisible()) shown << widget;
        return shown;
    }
    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        rig.click(widget);
    }
    // Waits for a visible, enabled toolbar entry and presses it.
    void press(const QString& step) {
        const QString name = OmniOnboarding::focusName(step);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return visible<TopEntryButton>(name) && visible<TopEntryButton>(name)->entry().enabled; },
            10000))
            << step.toStdString();
        click(visible<TopEntryButton>(name));
    }
    // Opens the files through the toolbar's upload entry and the file dialog and waits for them.
    void open(const QStringList& paths) {
        const int before = DocumentsStack::instance().numActiveDoc() - 1;
        dialogs.answerFiles(paths);
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.upload")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const DocumentsStack& stack = DocumentsStack::instance();
                return stack.numActiveDoc() - 1 == before + paths.size() && stack.numToRenderDoc() <= 0;
            },
            20000));
        ASSERT_NO_FATAL_FAILURE(settled());
    }
    QLineEdit* codeField() const {
        return page->authentication()->findChild<QLineEdit*>(QStringLiteral("codeField"));
    }
    // Adds a PDF signature field to the selected document and confirms the run with the code sent.
    void signWithCode() {
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return FieldsService::instance().numSigningFieldsPades() == 1; }, 5000));
        ASSERT_NO_FATAL_FAILURE(settled());
        ASSERT_NO_FATAL_FAILURE(typeTheCodeSent());
        ASSERT_NO_FATAL_FAILURE(
            click(page->authentication()->findChild<QPushButton*>(QStringLiteral("confirm"))));
    }
    // Opens the confirmation from the toolbar and types the code the simulator sent into its field.
    void typeTheCodeSent() {
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.complete")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return page->authentication()->shownStage() == AuthPanelStage::authentication; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return codeField() && codeField()->isVisible(); }, 5000));
        QString code;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(code = sim->lastOtp(kUser)).isEmpty(); }, 10000));
        ASSERT_NO_FATAL_FAILURE(click(codeField()));
        rig.type(code);
    }

    test::DesktopRig& rig = test::DesktopRig::instance();
    std::unique_ptr<test::SimulatorProcess> sim;
    test::TempHome home;
    QTemporaryDir assets;
    QTemporaryDir files;
    QTemporaryDir saved;
    test::FakeFileDialogs dialogs;
    SigningFieldFactory fieldControls;
    std::unique_ptr<App> app;
    OmniPage* page = nullptr;
};

// The level boxes of a selected envelope document, outermost first.
QList<SigningField*> levelBoxes(OmniPage* page) {
    QList<SigningField*> boxes;
    for (SigningField* field : page->findChildren<SigningField*>())
        if (field->isVisible() && field->fieldState().type == MySignState::cmd) boxes << field;
    // The outer box is the larger.
    std::sort(boxes.begin(), boxes.end(),
              [](SigningField* a, SigningField* b) { return a->width() > b->width(); });
    return boxes;
}

// Each envelope level stands on the envelope's page as a nested box with its label; the innermost
// content has its label only. Extracting the second level of three saves the once-signed envelope.
TEST_F(WorkspaceDocumentsTest, EnvelopeLevelsAreDrawnOnTheirPageAndALevelIsExtracted) {
    ASSERT_NO_FATAL_FAILURE(login());
    // A PDF read on its second page first: the envelope's one page is its own page 1 all the same.
    const QString pdf =
        copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"), QStringLiteral("a-contract.pdf"));
    ASSERT_NO_FATAL_FAILURE(open({pdf}));
    const DocumentsStack& stack = DocumentsStack::instance();
    // The wheel turned over the page until the second page is the current one.
    rig.moveTo(visible<OmniBody>(QStringLiteral("omniBody")));
    for (int turn = 0; turn < 40 && MultidocService::instance().currentPage != 2; ++turn) {
        rig.wheel(-2);
        rig.wait(50);
    }
    ASSERT_EQ(MultidocService::instance().currentPage, 2);
    const QString note = copyFixture(QStringLiteral("p7m/note.txt.p7m"), QStringLiteral("note.txt.p7m"));
    ASSERT_NO_FATAL_FAILURE(open({note}));
    ASSERT_EQ(stack.selectedIndex, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return levelBoxes(page).size() == 2; }, 10000))
        << levelBoxes(page).size();
    ASSERT_EQ(stack.get(2)->levels, 1);
    // The envelope's frame: its label "P7M", verify and extract; the content's label "TXT" inside it.
    QList<QLabel*> labels = allVisible<QLabel>(QStringLiteral("levelLabel"));
    QStringList texts;
    for (QLabel* label : labels) texts << label->text();
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("P7M"), QStringLiteral("TXT")}));
    EXPECT_EQ(allVisible(QStringLiteral("levelExtract")).size(), 1);
    shoot(QStringLiteral("01-note-levels"));

    const QString nested =
        copyFixture(QStringLiteral("p7m/nested.pdf.p7m.p7m.p7m"), QStringLiteral("nested.pdf.p7m.p7m.p7m"));
    ASSERT_NO_FATAL_FAILURE(open({nested}));
    ASSERT_EQ(stack.selectedIndex, 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return levelBoxes(page).size() == 4; }, 10000))
        << levelBoxes(page).size();
    const QList<SigningField*> boxes = levelBoxes(page);
    // Each inner box lies inside the one around it.
    for (int i = 1; i < 3; ++i)
        EXPECT_TRUE(boxes[i - 1]->geometry().contains(boxes[i]->geometry()))
            << i << " " << boxes[i]->geometry().x() << "," << boxes[i]->geometry().y();
    const QList<QPushButton*> extracts = allVisible<QPushButton>(QStringLiteral("levelExtract"));
    ASSERT_EQ(extracts.size(), 3);
    shoot(QStringLiteral("02-nested-levels"));

    // The second box's extract button: its content is the envelope signed once, "nested.pdf.p7m".
    QPushButton* second = nullptr;
    for (QPushButton* button : extracts)
        if (button->parentWidget() && button->toolTip().contains(QStringLiteral("nested.pdf.p7m<")))
            second = button;
    if (!second) {
        // The buttons stand in order of their boxes, left to right above each frame.
        QList<QPushButton*> ordered = extracts;
        std::sort(ordered.begin(), ordered.end(),
                  [](QPushButton* a, QPushButton* b) { return a->geometry().y() < b->geometry().y(); });
        second = ordered[1];
    }
    const QString target = saved.filePath(QStringLiteral("extracted.pdf.p7m"));
    dialogs.answer(target);
    ASSERT_NO_FATAL_FAILURE(click(second));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(target); }, 10000));
    ASSERT_FALSE(dialogs.calls.empty());
    EXPECT_EQ(dialogs.calls.back().kind, QStringLiteral("saveFile"));
    EXPECT_EQ(dialogs.calls.back().suggestedName, QStringLiteral("nested.pdf.p7m"));
    // What was saved is an envelope that holds the PDF.
    const QByteArray extracted = test::readFile(target);
    const QByteArray inner = test::readFile(test::fixturePath(QStringLiteral("p7m/doc.pdf")));
    EXPECT_TRUE(extracted.contains(inner.left(200))) << extracted.size();
    EXPECT_NE(extracted, inner);
    shoot(QStringLiteral("03-extracted"));
}

// A PDF that needs a password and one that is damaged are shown as their coded failure where the page
// would be; the toolbar offers no PDF signature field for them and none can be added.
TEST_F(WorkspaceDocumentsTest, UnreadablePdfsShowTheirFailureAndTakeNoField) {
    ASSERT_NO_FATAL_FAILURE(login());
    struct Case {
        const char* fixture;
        const char* name;
        const char* code;
    };
    const Case cases[] = {
        {"pdf/encrypted-user-password-aes128.pdf", "locked.pdf", "PDF.PASSWORD"},
        {"pdf/truncated.pdf", "truncated.pdf", "PDF.READ"},
        {"pdf/not-a-pdf-png-renamed.pdf", "picture.pdf", "PDF.READ"},
    };
    const DocumentsStack& stack = DocumentsStack::instance();
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        ASSERT_NO_FATAL_FAILURE(open({copyFixture(QString::fromLatin1(c.fixture), name)}));
        ASSERT_EQ(stack.get(stack.selectedIndex)->name, name);
        auto* failure = visible<DocumentFailure>(QStringLiteral("documentFailure"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return (failure = visible<DocumentFailure>(QStringLiteral("documentFailure"))) != nullptr;
            },
            5000))
            << c.name;
        EXPECT_EQ(failure->code(), QString::fromLatin1(c.code)) << c.name;
        auto* code = failure->findChild<QLabel*>(QStringLiteral("failureCode"));
        auto* text = failure->findChild<QLabel*>(QStringLiteral("failureText"));
        ASSERT_TRUE(code && text);
        EXPECT_TRUE(code->isVisible());
        EXPECT_EQ(code->text(), QString::fromLatin1(c.code));
        EXPECT_FALSE(text->text().isEmpty()) << c.name;
        // The page's place: the failure fills the document area.
        EXPECT_EQ(failure->size(), visible<OmniBody>(QStringLiteral("omniBody"))->size());
        shoot(QStringLiteral("10-unreadable-") + name);

        const QString addField = OmniOnboarding::focusName(QStringLiteral("onboard.omni.top.addfield"));
        ASSERT_TRUE(visible<TopEntryButton>(addField));
        EXPECT_FALSE(visible<TopEntryButton>(addField)->entry().enabled) << c.name;
        click(visible<TopEntryButton>(addField));
        // Even sent straight to the controller, the request adds nothing.
        page->bloc()->add<OnFieldAddEvent>(stack.selectedKey, MySignType::pades);
        ASSERT_NO_FATAL_FAILURE(settled());
        EXPECT_EQ(FieldsService::instance().numSigningFields(), 0) << c.name;
    }
    // A readable PDF opened next is shown as its pages, and takes a field.
    ASSERT_NO_FATAL_FAILURE(
        open({copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"), QStringLiteral("readable.pdf"))}));
    EXPECT_FALSE(visible<DocumentFailure>(QStringLiteral("documentFailure")));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FieldsService::instance().numSigningFields() == 1; }, 5000));
}

// The signing service stops answering while a document is signed: the panel names the run's code and,
// below it, the code and text of the cause.
TEST_F(WorkspaceDocumentsTest, AFailedRunTellsItsCause) {
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_NO_FATAL_FAILURE(
        open({copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"), QStringLiteral("contract.pdf"))}));
    sim->fault({{"path", "/v1/sign/signature/signCADES"}, {"drop", true}});
    ASSERT_NO_FATAL_FAILURE(signWithCode());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->authentication()->shownStage() == AuthPanelStage::failed; }, 60000));
    auto* failure = page->authentication()->findChild<QLabel*>(QStringLiteral("failure"));
    ASSERT_TRUE(failure);
    ASSERT_TRUE(failure->isVisible());
    EXPECT_TRUE(failure->text().contains(QStringLiteral("[C.PADES.SIGN]"))) << failure->text().toStdString();
    EXPECT_TRUE(failure->text().contains(QStringLiteral("C002-NO.RESPONSE")))
        << failure->text().toStdString();
    // The message is the cause's: the call to the signing service failed.
    EXPECT_TRUE(failure->text().startsWith(MessageErrors::signing(QStringLiteral("C002"))))
        << failure->text().toStdString();
    EXPECT_FALSE(shared::StoreService::instance().pendingSave);
    shoot(QStringLiteral("20-run-failed"));
}

// Two PDFs, the window closed while the offer's signature is on its way: the run stops, and the window asks
// about the contract it signed. "Stay" leaves the card saying the run was stopped, the contract signed and
// kept and not saved yet; never a failure of no known cause.
TEST_F(WorkspaceDocumentsTest, AWindowClosedDuringARunSaysWhatTheRunDid) {
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_NO_FATAL_FAILURE(
        open({copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"), QStringLiteral("a-contract.pdf")),
              copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"), QStringLiteral("b-offer.pdf"))}));
    const DocumentsStack& stack = DocumentsStack::instance();
    const auto contract = stack.get(1);
    const auto offer = stack.get(2);
    ASSERT_TRUE(contract && offer);
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FieldsService::instance().numSigningFieldsPades() == 1; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    QWidget* offerPage = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (offerPage = visible(QStringLiteral("firstPage:") + offer->key)) != nullptr; }, 10000));
    ASSERT_NO_FATAL_FAILURE(click(offerPage));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stack.selectedKey == offer->key; }, 10000));
    ASSERT_NO_FATAL_FAILURE(settled());
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FieldsService::instance().numSigningFieldsPades() == 2; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());

    // The second signature takes a while: the window is closed meanwhile.
    sim->fault({{"path", "/v1/sign/signature/signCADES"}, {"delayMs", 4000}, {"after", 1}, {"times", 1}});
    ASSERT_NO_FATAL_FAILURE(typeTheCodeSent());
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return contract->signed_; }, 30000));
    rig.closeLikeTheWindowManager(app.get());
    LeaveDialog* leave = app->view()->leaveDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return leave->isVisible() && leave->shown() == LeaveStatus::askClose; },
                                30000));
    EXPECT_TRUE(app->isVisible());
    rig.parkPointer();
    shoot(QStringLiteral("50-closed-during-the-run-asks"));
    rig.click(leave->findChild<QPushButton*>(QStringLiteral("LeaveStay")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !leave->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->authentication()->shownStage() == AuthPanelStage::failed; }, 10000));
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.parkPointer();
    shoot(QStringLiteral("60-stayed-the-card-says-what-the-run-did"));
    auto* failure = page->authentication()->findChild<QLabel*>(QStringLiteral("failure"));
    ASSERT_TRUE(failure && failure->isVisible());
    const QString told = failure->text();
    const QString stopped = QString::fromLatin1(MultidocService::kStoppedCode);
    EXPECT_TRUE(told.startsWith(MessageErrors::signing(stopped) + QStringLiteral(" [") + stopped + "]"))
        << told.toStdString();
    EXPECT_TRUE(told.contains(LocaleService::translateParams(QStringLiteral("code.error.sign.stopped.kept"),
                                                             {QStringLiteral("a-contract.pdf")})))
        << told.toStdString();
    EXPECT_FALSE(told.contains(LocaleService::translate(QStringLiteral("code.error.sign.generic"))))
        << told.toStdString();
    EXPECT_TRUE(contract->signed_ && contract->toSave);
    EXPECT_FALSE(offer->signed_);
    EXPECT_TRUE(shared::StoreService::instance().pendingSave);
}

// Two PDFs, the service refuses the second signature: the card tells the failure with its code and names the
// contract signed before it, kept and waiting to be saved. Cancelled, the card goes; the toolbar's save
// writes the contract with its one valid signature; the offer keeps its field for a new run.
TEST_F(WorkspaceDocumentsTest, APartlyFailedRunKeepsTheSignedContractAndSavesIt) {
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_NO_FATAL_FAILURE(
        open({copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"), QStringLiteral("a-contract.pdf")),
              copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"), QStringLiteral("b-offer.pdf"))}));
    const DocumentsStack& stack = DocumentsStack::instance();
    const auto contract = stack.get(1);
    const auto offer = stack.get(2);
    ASSERT_TRUE(contract && offer);
    ASSERT_EQ(stack.selectedKey, contract->key);
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FieldsService::instance().numSigningFieldsPades() == 1; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    // The offer chosen in the documents list, then its field.
    QWidget* offerPage = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (offerPage = visible(QStringLiteral("firstPage:") + offer->key)) != nullptr; }, 10000));
    ASSERT_NO_FATAL_FAILURE(click(offerPage));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stack.selectedKey == offer->key; }, 10000));
    ASSERT_NO_FATAL_FAILURE(settled());
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FieldsService::instance().numSigningFieldsPades() == 2; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());

    // The first signature passes, the second is refused: the device is blocked.
    sim->fault({{"path", "/v1/sign/signature/signCADES"}, {"errorCode", "027"}, {"after", 1}});
    ASSERT_NO_FATAL_FAILURE(typeTheCodeSent());
    rig.press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->authentication()->shownStage() == AuthPanelStage::failed; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return contract->signed_ && contract->rendered; }, 20000));
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.parkPointer();
    shoot(QStringLiteral("40-partly-failed-run"));
    auto* failure = page->authentication()->findChild<QLabel*>(QStringLiteral("failure"));
    ASSERT_TRUE(failure && failure->isVisible());
    const QString told = failure->text();
    EXPECT_TRUE(told.startsWith(MessageErrors::signing(QStringLiteral("027")) + QStringLiteral(" [027]")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(LocaleService::translateParams(QStringLiteral("code.error.sign.kept"),
                                                             {QStringLiteral("a-contract.pdf")})))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("b-offer.pdf"))) << told.toStdString();
    // The whole text is inside the card.
    EXPECT_TRUE(page->authentication()->card()->rect().contains(
        failure->geometry().translated(failure->parentWidget()->pos())))
        << failure->geometry().height();
    EXPECT_TRUE(shared::StoreService::instance().pendingSave);
    EXPECT_TRUE(offer->toSave == false && !offer->signed_);

    // Cancelled: the contract waits to be saved, save and undo are offered, the offer keeps its field.
    ASSERT_NO_FATAL_FAILURE(click(page->authentication()->findChild<QPushButton*>(QStringLiteral("cancel"))));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->authentication()->shownStage() == AuthPanelStage::none; }, 10000));
    ASSERT_NO_FATAL_FAILURE(settled());
    for (const char* step : {"onboard.omni.top.save", "onboard.omni.top.undo"}) {
        auto* entry = visible<TopEntryButton>(OmniOnboarding::focusName(QString::fromLatin1(step)));
        ASSERT_TRUE(entry) << step;
        EXPECT_TRUE(entry->entry().enabled) << step;
    }
    EXPECT_TRUE(FieldsService::instance().getPdfFieldByDoc(contract->key).isEmpty());
    EXPECT_EQ(FieldsService::instance().getPdfFieldByDoc(offer->key).size(), 1);
    rig.parkPointer();
    shoot(QStringLiteral("41-card-cancelled-contract-waits"));

    const QString target = saved.filePath(QStringLiteral("a-contract-signed.pdf"));
    dialogs.answer(target);
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.save")));
    ASSERT_TRUE(QTest::qWaitFor([] { return !shared::StoreService::instance().pendingSave; }, 10000));
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.parkPointer();
    shoot(QStringLiteral("42-contract-saved"));
    ASSERT_NO_FATAL_FAILURE(test::expectOneValidSignature(rig, target));
}

// Saving into a folder that cannot be written tells the person with a coded message; the signed copy
// still waits, save and undo stay offered, and a second save elsewhere writes it.
TEST_F(WorkspaceDocumentsTest, AFailedSaveTellsThePersonAndLosesNothing) {
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_NO_FATAL_FAILURE(
        open({copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"), QStringLiteral("contract.pdf"))}));
    dialogs.answer(std::nullopt);  // the save that follows the run is cancelled: the copy waits
    ASSERT_NO_FATAL_FAILURE(signWithCode());
    ASSERT_NO_FATAL_FAILURE(test::waitRunEnded(*page));
    if (page->authentication()->shownStage() == AuthPanelStage::completed) {
        ASSERT_NO_FATAL_FAILURE(
            click(page->authentication()->findChild<QPushButton*>(QStringLiteral("close"))));
    }
    ASSERT_NO_FATAL_FAILURE(settled());
    const auto document = DocumentsStack::instance().get(1);
    ASSERT_TRUE(document && document->existTemporary());
    const QByteArray signedBytes = *document->bytes;

    // A folder that cannot be written: its name is taken by a file (which fails as a read-only folder
    // does, also for a user whom permissions do not stop).
    const QString blocker = saved.filePath(QStringLiteral("not-a-folder"));
    test::writeFile(blocker, "x");
    dialogs.answer(blocker + QStringLiteral("/contract-signed.pdf"));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.save")));
    MySnackBar* bar = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (bar = MySnackBar::current(page)) != nullptr; }, 10000));
    EXPECT_TRUE(bar->options().text.contains(QStringLiteral("[STORD.ERR]")))
        << bar->options().text.toStdString();
    EXPECT_TRUE(
        bar->options().text.startsWith(LocaleService::translate(QStringLiteral("code.error.store.failed"))))
        << bar->options().text.toStdString();
    shoot(QStringLiteral("30-save-failed"));

    // Nothing was lost: the signed copy waits, and save and undo are offered.
    ASSERT_NO_FATAL_FAILURE(settled());
    EXPECT_TRUE(shared::StoreService::instance().pendingSave);
    EXPECT_TRUE(document->existTemporary());
    EXPECT_TRUE(QFile::exists(document->temporaryPath));
    EXPECT_EQ(*document->bytes, signedBytes);
    for (const char* step : {"onboard.omni.top.save", "onboard.omni.top.undo"}) {
        auto* entry = visible<TopEntryButton>(OmniOnboarding::focusName(QString::fromLatin1(step)));
        ASSERT_TRUE(entry) << step;
        EXPECT_TRUE(entry->entry().enabled) << step;
    }

    // Saved where it can be written, the file is the signed copy.
    const QString target = saved.filePath(QStringLiteral("contract-signed.pdf"));
    dialogs.answer(target);
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.save")));
    ASSERT_TRUE(QTest::qWaitFor([] { return !shared::StoreService::instance().pendingSave; }, 10000));
    EXPECT_EQ(test::readFile(target), signedBytes);
}

// Save pressed again while the first save still writes the signed copy starts no second save: no other
// dialog opens, the person is told that a save is under way, and one file is written.
TEST_F(WorkspaceDocumentsTest, ASavePressedDuringASaveWritesOneFile) {
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_NO_FATAL_FAILURE(
        open({copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"), QStringLiteral("contract.pdf"))}));
    dialogs.answer(std::nullopt);  // the save that follows the run is cancelled: the copy waits
    ASSERT_NO_FATAL_FAILURE(signWithCode());
    ASSERT_NO_FATAL_FAILURE(test::waitRunEnded(*page));
    if (page->authentication()->shownStage() == AuthPanelStage::completed) {
        ASSERT_NO_FATAL_FAILURE(
            click(page->authentication()->findChild<QPushButton*>(QStringLiteral("close"))));
    }
    ASSERT_NO_FATAL_FAILURE(settled());
    const auto document = DocumentsStack::instance().get(1);
    ASSERT_TRUE(document && document->bytes);
    const QByteArray signedBytes = *document->bytes;

    // The save's write stops at its first step, on the pool, until the test lets it go on.
    std::atomic<bool> writing = false;
    QSemaphore goOn;
    signed_files::setWriteStepHookForTests([&](signed_files::WriteStep) {
        if (writing.exchange(true)) return;
        goOn.tryAcquire(1, 60000);
    });
    const auto unhook = qScopeGuard([&] {
        goOn.release();
        signed_files::setWriteStepHookForTests(nullptr);
    });
    const QString target = saved.filePath(QStringLiteral("contract-signed.pdf"));
    dialogs.answer(target);
    dialogs.answer(saved.filePath(QStringLiteral("second-copy.pdf")));
    const size_t dialogsBefore = dialogs.calls.size();
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.save")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return writing.load(); }, 10000));
    EXPECT_EQ(dialogs.calls.size(), dialogsBefore + 1);

    // Pressed again while the document still waits to be saved: told, nothing started.
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.save")));
    MySnackBar* bar = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (bar = MySnackBar::current(page)) != nullptr; }, 10000));
    EXPECT_EQ(bar->options().text, LocaleService::translate(QStringLiteral("modal.file.save.under.way")));
    shoot(QStringLiteral("40-save-under-way"));
    EXPECT_EQ(dialogs.calls.size(), dialogsBefore + 1);
    EXPECT_TRUE(shared::StoreService::instance().saving());

    goOn.release();
    ASSERT_TRUE(QTest::qWaitFor([] { return !shared::StoreService::instance().saving(); }, 20000));
    EXPECT_FALSE(shared::StoreService::instance().pendingSave);
    EXPECT_EQ(dialogs.calls.size(), dialogsBefore + 1);
    EXPECT_EQ(QDir(saved.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"contract-signed.pdf"});
    EXPECT_EQ(test::readFile(target), signedBytes);
}

// Undo after an earlier document was signed and saved: the document signed since is put back, the saved
// one keeps its signature, the bar names it and says why, and undo and save are no longer offered.
TEST_F(WorkspaceDocumentsTest, UndoAfterAnEarlierSavePutsBackWhatItCanAndNamesTheRest) {
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_NO_FATAL_FAILURE(
        open({copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"), QStringLiteral("a-contract.pdf"))}));
    const QString savedA = saved.filePath(QStringLiteral("a-contract-signed.pdf"));
    dialogs.answer(savedA);  // the save that follows the run writes the signed contract
    ASSERT_NO_FATAL_FAILURE(signWithCode());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(savedA); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([] { return !shared::StoreService::instance().pendingSave; }, 10000));
    const auto closePanel = [&] {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const AuthPanelStage stage = page->authentication()->shownStage();
                return stage == AuthPanelStage::none || stage == AuthPanelStage::completed;
            },
            30000));
        if (page->authentication()->shownStage() == AuthPanelStage::completed) {
            ASSERT_NO_FATAL_FAILURE(
                click(page->authentication()->findChild<QPushButton*>(QStringLiteral("close"))));
        }
        ASSERT_NO_FATAL_FAILURE(settled());
    };
    ASSERT_NO_FATAL_FAILURE(closePanel());
    const auto a = DocumentsStack::instance().get(1);
    ASSERT_TRUE(a && a->signed_);
    const QByteArray signedA = *a->bytes;

    const QString pathB =
        copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"), QStringLiteral("b-offer.pdf"));
    ASSERT_NO_FATAL_FAILURE(open({pathB}));
    const auto b = DocumentsStack::instance().get(2);
    ASSERT_TRUE(b);
    const QByteArray unsignedB = *b->bytes;
    dialogs.answer(std::nullopt);  // this time the save dialog is cancelled: the signed offer waits
    ASSERT_NO_FATAL_FAILURE(signWithCode());
    ASSERT_NO_FATAL_FAILURE(test::waitRunEnded(*page));
    ASSERT_NO_FATAL_FAILURE(closePanel());
    ASSERT_TRUE(b->signed_ && b->existTemporary());
    shoot(QStringLiteral("35-offer-signed-contract-saved"));
    // The offer's bin is greyed while it waits to be saved, and says why; the saved contract's is greyed
    // too, as every signed document's in this list.
    const auto binOf = [&](const MultidocDocument& document) -> QToolButton* {
        QWidget* card = visible(QStringLiteral("card:") + document.key);
        return card ? card->findChild<QToolButton*>(QStringLiteral("removeDocument")) : nullptr;
    };
    QToolButton* greyed = binOf(*b);
    ASSERT_TRUE(greyed && binOf(*a));
    EXPECT_FALSE(greyed->property("active").toBool());
    EXPECT_FALSE(binOf(*a)->property("active").toBool());
    rig.rest(greyed, 800);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return CustomTooltip::of(greyed) && CustomTooltip::of(greyed)->isShown(); }, 3000));
    EXPECT_EQ(CustomTooltip::of(greyed)->message(),
              LocaleService::translate(QStringLiteral("cmd.omni.tab.documents.remove.dis")));
    shoot(QStringLiteral("35b-the-greyed-bin-says-why"));
    rig.parkPointer();

    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.undo")));
    ASSERT_NO_FATAL_FAILURE(settled());
    rig.parkPointer();
    shoot(QStringLiteral("36-undone-but-the-saved-contract"));
    MySnackBar* bar = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (bar = MySnackBar::current(page)) != nullptr; }, 10000));
    // The bar names the saved contract and why it keeps its signature.
    const QString text = bar->options().text;
    EXPECT_TRUE(text.contains(a->name)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[UNDO.SAVED]"))) << text.toStdString();
    EXPECT_FALSE(text.contains(b->name)) << text.toStdString();
    // The offer is unsigned again; the contract is as it was saved.
    EXPECT_FALSE(b->signed_);
    EXPECT_EQ(*b->bytes, unsignedB);
    EXPECT_FALSE(b->existTemporary());
    EXPECT_EQ(*a->bytes, signedA);
    EXPECT_EQ(test::readFile(savedA), signedA);
    EXPECT_FALSE(shared::StoreService::instance().pendingSave);
    // Nothing is left to undo or to save.
    for (const char* step : {"onboard.omni.top.save", "onboard.omni.top.undo"}) {
        auto* entry = visible<TopEntryButton>(OmniOnboarding::focusName(QString::fromLatin1(step)));
        ASSERT_TRUE(entry) << step;
        EXPECT_FALSE(entry->entry().enabled) << step;
    }
}

// A preset given an image at the editor's limit is saved with the settings, and the next login reads them
// back: the workspace opens with the image in the preset.
TEST_F(WorkspaceDocumentsTest, APresetImageAtTheLimitIsSavedAndTheNextLoginReadsIt) {
    ASSERT_NO_FATAL_FAILURE(login());
    const QString imagePath = files.filePath(QStringLiteral("signature.png"));
    const QByteArray image = test::pngOfExactly(UploadService::kMaxImageBytes);
    ASSERT_EQ(image.size(), UploadService::kMaxImageBytes);
    test::writeFile(imagePath, image);
    ASSERT_FALSE(QImage(imagePath).isNull());

    ASSERT_NO_FATAL_FAILURE(chooseFromMenu(QStringLiteral("preferences")));
    const QString key = Signer::instance().signatureSettings.first()->key;
    ASSERT_NO_FATAL_FAILURE(editPreset(key));
    QPushButton* upload = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (upload = visible<QPushButton>(QStringLiteral("PreferencesUpload"))); }, 5000));
    const auto editorIs = [&](omni::PreferencesState status) {
        return page->bloc()->state() && page->bloc()->state()->preferencesState == status;
    };
    dialogs.answer(imagePath);
    rig.click(upload);
    // The image taken, the previews composed with it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return Signer::instance().selected.changed && editorIs(omni::PreferencesState::changing) &&
                   Signer::instance().selected.workingCopy->preference->uploadedImage == image;
        },
        20000));
    rig.wait(300);
    rig.parkPointer();
    shoot(QStringLiteral("60-preset-with-a-1000000-byte-image"));
    sim->clearRequests();
    QPushButton* save = visible<QPushButton>(QStringLiteral("PreferencesSave"));
    ASSERT_TRUE(save);
    rig.click(save);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return editorIs(omni::PreferencesState::saving) || editorIs(omni::PreferencesState::failed); },
        30000));
    ASSERT_TRUE(editorIs(omni::PreferencesState::saving));
    EXPECT_EQ(Signer::instance().getSignatureSettingsByPrefKey(key)->preference->uploadedImage, image);
    bool written = false;
    for (const auto& r : sim->requests())
        written |= QString::fromStdString(r["path"].get<std::string>()).endsWith("/signature/setSigner");
    EXPECT_TRUE(written);
    rig.wait(300);
    shoot(QStringLiteral("61-saved"));
    ASSERT_NO_FATAL_FAILURE(click(visible<QToolButton>(QStringLiteral("PreferencesClose"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorIs(omni::PreferencesState::hidden); }, 5000));

    // Out and in again: the account's settings, the image with them, are read.
    ASSERT_NO_FATAL_FAILURE(chooseFromMenu(QStringLiteral("logout")));
    PageNavigator* navigator = app->view()->navigator();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return navigator->currentRouteName() == QLatin1String("AuthPage"); }, 10000));
    ASSERT_NO_FATAL_FAILURE(signIn());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto preset = Signer::instance().getSignatureSettingsByPrefKey(key);
            return preset && preset->preference->uploadedImage == image;
        },
        10000));
    rig.wait(300);
    shoot(QStringLiteral("62-logged-in-again"));
    ASSERT_NO_FATAL_FAILURE(chooseFromMenu(QStringLiteral("preferences")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible(QStringLiteral("PresetPreview-") + key); }, 5000));
    rig.wait(300);
    shoot(QStringLiteral("63-the-preset-keeps-its-image"));
    ASSERT_NO_FATAL_FAILURE(click(visible<QToolButton>(QStringLiteral("PreferencesClose"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorIs(omni::PreferencesState::hidden); }, 5000));

    // A service that offers more presets, each with an image at the limit (set up here as its settings
    // would bind): a save whose settings it could not give back at the next login is refused at once with
    // its code, nothing is sent, and the edit is kept.
    test::offerPresetsWithImagesAtTheLimit(SettingsLimits::kMaxFullImages + 1, 20);
    ASSERT_NO_FATAL_FAILURE(chooseFromMenu(QStringLiteral("preferences")));
    ASSERT_NO_FATAL_FAILURE(editPreset(key));
    QWidget* reason = nullptr;
    const bool editing =
        QTest::qWaitFor([&] { return (reason = visible(QStringLiteral("PreferencesReason"))); }, 20000);
    shoot(QStringLiteral("64-editing-with-more-presets"));
    ASSERT_TRUE(editing);
    rig.click(reason);
    ASSERT_TRUE(QTest::qWaitFor([] { return Signer::instance().selected.changed; }, 5000));
    sim->clearRequests();
    ASSERT_NO_FATAL_FAILURE(click(visible<QPushButton>(QStringLiteral("PreferencesSave"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editorIs(omni::PreferencesState::failed); }, 20000));
    MySnackBar* bar = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (bar = MySnackBar::current(app.get())) && bar->isVisible(); }, 5000));
    rig.parkPointer();
    rig.wait(300);
    shoot(QStringLiteral("64-a-save-past-the-limit-is-refused"));
    const QString text = bar->options().text;
    EXPECT_TRUE(text.contains(QStringLiteral("[SETTINGS.TOO.LARGE]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLocale(languageCode(LocaleService::instance().currentLanguage()))
                                  .toString(SettingsLimits::kMaxText)))
        << text.toStdString();
    for (const auto& r : sim->requests())
        EXPECT_FALSE(QString::fromStdString(r["path"].get<std::string>()).endsWith("/signature/setSigner"));
    EXPECT_TRUE(Signer::instance().selected.changed);
    EXPECT_TRUE(Signer::instance().selected.editing);
}

// A file handed over from outside (opened with the program) that is too large is told with its code, as
// the person sees it, and nothing is added.
TEST_F(WorkspaceDocumentsTest, AFileHandedOverThatCannotBeOpenedIsTold) {
    ASSERT_NO_FATAL_FAILURE(login());
    const QString big = files.filePath(QStringLiteral("big.pdf"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(PickedFile::kMaxBytes + 1));  // sparse: no disk used
    }
    openAsPath = big;
    MySnackBar* bar = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (bar = MySnackBar::current(page)) != nullptr; }, 10000));
    const QString text = bar->options().text;
    EXPECT_TRUE(text.startsWith(LocaleService::translate(QStringLiteral("modal.file.open.refused"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[FILE.TOO.LARGE]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("big.pdf"))) << text.toStdString();
    shoot(QStringLiteral("40-handed-over-too-large"));
    EXPECT_EQ(DocumentsStack::instance().numDoc(), 1);
    EXPECT_TRUE(openAsPath.isEmpty());
}

// The workspace menu opened with a document open: a white card over the toolbar, and every entry's text
// readable on its button, the selected layout, the disabled layouts and the log-out entry included.
TEST_F(WorkspaceDocumentsTest, TheWorkspaceMenuIsReadable) {
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_NO_FATAL_FAILURE(
        open({copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"), QStringLiteral("contract.pdf"))}));
    auto* header = page->findChild<OmniHeaderBar*>();
    ASSERT_TRUE(header && header->menuButton());
    rig.click(header->menuButton());
    QWidget* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* w : app->findChildren<QWidget*>(QStringLiteral("DashMenu")))
                if (w->isVisible()) panel = w;
            return panel != nullptr;
        },
        5000));
    rig.moveTo(QPoint(1270, 850));  // the pointer off the entries: no hover tint
    rig.wait(300);
    shoot(QStringLiteral("40-menu"));
    const QImage screen = rig.grab(app.get());
    const auto at = [&](QWidget* w, QPoint local) { return screen.pixelColor(w->mapTo(app.get(), local)); };

    // The card is white where it lies over the toolbar.
    EXPECT_EQ(at(panel, QPoint(3, 3)), QColor(Qt::white));
    EXPECT_EQ(at(panel, QPoint(panel->width() - 4, panel->height() - 4)), QColor(Qt::white));

    const QList<MenuStruct>& entries = OmniMenus::instance().layouts;
    int disabled = 0, selected = 0, checked = 0;
    for (const MenuStruct& entry : entries) {
        if (entry.type != MenuStructType::item) continue;
        auto* button = panel->findChild<QPushButton*>(QStringLiteral("MenuItem-") + entry.key);
        ASSERT_TRUE(button) << entry.key.toStdString();
        const bool enabled = button->property("menuEnabled").toBool();
        MenuStruct shown = entry;
        shown.enabled = enabled;
        // The button's fill just inside its right end, where no text or icon lies.
        const QColor fill = at(button, QPoint(button->width() - 5, button->height() / 2));
        const QColor text = QColor::fromRgba(shown.color());
        const double ratio = test::contrastRatio(text, fill);
        // A disabled entry is faint, not gone; every other is plainly readable.
        EXPECT_GE(ratio, enabled ? 3.0 : 1.3) << entry.key.toStdString() << " " << text.name().toStdString()
                                              << " on " << fill.name().toStdString();
        // And the text is drawn: pixels of its colour family stand out in the label.
        auto* label = button->findChild<QWidget*>(QStringLiteral("MenuItemText"));
        ASSERT_TRUE(label);
        int inked = 0;
        for (int x = 0; x < label->width(); ++x)
            for (int y = 0; y < label->height(); ++y)
                inked += test::contrastRatio(at(label, QPoint(x, y)), fill) > (enabled ? 2.0 : 1.2);
        EXPECT_GT(inked, 20) << entry.key.toStdString();
        disabled += !enabled;
        selected += entry.selected;
        ++checked;
    }
    EXPECT_GE(checked, 5);
    EXPECT_GE(disabled, 1);
    EXPECT_EQ(selected, 1);
    rig.press(Qt::Key_Escape);
}

// A new field with the default preset: big enough to read and take hold of; a click on it opens its
// options card at once. Its stamp writes the preset's own text pattern, the one the preset editor shows
// for that preset; in the editor, an image over the limit is refused with a message that says so.
TEST_F(WorkspaceDocumentsTest, ANewFieldIsReadableAndWritesThePatternTheEditorShows) {
    FieldsService::Handle field;
    ASSERT_NO_FATAL_FAILURE(addFieldToContract(&field));
    EXPECT_GE(field->position.height, 45);
    EXPECT_LE(field->position.width, 450);
    ASSERT_TRUE(field->fieldSettings.preference);
    // The stamp's first line is the preset's pattern with the name and date put in.
    const QString pattern = field->fieldSettings.preference->textPattern;
    const QStringList lines = field->fieldSettings.preference->parseWetSignatureTextAndSplit();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(pattern.section(QLatin1Char('%'), 0, 0).trimmed()))
        << lines.first().toStdString() << " | " << pattern.toStdString();
    SigningField* control = test::fieldControl(*page, *field);
    ASSERT_TRUE(control);
    // On screen at least 25 pixels high (the strip it replaced was some 12).
    EXPECT_GE(control->height(), 25);
    shoot(QStringLiteral("50-new-field"));
    // Its preview close up, three times its size: the name and the lines inside the border, legible.
    const QRect onScreen(control->mapToGlobal(QPoint(0, 0)), control->size());
    const QImage fieldShot = rig.grab().copy(onScreen.adjusted(-4, -4, 4, 4));
    fieldShot.scaled(fieldShot.size() * 3)
        .save(rig.outputDir() + QStringLiteral("/50-new-field-close-up.png"));
    int ink = 0;
    for (int y = 4; y < fieldShot.height() - 4; ++y)
        for (int x = 4; x < fieldShot.width() - 4; ++x)
            if (qGray(fieldShot.pixel(x, y)) < 110) ++ink;
    EXPECT_GT(ink, 150) << "the field shows no appearance";

    rig.click(control->layer(8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->fieldSettings()->isVisible(); }, 3000));
    // It stays open.
    rig.wait(800);
    EXPECT_TRUE(page->fieldSettings()->isVisible());
    shoot(QStringLiteral("51-options-on-click"));
    rig.press(Qt::Key_Escape);

    // The preset editor: the field's preset picked and edited shows the same pattern.
    page->bloc()->add<OnPreferencesLoadingEvent>();
    ASSERT_NO_FATAL_FAILURE(editPreset(field->fieldSettings.key));
    QLineEdit* shownPattern = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (shownPattern = visible<QLineEdit>(QStringLiteral("txtText"))); }, 5000));
    rig.wait(300);
    shoot(QStringLiteral("52-editor-shows-the-stamps-pattern"));
    EXPECT_EQ(shownPattern->text(), pattern);

    // An image over 1,000,000 bytes (a PNG of noise) is refused, and the workspace says why, with the limit.
    QImage noise(800, 800, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, (seed = seed * 1664525u + 1013904223u));
    const QString big = files.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(noise.save(big, "PNG"));
    ASSERT_GT(QFileInfo(big).size(), UploadService::kMaxImageBytes);
    dialogs.answer(big);
    QPushButton* upload = visible<QPushButton>(QStringLiteral("PreferencesUpload"));
    ASSERT_TRUE(upload);
    rig.click(upload);
    MySnackBar* bar = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (bar = MySnackBar::current(app.get())) && bar->isVisible(); }, 5000));
    rig.wait(300);
    shoot(QStringLiteral("53-image-too-large"));
    const QString limit = QLocale(languageCode(LocaleService::instance().currentLanguage()))
                              .toString(UploadService::kMaxImageBytes);
    EXPECT_TRUE(bar->options().text.contains(limit)) << bar->options().text.toStdString();
    EXPECT_TRUE(field->fieldSettings.preference->uploadedImage.isEmpty());
}

// A field dragged by its centre with the pointer follows it step by step, keeps its appearance on the way,
// and stays where it is dropped.
TEST_F(WorkspaceDocumentsTest, ADraggedFieldFollowsThePointerAndKeepsItsAppearance) {
    FieldsService::Handle field;
    ASSERT_NO_FATAL_FAILURE(addFieldToContract(&field));
    SigningField* control = test::fieldControl(*page, *field);
    ASSERT_TRUE(control && control->layer(8));
    const QPoint before = control->mapToGlobal(QPoint(0, 0));
    shoot(QStringLiteral("52-before-drag"));

    const QPoint grip = control->layer(8)->mapToGlobal(control->layer(8)->rect().center());
    rig.moveTo(grip);
    rig.buttonDown();
    const QPoint step(-6, 4);  // left and down, clear of the page's edges
    for (int i = 1; i <= 12; ++i) {
        rig.moveTo(grip + step * i);
        rig.wait(15);
        // Each report moves the field with the pointer (allowing the report not yet handled).
        const QPoint shifted = control->mapToGlobal(QPoint(0, 0)) - before;
        EXPECT_LE((shifted - step * i).manhattanLength(), step.manhattanLength() * 2) << "step " << i;
        if (i == 6) shoot(QStringLiteral("53-while-dragged"));
    }
    rig.buttonUp();
    rig.wait(300);
    const QPoint after = control->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(after - before, step * 12);
    shoot(QStringLiteral("54-dropped"));
    // Its appearance shows where it was dropped.
    const QImage dropped = rig.grab().copy(QRect(after, control->size()).adjusted(4, 4, -4, -4));
    int ink = 0;
    for (int y = 0; y < dropped.height(); ++y)
        for (int x = 0; x < dropped.width(); ++x)
            if (qGray(dropped.pixel(x, y)) < 110) ++ink;
    EXPECT_GT(ink, 150) << "the dropped field shows no appearance";
}

// The toolbar's upload opens the system's open dialog titled for opening documents, in the person's
// Documents folder, showing every file at once (envelopes and any file the program signs), PDF documents
// alone as the second choice.
TEST_F(WorkspaceDocumentsTest, TheOpenDialogShowsEveryFileOfDocuments) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    for (const QString& name :
         {QStringLiteral("contract.pdf"), QStringLiteral("contract.pdf.p7m"), QStringLiteral("offer.docx")})
        test::writeFile(documents + QLatin1Char('/') + name, QByteArray("x"));
    ASSERT_NO_FATAL_FAILURE(login());
    QtFileDialogs real;
    FileDialogs::install(&real);
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.upload")));
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
            for (QFileDialog* d : app->findChildren<QFileDialog*>())
                if (d->isVisible()) dialog = d;
            return dialog != nullptr;
        },
        5000));
    rig.wait(500);
    rig.shot(QStringLiteral("60-open-dialog"), dialog);
    EXPECT_EQ(dialog->windowTitle(), LocaleService::translate(QStringLiteral("modal.file.open.title")));
    ASSERT_EQ(dialog->nameFilters().size(), 2);
    EXPECT_TRUE(dialog->nameFilters()[0].contains(QStringLiteral("(*)")));
    EXPECT_TRUE(dialog->nameFilters()[1].contains(QStringLiteral("*.pdf")));
    EXPECT_EQ(dialog->selectedNameFilter(), dialog->nameFilters()[0]);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(documents).canonicalPath());
    // The files the dialog lists: every one of the folder.
    QStringList listed;
    if (auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView")))
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
    for (const char* name : {"contract.pdf", "contract.pdf.p7m", "offer.docx"})
        EXPECT_TRUE(listed.contains(QLatin1String(name)))
            << name << " not in " << listed.join(',').toStdString();
    // The dialog may be deleted as soon as it closes: it is watched through a guard.
    const QPointer<QFileDialog> shown(dialog);
    rig.press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return UploadService::instance().status != SelectingStatusType::selecting || !shown ||
                   !shown->isVisible();
        },
        5000));
    FileDialogs::install(&dialogs);
}

// A window narrower than 1200 pixels (a screen smaller than the program's usual 1200 x 800 lets the
// window shrink to it): the login card keeps its labels whole, and the toolbar's entries lie side by side
// without overlap down to the narrowest window that has a toolbar, drawn smaller (labels in their tooltips)
// where they would not fit; below it, the narrow header's entries likewise.
TEST_F(WorkspaceDocumentsTest, ANarrowWindowCutsNoLabel) {
    app = std::make_unique<App>();
    rig.show(app.get(), QSize(1000, 760));
    PageNavigator* navigator = app->view()->navigator();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return navigator->currentRouteName() == QLatin1String("AuthPage"); }, 5000));
    for (const QSize size : {QSize(1000, 760), QSize(800, 600), QSize(640, 480)}) {
        SCOPED_TRACE(size.width());
        app->resize(size);
        rig.wait(500);
        rig.shot(QStringLiteral("70-login-narrow-%1").arg(size.width()));
        // Each piece of the login card lies whole inside the card it belongs to.
        for (const char* name : {"PoweredBy", "LoginLogo"}) {
            QWidget* piece = nullptr;
            for (QWidget* w : app->findChildren<QWidget*>(QString::fromLatin1(name)))
                if (w->isVisible()) piece = w;
            if (!piece) continue;
            const QRect inWindow(piece->mapTo(app.get(), QPoint(0, 0)), piece->size());
            EXPECT_TRUE(app->rect().contains(inWindow)) << name;
            EXPECT_GE(piece->width(), piece->sizeHint().width()) << name;
            for (QWidget* parent = piece->parentWidget(); parent && parent != app.get();
                 parent = parent->parentWidget())
                EXPECT_TRUE(QRect(QPoint(0, 0), parent->size())
                                .contains(QRect(piece->mapTo(parent, QPoint(0, 0)), piece->size())))
                    << name << " in " << parent->objectName().toStdString();
        }
    }
    app.reset();

    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_NO_FATAL_FAILURE(
        open({copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"), QStringLiteral("contract.pdf"))}));
    // Down to the narrowest window with the toolbar (576), and below it the narrow header with the entries.
    for (const int width : {1000, 800, 640, 576, 480, 360}) {
        SCOPED_TRACE(width);
        app->resize(width, 760);
        rig.wait(500);
        rig.parkPointer();
        shoot(QStringLiteral("71-toolbar-%1").arg(width));
        QList<TopEntryButton*> shown;
        for (TopEntryButton* button : page->findChildren<TopEntryButton*>())
            if (button->isVisible()) shown << button;
        EXPECT_GE(shown.size(), width >= 576 ? 9 : 4);
        const auto inWindow = [&](const QWidget* widget) {
            return QRect(widget->mapTo(app.get(), QPoint(0, 0)), widget->size());
        };
        QWidget* bar = page->layer(OmniLayer::onlyRightBar);
        for (TopEntryButton* button : shown) {
            const std::string name = button->objectName().toStdString();
            // Whole: as wide as its content, inside the window, clear of the side bar.
            EXPECT_GE(button->width(), button->sizeHint().width()) << name;
            EXPECT_TRUE(app->rect().contains(inWindow(button))) << name;
            if (bar && bar->isVisible()) {
                EXPECT_FALSE(inWindow(button).intersects(inWindow(bar))) << name;
            }
            // An entry drawn without its label still says what it does.
            EXPECT_TRUE(!button->text().isEmpty() || !button->accessibleName().isEmpty() ||
                        !button->tooltipKey().isEmpty())
                << name;
            // No two buttons overlap.
            for (TopEntryButton* other : shown) {
                if (other == button) continue;
                EXPECT_FALSE(inWindow(button).intersects(inWindow(other)))
                    << name << " " << other->objectName().toStdString();
            }
        }
        if (width != 576 && width != 480) continue;
        // The page, wider than the view at its zoom, is cut at the right: the scroll thumbs run in strips
        // of their own beside and under the pages, never over them, and dragging the lower one with the
        // pointer brings the page's right edge into view.
        PdfViewer* viewer = nullptr;
        for (PdfViewer* v : page->findChildren<PdfViewer*>())
            if (v->isVisible()) viewer = v;
        ASSERT_TRUE(viewer);
        const QRect pages(viewer->viewport()->mapTo(app.get(), QPoint(0, 0)), viewer->viewport()->size());
        for (const char* name : {"PdfViewerThumbStrip", "PdfViewerHorizontalThumbStrip"}) {
            QWidget* strip = viewer->findChild<QWidget*>(QLatin1String(name));
            ASSERT_TRUE(strip && strip->isVisible()) << name;
            EXPECT_FALSE(inWindow(strip).intersects(pages)) << name;
        }
        const QRectF pageRect = viewer->pageRect(1);
        ASSERT_GT(pageRect.width(), viewer->visibleRect().width()) << "the page fits: nothing to scroll";
        // Dragged from end to end: the thumb stands at one end of its strip, and goes to the other.
        QWidget* lower = viewer->findChild<QWidget*>(QStringLiteral("PdfViewerHorizontalThumbStrip"));
        const auto dragThumb = [&](int from, int to) {
            const int y = lower->height() / 2;
            rig.moveTo(lower, QPoint(from, y));
            rig.buttonDown();
            for (int step = 1; step <= 8; ++step) rig.moveTo(lower, QPoint(from + (to - from) * step / 8, y));
            rig.buttonUp();
            rig.wait(400);
        };
        dragThumb(lower->width() - 20, 0);
        EXPECT_LE(viewer->visibleRect().left(), pageRect.left());
        dragThumb(20, lower->width() - 1);
        rig.parkPointer();
        shoot(QStringLiteral("72-scrolled-to-the-right-%1").arg(width));
        EXPECT_GE(viewer->visibleRect().right(), pageRect.right());
    }
    // At 576 with a second document: the pointer rests on the last document of the list (its name shows),
    // chooses it, and goes up to the documents' header: no document's name stays on the screen. The list,
    // made again for the document chosen, shows each first page, the one no longer chosen as well.
    app->resize(576, 760);
    rig.wait(500);
    ASSERT_NO_FATAL_FAILURE(
        open({copyFixture(QStringLiteral("pdf/libreoffice-writer.pdf"), QStringLiteral("offer.pdf"))}));
    const auto thumbs = [&] {
        QList<QWidget*> shownThumbs;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (w->isVisible() && w->objectName().startsWith(QStringLiteral("firstPage:"))) shownThumbs << w;
        std::sort(shownThumbs.begin(), shownThumbs.end(), [](QWidget* a, QWidget* b) {
            return a->mapToGlobal(QPoint(0, 0)).y() < b->mapToGlobal(QPoint(0, 0)).y();
        });
        return shownThumbs;
    };
    ASSERT_EQ(thumbs().size(), 2);
    // The first document chosen, then the pointer rests on the last one and chooses it.
    rig.click(thumbs().first());
    rig.wait(500);
    QWidget* last = thumbs().last();
    rig.rest(last, 800);
    ASSERT_TRUE(CustomTooltip::of(last) && CustomTooltip::of(last)->isShown());
    shoot(QStringLiteral("73-name-of-the-last-document"));
    rig.click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto* chosen = qobject_cast<PageThumb*>(thumbs().last());
            return chosen && chosen->framed();
        },
        5000));
    rig.parkPointer();
    rig.wait(300);
    shoot(QStringLiteral("73b-another-chosen"));
    // The lines at the top of the fixture's first page show across most of each page's width, on the
    // screen (inside the frame, whose green is as dark as ink).
    const QImage screen = rig.grab();
    for (QWidget* thumb : thumbs()) {
        const QRect inside =
            QRect(thumb->mapToGlobal(QPoint(0, 0)) - app->frameGeometry().topLeft(), thumb->size())
                .adjusted(4, 4, -4, -4);
        EXPECT_GT(test::inkBox(screen, &test::isDarkInk, inside).width(), inside.width() / 2)
            << thumb->objectName().toStdString() << " shows no page";
    }
    EXPECT_FALSE(qobject_cast<PageThumb*>(thumbs().first())->framed());
    QWidget* header = visible(QStringLiteral("TabTitleText"));
    ASSERT_TRUE(header);
    rig.rest(header, 1200);
    // The header's own hover text lies over the top of the first page, the lines of text included.
    shoot(QStringLiteral("74-another-chosen-pointer-on-the-header"));
    for (QWidget* thumb : thumbs()) {
        const CustomTooltip* tooltip = CustomTooltip::of(thumb);
        EXPECT_FALSE(tooltip && tooltip->isShown()) << thumb->objectName().toStdString();
    }
}

}  // namespace
