// The standalone interface from end to end, in process, against the simulator, driven only by mouse and
// keyboard: log in, drop a PDF and open two through the file dialog, add a PDF signature field to each
// from the toolbar, confirm with the one-time code, undo, drag one field onto its document's second page,
// confirm again, save to a folder, open the folder; the saved files pass pdfsig and the moved signature
// stands on page 2. The same confirmation reached with the keyboard alone. A screenshot
// per step under build/test-output/workspace_flow/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "clients/signing_service/standalone/tarvos_repository.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger_manager.h"
#include "core/pdf/pdf_viewer_factory.h"
#include "core/platform/finder_channel.h"
#include "core/settings/environment_properties.h"
#include "core/utils/platform_information.h"
#include "model/signer/standalone/signer.h"
#include "model/signer/standalone/signer_settings.h"
#include "model/store/shared/store_service.h"
#include "shell/app.h"
#include "signatures/pdf/pdf_signature_reader.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/menus/menu_registry.h"
#include "standalone/workspace_controller/omni_bloc.h"
#include "standalone_screens/login/auth_form.h"
#include "support/fake_file_dialogs.h"
#include "support/service_reset.h"
#include "support/simulator_process.h"
#include "support/standalone_start.h"
#include "support/test_env.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/window/page_navigator.h"
#include "workspace_model/state/omni_onboarding.h"
#include "workspace_screens/confirmation/omni_authentication.h"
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

class WorkspaceFlowTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        sim = std::make_unique<test::SimulatorProcess>(QStringLiteral("workspace_flow"));
        test::pointProgramAt(sim->base(), assets.path());
        FinderChannel::setForTests(&finder);
        // The guided tour would start over the workspace and take the pointer: this user has hidden it.
        test::startStandaloneProgram(false);
        PdfViewerFactory::install(std::make_shared<PdfViewerWidgetFactory>());
        WorkspaceSeams::setFieldControlFactory(&fieldControls);
        for (const char* name : {"a-contract.pdf", "b-offer.pdf", "c-dropped.pdf"}) {
            const QString path = files.filePath(QLatin1String(name));
            QFile::copy(test::fixturePath(QStringLiteral("pdf/libreoffice-writer.pdf")), path);
            QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    void TearDown() override {
        app.reset();
        QCoreApplication::processEvents();
        WorkspaceSeams::setFieldControlFactory(nullptr);
        PdfViewerFactory::install(nullptr);
        FinderChannel::setForTests(nullptr);
        qunsetenv("VELMORA_ASSETS_DIR");
        sim.reset();
        ServicesTest::TearDown();
    }

    void shoot(const QString& name) {
        QApplication::processEvents();
        app->grab().save(test::testOutputDir(QStringLiteral("workspace_flow")) + QLatin1Char('/') + name +
                         QStringLiteral(".png"));
    }
    // Logs in from the keyboard and waits for the workspace.
    void login(bool keyboardOnly = false) {
        app = std::make_unique<App>();
        app->resize(1280, 860);
        app->show();
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
        PageNavigator* navigator = app->view()->navigator();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return bool((navigator->currentRouteName()) == (QString("AuthPage"))); }, 5000));
        auto* form = navigator->currentPage()->findChild<AuthForm*>();
        ASSERT_TRUE(form);
        if (keyboardOnly) {
            // The form starts on the password: back to the user name.
            ASSERT_NO_FATAL_FAILURE(
                tabTo([&](QWidget* focus) { return focus == form->useridField(); }, true));
        } else {
            QTest::mouseClick(form->useridField(), Qt::LeftButton);
        }
        QTest::keyClicks(form->useridField(), kUser);
        QTest::keyClick(form->useridField(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), kPassword);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return bool((navigator->currentRouteName()) == (QString("OmniPage"))); }, 15000));
        page = navigator->currentPage()->findChild<OmniPage*>();
        if (!page) page = qobject_cast<OmniPage*>(navigator->currentPage());
        ASSERT_TRUE(page);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return bool((DocumentsStack::instance().numDoc()) == (1)); }, 5000));
        // No window of its own flashed up during the login (a parentless overlay shown at once did): the
        // program's window is still the active one, and the keyboard works on at once.
        EXPECT_TRUE(app->isActiveWindow());
    }
    // Presses Tab (Shift+Tab when `back`) until the focused widget is the one `wanted` picks.
    void tabTo(const std::function<bool(QWidget*)>& wanted, bool back = false) {
        for (int presses = 0; presses < 120; ++presses) {
            QWidget* focus = QApplication::focusWidget();
            if (focus && wanted(focus)) return;
            QTest::keyClick(focus ? focus : static_cast<QWidget*>(app.get()),
                            back ? Qt::Key_Backtab : Qt::Key_Tab);
        }
        FAIL() << "no focus reached after 120 presses of Tab";
    }
    // Tabs to a toolbar entry, once it is enabled, and presses it with `key`.
    void pressByKeyboard(const QString& step, Qt::Key key) {
        const QString name = OmniOnboarding::focusName(step);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return bool(visible<TopEntryButton>(name) && visible<TopEntryButton>(name)->entry().enabled);
            },
            10000));
        ASSERT_NO_FATAL_FAILURE(tabTo([&](QWidget* focus) { return focus->objectName() == name; }));
        QTest::keyClick(QApplication::focusWidget(), key);
    }
    // Drags the field of `docKey` by its centre down through its page until it moves to the next page, as a
    // person does with the mouse; the control is made again on its new page and the button released there.
    void dragFieldToNextPage(const QString& docKey) {
        const QList<FieldsService::Handle> fields = FieldsService::instance().getPdfFieldByDoc(docKey);
        ASSERT_EQ(fields.size(), 1);
        const FieldsService::Handle field = fields.first();
        ASSERT_EQ(field->position.page(), 1);
        SigningField* control = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (SigningField* made : page->findChildren<SigningField*>())
                    if (made->isVisible() && made->key() == field->controlKey && made->layer(8))
                        control = made;
                return control != nullptr;
            },
            10000));
        QPointer<QWidget> centre = control->layer(8);
        const QPoint from = centre->mapTo(page, centre->rect().center());
        QTest::mousePress(centre, Qt::LeftButton, {}, centre->rect().center());
        QPoint at = from;
        for (int step = 1; step <= 150 && centre && field->position.page() == 1; ++step) {
            at = from + QPoint(0, 12 * step);
            QTest::mouseMove(centre, centre->mapFrom(page, at));
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(field->position.page(), 2);
        if (centre)
            QTest::mouseRelease(centre, Qt::LeftButton, {}, centre->mapFrom(page, at));
        else
            QTest::mouseRelease(page, Qt::LeftButton, {}, at);
        ASSERT_NO_FATAL_FAILURE(settled());
    }
    // A visible widget of the page by its object name.
    template <class W = QWidget>
    W* visible(const QString& name) const {
        for (W* widget : page->findChildren<W*>(name))
            if (widget->isVisible()) return widget;
        return nullptr;
    }
    static bool allShown(int documents) {
        const DocumentsStack& stack = DocumentsStack::instance();
        return stack.numActiveDoc() - 1 == documents && stack.numToRenderDoc() <= 0;
    }
    void click(QWidget* widget) {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Waits for a visible, enabled toolbar entry and presses it.
    // Waits until the controller has finished opening, selecting and rendering.
    void settled() {
        // No state for longer than the controller's loading period, and no poll running.
        ASSERT_NO_FATAL_FAILURE(test::waitWorkspaceSettled(*page, 600));
    }
    void press(const QString& step) {
        const QString name = OmniOnboarding::focusName(step);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return bool(visible<TopEntryButton>(name) && visible<TopEntryButton>(name)->entry().enabled);
            },
            10000));
        click(visible<TopEntryButton>(name));
    }
    // The drop zone takes a file dragged from the desktop.
    void dropFile(const QString& path) {
        auto* zone = visible<OmniDrag>(QStringLiteral("omniDrag"));
        ASSERT_TRUE(zone);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        const QPoint centre = zone->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &enter);
        QDropEvent dropped(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(zone, &dropped);
        ASSERT_TRUE(dropped.isAccepted());
    }
    // Selects each document from its first page in the side bar and adds a signature field from the toolbar.
    void addFieldToEach() {
        const DocumentsStack& stack = DocumentsStack::instance();
        int fields = FieldsService::instance().numSigningFieldsPades();
        for (int i = 1; i < stack.numDoc(); ++i) {
            const auto document = stack.get(i);
            if (!document || document->deleted) continue;
            // The side bar may still build its thumbs again after the page settled: the thumb is looked up
            // once it has, and pressed in the same turn of the event loop.
            ASSERT_NO_FATAL_FAILURE(settled());
            PageThumb* thumb = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    thumb = visible<PageThumb>(QStringLiteral("firstPage:") + document->key);
                    return thumb != nullptr;
                },
                5000));
            ASSERT_NO_FATAL_FAILURE(click(thumb));
            ASSERT_TRUE(QTest::qWaitFor([&] { return bool((stack.selectedKey) == (document->key)); }, 5000));
            ASSERT_NO_FATAL_FAILURE(settled());
            ASSERT_EQ(stack.selectedKey, document->key);
            ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
            ++fields;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return FieldsService::instance().numSigningFieldsPades() == fields; }, 5000));
            ASSERT_EQ(FieldsService::instance().getPdfFieldByDoc(document->key).size(), 1);
        }
    }
    QLineEdit* codeField() const {
        return page->authentication()->findChild<QLineEdit*>(QStringLiteral("codeField"));
    }
    QString otp() {
        QString code;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !(code = sim->lastOtp(kUser)).isEmpty(); }, 10000));
        return code;
    }
    // Waits until the signing run has signed every document and the panel shows its end.
    void waitSigned() {
        ASSERT_NO_FATAL_FAILURE(test::waitRunEnded(*page));
        // A panel that stays on its result closes with its button.
        if (page->authentication()->shownStage() == AuthPanelStage::completed) {
            ASSERT_NO_FATAL_FAILURE(
                click(page->authentication()->findChild<QPushButton*>(QStringLiteral("close"))));
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return page->authentication()->shownStage() == AuthPanelStage::none; }, 10000));
    }

    std::unique_ptr<test::SimulatorProcess> sim;
    test::TempHome home;
    QTemporaryDir assets;
    QTemporaryDir files;
    QTemporaryDir saved;
    test::RecordingFinder finder;
    test::FakeFileDialogs dialogs;
    SigningFieldFactory fieldControls;
    std::unique_ptr<App> app;
    OmniPage* page = nullptr;
};

TEST_F(WorkspaceFlowTest, OpenPlaceConfirmUndoSaveAndOpenTheFolder) {
    ASSERT_NO_FATAL_FAILURE(login());
    shoot(QStringLiteral("01-workspace"));

    ASSERT_NO_FATAL_FAILURE(dropFile(files.filePath(QStringLiteral("c-dropped.pdf"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(allShown(1)); }, 20000));
    dialogs.answerFiles(QStringList{files.filePath(QStringLiteral("a-contract.pdf")),
                                    files.filePath(QStringLiteral("b-offer.pdf"))});
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.upload")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(allShown(3)); }, 20000));
    shoot(QStringLiteral("02-three-documents"));

    ASSERT_NO_FATAL_FAILURE(addFieldToEach());
    shoot(QStringLiteral("03-fields"));

    // Confirm with the code the simulator sent.
    ASSERT_NO_FATAL_FAILURE(settled());
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.complete")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bool((page->authentication()->shownStage()) == (AuthPanelStage::authentication)); },
        10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(codeField() && codeField()->isVisible()); }, 5000));
    ASSERT_NO_FATAL_FAILURE(click(codeField()));
    QTest::keyClicks(codeField(), otp());
    shoot(QStringLiteral("04-confirmation"));
    dialogs.answer(std::nullopt);  // the save dialog that follows the run is cancelled: the copies wait
    dialogs.answer(std::nullopt);
    ASSERT_NO_FATAL_FAILURE(
        click(page->authentication()->findChild<QPushButton*>(QStringLiteral("confirm"))));
    ASSERT_NO_FATAL_FAILURE(waitSigned());
    shoot(QStringLiteral("05-signed"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bool((page->authentication()->shownStage()) == (AuthPanelStage::none)); }, 5000));

    // Undo before saving puts the unsigned documents back.
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.undo")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!shared::StoreService::instance().pendingSave); }, 20000));
    const QByteArray original = test::readFile(files.filePath(QStringLiteral("a-contract.pdf")));
    for (const auto& document : DocumentsStack::instance().getDocuments()) {
        if (!document->isReal || document->deleted) continue;
        EXPECT_EQ(document->bytes, original) << document->name.toStdString();
        EXPECT_FALSE(document->signed_);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(allShown(3)); }, 20000));
    shoot(QStringLiteral("06-undone"));

    // Sign again, then save every signed document into one folder.
    if (FieldsService::instance().numSigningFieldsPades() < 3) {
        ASSERT_NO_FATAL_FAILURE(addFieldToEach());
    }
    // The shown document's field goes to its second page.
    const QString moved = DocumentsStack::instance().selectedKey;
    ASSERT_NO_FATAL_FAILURE(dragFieldToNextPage(moved));
    shoot(QStringLiteral("06b-field-on-page-2"));
    ASSERT_NO_FATAL_FAILURE(settled());
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.complete")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bool((page->authentication()->shownStage()) == (AuthPanelStage::authentication)); },
        10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(codeField() && codeField()->isVisible()); }, 5000));
    ASSERT_NO_FATAL_FAILURE(click(codeField()));
    QString code;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!(code = sim->lastOtp(kUser)).isEmpty()); }, 10000));
    QTest::keyClicks(codeField(), code);
    dialogs.answer(std::nullopt);
    dialogs.answer(std::nullopt);
    ASSERT_NO_FATAL_FAILURE(
        click(page->authentication()->findChild<QPushButton*>(QStringLiteral("confirm"))));
    ASSERT_NO_FATAL_FAILURE(waitSigned());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bool((page->authentication()->shownStage()) == (AuthPanelStage::none)); }, 5000));
    // What the runs' own save dialogs left unanswered goes: the folder is the next answer.
    dialogs.answers.clear();
    dialogs.answer(saved.path());
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.save")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(!shared::StoreService::instance().pendingSave); }, 20000));
    ASSERT_NO_FATAL_FAILURE(settled());
    shoot(QStringLiteral("07-saved"));

    const QStringList outputs = QDir(saved.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    EXPECT_EQ(outputs.size(), 3) << outputs.join(' ').toStdString();
    // The signature's widget stands on the page its field was moved to: page 2 in the moved document's
    // output, page 1 in the others.
    const auto movedDocument = DocumentsStack::instance().getByKey(moved);
    ASSERT_TRUE(movedDocument);
    const QString movedStem = QFileInfo(movedDocument->name).completeBaseName();
    int onPageTwo = 0;
    for (const QString& output : outputs) {
        const PdfSignatureReader reader(test::readFile(QDir(saved.path()).filePath(output)));
        std::vector<int> pages;
        for (const PdfFormField& formField : reader.formFields())
            if (formField.isSignature() && formField.value) pages.push_back(formField.page);
        ASSERT_EQ(pages.size(), 1u) << output.toStdString();
        const int expected = output.startsWith(movedStem) ? 2 : 1;
        EXPECT_EQ(pages.front(), expected) << output.toStdString();
        onPageTwo += pages.front() == 2;
    }
    EXPECT_EQ(onPageTwo, 1);
    for (const QString& output : outputs) {
        QProcess pdfsig;
        pdfsig.start(QStringLiteral("pdfsig"), {QDir(saved.path()).filePath(output)});
        ASSERT_TRUE(pdfsig.waitForFinished(30000));
        const QString report = QString::fromUtf8(pdfsig.readAllStandardOutput());
        EXPECT_TRUE(report.contains(QStringLiteral("Signature #1"))) << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("Signature is Valid"))) << report.toStdString();
    }

    // The folder of the saved documents opens in the file manager. The button names the document shown when
    // the page last applied a state: pressed while the documents reloaded after the save are still being
    // shown, it names one no longer shown and does nothing, so it is pressed again until the folder opens.
    const qsizetype opened = finder.opened.size();
    for (int attempt = 0; attempt < 10 && finder.opened.size() == opened; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(settled());
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.gotofolder")));
        (void)QTest::qWaitFor([&] { return finder.opened.size() > opened; }, 2000);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return finder.opened.size() == opened + 1; }, 5000)) << opened;
    EXPECT_TRUE(finder.opened.last().startsWith(saved.path())) << finder.opened.last().toStdString();
    shoot(QStringLiteral("08-folder"));
}

}  // namespace

namespace {

// The same flow with the keyboard alone: Tab to the toolbar, Space on the upload entry (the file dialog
// answers), Space on the PDF field entry, Enter on complete; the panel takes the typed code and Enter.
TEST_F(WorkspaceFlowTest, KeyboardAloneReachesTheConfirmationAndConfirmsWithEnter) {
    ASSERT_NO_FATAL_FAILURE(login(true));
    dialogs.answerFiles(QStringList{files.filePath(QStringLiteral("a-contract.pdf"))});
    ASSERT_NO_FATAL_FAILURE(pressByKeyboard(QStringLiteral("onboard.omni.top.upload"), Qt::Key_Space));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(allShown(1)); }, 20000));
    ASSERT_NO_FATAL_FAILURE(settled());
    shoot(QStringLiteral("k1-opened"));
    ASSERT_NO_FATAL_FAILURE(pressByKeyboard(QStringLiteral("onboard.omni.top.addfield"), Qt::Key_Space));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FieldsService::instance().numSigningFieldsPades() == 1; }, 5000));
    ASSERT_NO_FATAL_FAILURE(settled());
    shoot(QStringLiteral("k2-field"));
    ASSERT_NO_FATAL_FAILURE(pressByKeyboard(QStringLiteral("onboard.omni.top.complete"), Qt::Key_Enter));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->authentication()->shownStage() == AuthPanelStage::authentication; }, 10000));
    // The panel puts the keyboard on its code field.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return codeField() && QApplication::focusWidget() == codeField(); }, 5000));
    QTest::keyClicks(QApplication::focusWidget(), otp());
    shoot(QStringLiteral("k3-confirmation"));
    dialogs.answer(std::nullopt);  // the save dialog that follows the run is cancelled: the copy waits
    dialogs.answer(std::nullopt);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    ASSERT_TRUE(QTest::qWaitFor([] { return shared::StoreService::instance().pendingSave; }, 60000));
    const auto document = DocumentsStack::instance().get(1);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->signed_);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const AuthPanelStage stage = page->authentication()->shownStage();
            return stage == AuthPanelStage::none || stage == AuthPanelStage::completed;
        },
        30000));
    shoot(QStringLiteral("k4-signed"));
}

}  // namespace
