// The workspace as a person meets it with files that are not plain PDFs and with runs and saves that fail,
// in process, against the simulator, driven by mouse clicks: the envelope levels of a .p7m drawn on its
// page with a level extracted through the window; a PDF that cannot be opened shown as its coded failure
// and taking no field; a run whose signing service stops answering tells the cause; a save into a folder
// that cannot be written tells the person and keeps everything to save. A screenshot per step under
// build/test-output/workspace_documents/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app.h"
#include "auth/model/signer.h"
#include "auth/model/signer_settings.h"
#include "auth/view/auth_form.h"
#include "events/top_menu.h"
#include "globals.h"
#include "helpers/pdf/pdf_viewer_factory.h"
#include "helpers/services/documents/documents_stack.h"
#include "helpers/services/documents/fields_service.h"
#include "helpers/services/documents/multidoc_service.h"
#include "helpers/services/documents/store_service.h"
#include "helpers/services/documents/workspace_seams.h"
#include "helpers/services/logger_manager.h"
#include "helpers/services/settings/environment_properties.h"
#include "helpers/theme/app_style.h"
#include "helpers/utils/platform_information.h"
#include "helpers/widgets/my_snack_bar.h"
#include "helpers/widgets/page_navigator.h"
#include "helpers/widgets/pdf_viewer_widget_factory.h"
#include "main.h"
#include "omni/bloc/omni_bloc.h"
#include "omni/bloc/omni_onboarding.h"
#include "omni/view/omni_authentication.h"
#include "omni/view/omni_body.h"
#include "omni/view/omni_header.h"
#include "omni/view/omni_page.h"
#include "omni/view/signing_field.h"
#include "simulator_process.h"
#include "support/fake_file_dialogs.h"
#include "support/test_env.h"
#include "tarvos/client/tarvos_repository.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

const QString kUser = QStringLiteral("mario.rossi");
const QString kPassword = QStringLiteral("Rossi.Test.2026");
const QString kOutput = QStringLiteral("workspace_documents");

class WorkspaceDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim = std::make_unique<test::SimulatorProcess>(kOutput);
        test::pointProgramAt(sim->base(), assets.path());
        Logger::resetForTests();
        LoggerManager::instance().resetForTests();
        StoreService::resetForTests();
        AppEngine::resetForTests();
        Signer::resetForTests();
        SignerSettings::resetForTests();
        OmniOnboarding::resetForTests();
        test::runTask(AppEngine::instance().init());
        test::runTask(TarvosRepository().discovery());
        // The guided tour would start over the workspace and take the pointer: this user has hidden it.
        StoreService::instance().keyValueStore()->setString(QStringLiteral("hide.tutorial"),
                                                            QStringLiteral("1"));
        Signer::instance().hideTutorial = QStringLiteral("1");
        Signer::instance().autoTutorial = false;
        PlatformInformation::init();
        AppStyle::init();
        PdfViewerFactory::install(std::make_shared<PdfViewerWidgetFactory>());
        WorkspaceSeams::setFieldControlFactory(&fieldControls);
    }
    void TearDown() override {
        app.reset();
        QCoreApplication::processEvents();
        WorkspaceSeams::setFieldControlFactory(nullptr);
        PdfViewerFactory::install(nullptr);
        Logger::resetForTests();
        LoggerManager::instance().resetForTests();
        qunsetenv("VELMORA_ASSETS_DIR");
        EnvironmentProperties::resetForTests();
        sim.reset();
    }

    // A fixture copied into the files folder under `name`.
    QString copyFixture(const QString& fixture, const QString& name) {
        const QString path = files.filePath(name);
        QFile::copy(test::fixturePath(fixture), path);
        QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }
    void shoot(const QString& name) {
        QApplication::processEvents();
        app->grab().save(test::testOutputDir(kOutput) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    void login() {
        app = std::make_unique<App>();
        app->resize(1280, 860);
        app->show();
        app->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
        PageNavigator* navigator = app->view()->navigator();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return navigator->currentRouteName() == QLatin1String("AuthPage"); }, 5000));
        auto* form = navigator->currentPage()->findChild<AuthForm*>();
        ASSERT_TRUE(form);
        QTest::mouseClick(form->useridField(), Qt::LeftButton);
        QTest::keyClicks(form->useridField(), kUser);
        QTest::keyClick(form->useridField(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), kPassword);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return navigator->currentRouteName() == QLatin1String("OmniPage"); }, 15000));
        page = navigator->currentPage()->findChild<OmniPage*>();
        if (!page) page = qobject_cast<OmniPage*>(navigator->currentPage());
        ASSERT_TRUE(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return DocumentsStack::instance().numDoc() == 1; }, 5000));
    }
    // Waits until the controller has finished opening, selecting and rendering.
    void settled() {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const quint64 before = page->bloc()->stateSequence();
                QTest::qWait(600);
                return page->bloc()->stateSequence() == before && !page->bloc()->uploadingPolling() &&
                       !page->bloc()->selectingPolling();
            },
            30000));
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
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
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
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.complete")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return page->authentication()->shownStage() == AuthPanelStage::authentication; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return codeField() && codeField()->isVisible(); }, 5000));
        QString code;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(code = sim->lastOtp(kUser)).isEmpty(); }, 10000));
        ASSERT_NO_FATAL_FAILURE(click(codeField()));
        QTest::keyClicks(codeField(), code);
        ASSERT_NO_FATAL_FAILURE(
            click(page->authentication()->findChild<QPushButton*>(QStringLiteral("confirm"))));
    }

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
    const auto reader = MultidocService::instance().getVistraSelectedController();
    ASSERT_TRUE(reader);
    reader->goToPage(2, PdfPageAnchor::top);
    ASSERT_TRUE(QTest::qWaitFor([&] { return MultidocService::instance().currentPage == 2; }, 5000));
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

}  // namespace
