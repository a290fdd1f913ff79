// The standalone program in the test process on the desktop rig, against the simulator: the login page,
// the workspace and their dialogs, driven by the real pointer and keys.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "clients/signing_service/standalone/tarvos_repository.h"
#include "core/app/app_engine.h"
#include "core/logging/logger_manager.h"
#include "core/pdf/pdf_viewer_factory.h"
#include "core/platform/finder_channel.h"
#include "core/settings/environment_properties.h"
#include "core/utils/platform_information.h"
#include "model/signer/standalone/signer.h"
#include "model/signer/standalone/signer_settings.h"
#include "model/store/shared/store_service.h"
#include "shell/app.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/workspace_controller/omni_bloc.h"
#include "standalone_screens/login/auth_form.h"
#include "standalone_screens/login/auth_menu_panel.h"
#include "standalone_screens/login/auth_onboarding.h"
#include "support/desktop_rig.h"
#include "support/fake_file_dialogs.h"
#include "support/service_reset.h"
#include "support/simulator_process.h"
#include "support/standalone_start.h"
#include "support/test_env.h"
#include "viewkit/pdf_viewer/pdf_viewer.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/window/page_navigator.h"
#include "workspace_model/state/omni_onboarding.h"
#include "workspace_screens/confirmation/omni_authentication.h"
#include "workspace_screens/dialogs/workspace_dialogs.h"
#include "workspace_screens/fields/signing_field.h"
#include "workspace_screens/page/omni_header.h"
#include "workspace_screens/page/omni_page.h"

namespace velmora::test {

// The first visible widget named `name` under `within`.
template <class W = QWidget>
W* visibleIn(const QWidget* within, const QString& name) {
    for (W* widget : within->findChildren<W*>(name))
        if (widget->isVisible()) return widget;
    return nullptr;
}

// Opens the workspace menu of `page` with the pointer and chooses the entry `key` (the menu opens in
// `window`).
inline void chooseFromWorkspaceMenu(DesktopRig& rig, QWidget* window, standalone::OmniPage* page,
                                    const QString& key) {
    auto* header = page->findChild<standalone::OmniHeaderBar*>();
    ASSERT_TRUE(header && header->menuButton());
    rig.click(header->menuButton());
    QPushButton* item = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QPushButton* b : window->findChildren<QPushButton*>(QStringLiteral("MenuItem-") + key))
                if (b->isVisible()) item = b;
            return item != nullptr;
        },
        5000))
        << key.toStdString();
    rig.click(item);
}

// pdfsig finds exactly one signature in the signed PDF `path`, and a valid one; the file is kept beside the
// test's images.
inline void expectOneValidSignature(DesktopRig& rig, const QString& path) {
    QProcess pdfsig;
    pdfsig.start(QStringLiteral("pdfsig"), {path});
    ASSERT_TRUE(pdfsig.waitForFinished(30000));
    const QString verdict = QString::fromUtf8(pdfsig.readAllStandardOutput());
    EXPECT_EQ(verdict.count(QStringLiteral("Signature #")), 1) << verdict.toStdString();
    EXPECT_EQ(verdict.count(QStringLiteral("Signature is Valid")), 1) << verdict.toStdString();
    // A copy left by an earlier run is replaced (a copy never overwrites).
    const QString kept = rig.outputDir() + QLatin1Char('/') + QFileInfo(path).fileName();
    QFile::remove(kept);
    QFile::copy(path, kept);
}

// In the preset editor's list on `page`, picks the preset `key` and opens it for editing; when the list is
// longer than the card, the wheel first brings the edit control into view.
inline void editPresetInEditor(DesktopRig& rig, QWidget* page, const QString& key) {
    QWidget* preview = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (preview = visibleIn(page, QStringLiteral("PresetPreview-") + key)); }, 5000));
    rig.click(preview);
    QPushButton* edit = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (edit = visibleIn<QPushButton>(page, QStringLiteral("PreferencesEdit"))) &&
                   edit->isEnabled();
        },
        10000));
    rig.moveTo(preview);
    for (int turn = 0; turn < 20 && edit->visibleRegion().boundingRect() != edit->rect(); ++turn) {
        rig.wheel(-2);
        rig.wait(50);
    }
    rig.click(edit);
}

class WorkspaceDesktop : public ServicesTest {
protected:
    static inline const QString kUser = QStringLiteral("mario.rossi");
    static inline const QString kPassword = QStringLiteral("Rossi.Test.2026");

    // `tours`: the guided tours start by themselves (a first start), else the user has hidden them.
    void start(bool tours) {
        using namespace velmora::standalone;
        sim = std::make_unique<SimulatorProcess>(QStringLiteral("desktop_workspace"));
        pointProgramAt(sim->base(), assets.path());
        FinderChannel::setForTests(&finder);
        startStandaloneProgram(tours);
        installLoginMenu();
        installLoginTour();
        installWorkspaceDialogs();
        PdfViewerFactory::install(std::make_shared<PdfViewerWidgetFactory>());
        WorkspaceSeams::setFieldControlFactory(&fieldControls);
        for (const char* name : {"a-contract.pdf", "b-offer.pdf"}) {
            const QString path = files.filePath(QLatin1String(name));
            QFile::copy(fixturePath(QStringLiteral("pdf/libreoffice-writer.pdf")), path);
            QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
    void TearDown() override {
        using namespace velmora::standalone;
        app.reset();
        QCoreApplication::processEvents();
        WorkspaceSeams::setFieldControlFactory(nullptr);
        PdfViewerFactory::install(nullptr);
        FinderChannel::setForTests(nullptr);
        qunsetenv("VELMORA_ASSETS_DIR");
        sim.reset();
        ServicesTest::TearDown();
    }

    // The viewer of the workspace's selected document; null while it has none.
    static PdfViewer* selectedViewer() {
        const standalone::DocumentsStack& stack = standalone::DocumentsStack::instance();
        const auto shown = stack.get(stack.selectedIndex);
        return shown && shown->vistraHandle() ? qobject_cast<PdfViewer*>(shown->vistraHandle()->viewer())
                                              : nullptr;
    }

    // The program's window on the login page.
    // `withForm`: the page shows the user id and password form (not the organisation card).
    void showLogin(QSize size = QSize(1280, 860), bool withForm = true) {
        app = std::make_unique<standalone::App>();
        rig.show(app.get(), size);
        navigator = app->view()->navigator();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return navigator->currentRouteName() == QString("AuthPage"); }, 5000));
        form = navigator->currentPage()->findChild<standalone::AuthForm*>();
        if (withForm) {
            ASSERT_TRUE(form);
        }
    }
    // Presses Tab (Shift+Tab when `back`) until the focused widget is the one `wanted` picks.
    void tabTo(const std::function<bool(QWidget*)>& wanted, bool back = false) {
        for (int presses = 0; presses < 80; ++presses) {
            QWidget* focus = QApplication::focusWidget();
            if (focus && wanted(focus)) return;
            rig.press(back ? Qt::Key_Backtab : Qt::Key_Tab);
        }
        FAIL() << "no focus reached after 80 presses of Tab";
    }
    // Logs in from the keyboard alone and waits for the workspace.
    void loginByKeyboard(const QString& shotPrefix = {}) {
        ASSERT_NO_FATAL_FAILURE(
            tabTo([&](QWidget* focus) { return focus == static_cast<QWidget*>(form->useridField()); }, true));
        rig.type(kUser);
        rig.press(Qt::Key_Tab);
        rig.type(kPassword);
        if (!shotPrefix.isEmpty()) rig.shot(shotPrefix + "-login-typed");
        rig.press(Qt::Key_Return);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return navigator->currentRouteName() == QString("OmniPage"); }, 15000));
        page = navigator->currentPage()->findChild<standalone::OmniPage*>();
        if (!page) page = qobject_cast<standalone::OmniPage*>(navigator->currentPage());
        ASSERT_TRUE(page);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return standalone::DocumentsStack::instance().numDoc() == 1; }, 5000));
        rig.wait(300);
    }
    // A visible widget of the page by its object name.
    template <class W = QWidget>
    W* visible(const QString& name) const {
        for (W* widget : page->findChildren<W*>(name))
            if (widget->isVisible()) return widget;
        return nullptr;
    }
    // Waits until the controller has finished opening, selecting and rendering.
    void settled() { ASSERT_NO_FATAL_FAILURE(test::waitWorkspaceSettled(*page, 400)); }
    // Tabs to a toolbar entry, once it is enabled, and presses it with `key`.
    void pressByKeyboard(const QString& step, Qt::Key key) {
        const QString name = standalone::OmniOnboarding::focusName(step);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                auto* entry = visible<standalone::TopEntryButton>(name);
                return entry && entry->entry().enabled;
            },
            10000));
        ASSERT_NO_FATAL_FAILURE(tabTo([&](QWidget* focus) { return focus->objectName() == name; }));
        rig.press(key);
    }
    // Waits for a visible, enabled toolbar entry and clicks it.
    void press(const QString& step) {
        const QString name = standalone::OmniOnboarding::focusName(step);
        standalone::TopEntryButton* entry = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                entry = visible<standalone::TopEntryButton>(name);
                return entry && entry->entry().enabled;
            },
            10000))
            << step.toStdString();
        rig.click(entry);
    }
    // Opens the files through the toolbar's upload entry and the file dialog and waits until they show.
    void open(const QStringList& paths) {
        const int before = standalone::DocumentsStack::instance().numActiveDoc() - 1;
        dialogs.answerFiles(paths);
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.upload")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return allShown(before + int(paths.size())); }, 20000));
        ASSERT_NO_FATAL_FAILURE(settled());
    }
    // A fixture copied into the files folder under `name`; its path.
    QString copyFixture(const QString& fixture, const QString& name) {
        const QString path = files.filePath(name);
        QFile::copy(fixturePath(fixture), path);
        QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return path;
    }
    // Logs in, opens a-contract.pdf and places a PDF signature field on it.
    void loginWithAFieldOnAContract() {
        ASSERT_NO_FATAL_FAILURE(showLogin());
        ASSERT_NO_FATAL_FAILURE(loginByKeyboard());
        ASSERT_NO_FATAL_FAILURE(open({files.filePath(QStringLiteral("a-contract.pdf"))}));
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.addfield")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return standalone::FieldsService::instance().numSigningFieldsPades() == 1; }, 5000));
        ASSERT_NO_FATAL_FAILURE(settled());
    }
    // Opens the confirmation with the toolbar's complete entry and confirms the code sent.
    void confirmWithCode() {
        ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("onboard.omni.top.complete")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return page->authentication()->shownStage() == standalone::AuthPanelStage::authentication &&
                       codeField() && codeField()->isVisible();
            },
            10000));
        const QString code = otp();
        rig.click(codeField());
        rig.type(code);
        rig.click(page->authentication()->findChild<QPushButton*>(QStringLiteral("confirm")));
    }
    static bool allShown(int documents) {
        const auto& stack = standalone::DocumentsStack::instance();
        return stack.numActiveDoc() - 1 == documents && stack.numToRenderDoc() <= 0;
    }
    QLineEdit* codeField() const {
        return page->authentication()->findChild<QLineEdit*>(QStringLiteral("codeField"));
    }
    QString otp() {
        QString code;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !(code = sim->lastOtp(kUser)).isEmpty(); }, 10000));
        return code;
    }
    static void expectCalm(const std::vector<DesktopRig::HoverResult>& results, const QString& screen) {
        EXPECT_FALSE(results.empty()) << screen.toStdString();
        for (const auto& r : results)
            EXPECT_TRUE(r.activity.calm()) << screen.toStdString() << ": " << r.name.toStdString() << ": "
                                           << r.activity.summary().toStdString();
    }
    static void expectMarked(const std::vector<FocusStop>& stops, const QString& screen) {
        EXPECT_FALSE(stops.empty()) << screen.toStdString();
        for (const auto& s : stops)
            EXPECT_TRUE(s.marked()) << screen.toStdString() << ": focus stop " << s.name.toStdString()
                                    << " at " << s.box.x() << "," << s.box.y() << " changes "
                                    << s.changedPixels << " pixels";
    }

    DesktopRig& rig = DesktopRig::instance();
    std::unique_ptr<SimulatorProcess> sim;
    TempHome home;
    QTemporaryDir assets;
    QTemporaryDir files;
    QTemporaryDir saved;
    RecordingFinder finder;
    FakeFileDialogs dialogs;
    standalone::SigningFieldFactory fieldControls;
    std::unique_ptr<standalone::App> app;
    PageNavigator* navigator = nullptr;
    standalone::AuthForm* form = nullptr;
    standalone::OmniPage* page = nullptr;
};

}  // namespace velmora::test
