// The fixture of the process interface's tests on the desktop rig: the simulator for the suite, the
// signing page's services and viewers for each test, the launch of the signer, and what the tests look up
// on the page (fields to sign, command entries, the page thumb's green).
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include "clients/process_platform/calvix_client.h"
#include "clients/process_platform/calvix_config.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/settings/global_settings.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/signer/process/signer_bean.h"
#include "model/store/process/store_service.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_bean.h"
#include "process/fields/field_service.h"
#include "process/fields/field_view_factory.h"
#include "process_screens/shared_views/process_views.h"
#include "process_screens/signing_page/command_row.h"
#include "process_screens/signing_page/signing_bars.h"
#include "process_screens/signing_page/signing_body.h"
#include "process_screens/signing_page/signing_body_error.h"
#include "process_screens/signing_page/signing_complete.h"
#include "process_screens/signing_page/signing_field_lists.h"
#include "process_screens/signing_page/signing_info.h"
#include "process_screens/signing_page/signing_loading.h"
#include "process_screens/signing_page/signing_page.h"
#include "process_screens/signing_page/signing_thumbnails.h"
#include "process_screens/viewer_overlays/field_page.h"
#include "process_screens/viewer_overlays/manipulating_draw.h"
#include "process_screens/viewer_overlays/pdf_viewer_buttom_thumb.h"
#include "support/desktop_rig.h"
#include "support/fake_file_dialogs.h"
#include "support/process_simulator.h"
#include "support/service_reset.h"
#include "support/signing_page_fixture.h"
#include "support/simulator_process.h"
#include "support/test_env.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/custom_pop_menu.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_text.h"

namespace velmora::test {

using namespace velmora::process;

inline const QString kUser = QStringLiteral("giulia.verdi");
inline const QString kPassword = QStringLiteral("Verdi.Test.2026");
inline const QString kDownloadPath =
    QStringLiteral("/api/v2/documents/case/case-qes-1/document/doc-1/download");

class ProcessDesktop;
inline void confirmAndComplete(ProcessDesktop* test, SigningPage& page, test::DesktopRig& rig,
                               CompleteStatusType opensAs = CompleteStatusType::analyzed);

class ProcessDesktop : public test::ServicesTest {
protected:
    static void SetUpTestSuite() { sim = new test::SimulatorProcess(QStringLiteral("process_desktop")); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }
    void SetUp() override {
        ServicesTest::SetUp();
        startProgram(true);
    }
    void TearDown() override {
        test::writeFile(rig.outputDir() + "/run.log", lines.join('\n').toUtf8());
        endProgram();
        ServicesTest::TearDown();
    }

    // The program started anew, its services as at a start, over the cases as the simulator holds them
    // now (a second signer's start after the first one's). The page of the earlier start is gone.
    void restartProgram() {
        endProgram();
        test::resetServices();
        startProgram(false);
    }

    // A start of the program: the log kept in `lines`, the platform at the simulator (with its cases as it
    // made them when `freshCases`), the page's services and viewers.
    void startProgram(bool freshCases) {
        Logger::setRootLevel(Level::All);
        Logger::addRecordListener([this](const LogRecord& r) {
            if (lines.size() < 20000) lines << formatLogLine(r);
        });
        test::startProcessAt(*sim, freshCases);
        test::prepareSigningPage(fieldViews);
        // The wizard button over the viewers, as the program makes it.
        WizardButtonFactory::install(&wizardButtons);
        test::engageProcessLaunch(QStringLiteral("LC-QES-1"));
    }
    void endProgram() {
        SignerBlocSingleton::resetForTests();
        test::releaseSigningPage();
        WizardButtonFactory::install(nullptr);
    }

    // Shows the page for the launch and waits until the case is on the screen; the document is held back
    // by the simulator for a moment so that the start-up screens can be looked at and hovered.
    void openCase(SigningPage& page, bool sweepStartUp = false) {
        sim->fault(
            {{"path", kDownloadPath.toStdString()}, {"delayMs", sweepStartUp ? 6000 : 300}, {"times", 1}});
        rig.show(&page, QSize(1200, 800));
        const GlobalSigningState& board = GlobalSigningState::instance();
        if (sweepStartUp) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return board.processStatus == ProcessStateType::initialized && page.header()->isVisible();
                },
                20000));
            rig.shot("01-start-up");
            expectCalm(rig.hoverSweep(&page, 400), "start-up");
        }
        ASSERT_NO_FATAL_FAILURE(test::waitCaseShown(page, 30000, lines));
        rig.wait(300);
    }

    // Shows the page of the case of launch `code` in a window of `size` and waits until the case is on the
    // screen.
    void openCaseOf(SigningPage& page, const QString& code, QSize size) {
        test::engageProcessLaunch(code);
        rig.show(&page, size);
        ASSERT_NO_FATAL_FAILURE(test::waitCaseShown(page, 30000, lines));
        rig.wait(300);
    }

    // The case of launch `code` shown in a window of `size`, its one field confirmed and the completion
    // dialog open: `dialog`.
    void openCompletionOf(SigningPage& page, const QString& code, QSize size, SigningComplete*& dialog) {
        ASSERT_NO_FATAL_FAILURE(openCaseOf(page, code, size));
        ASSERT_NO_FATAL_FAILURE(confirmAndComplete(this, page, rig));
        dialog = page.completeDialog();
    }

    // The viewer of the selected document.
    static PdfViewerController* viewer() {
        const VelmoraDocument* document =
            StackService::instance().getByKey(StackService::instance().selectedKey);
        return document && document->vistraHandle ? document->vistraHandle->controller.get() : nullptr;
    }

public:
    // The visible view of the field of that key on the page (the overlays may make it anew on a layout).
    static FieldPage* fieldViewOf(SigningPage& page, const QString& key) { return fieldView(page, key); }

protected:
    static FieldPage* fieldView(SigningPage& page, const QString& key) {
        for (FieldPage* v : page.findChildren<FieldPage*>())
            if (v->isVisible() && v->field()->key == key) return v;
        return nullptr;
    }

    static void expectCalm(const std::vector<DesktopRig::HoverResult>& results, const QString& screen) {
        EXPECT_FALSE(results.empty()) << screen.toStdString();
        for (const auto& r : results)
            EXPECT_TRUE(r.activity.calm()) << screen.toStdString() << ": " << r.name.toStdString() << ": "
                                           << r.activity.summary().toStdString();
    }
    static void expectMarked(const std::vector<test::FocusStop>& stops, const QString& screen) {
        EXPECT_FALSE(stops.empty()) << screen.toStdString();
        for (const auto& s : stops)
            EXPECT_TRUE(s.marked()) << screen.toStdString() << ": focus stop " << s.name.toStdString()
                                    << " at " << s.box.x() << "," << s.box.y() << " changes "
                                    << s.changedPixels << " pixels";
    }

    // The visible views of the fields still to sign.
    static QList<FieldPage*> todoViews(SigningPage& page) {
        QList<FieldPage*> views;
        for (FieldPage* v : page.findChildren<FieldPage*>())
            if (v->isVisible() && v->field()->state == FieldState::todo) views << v;
        return views;
    }
    // Pixels of the page thumb's green on the screen in the body, right of `fromX` (in page coordinates).
    int thumbGreenRightOf(SigningPage& page, int fromX) {
        const auto* body = page.findChild<SigningBody*>();
        if (!body) return -1;
        const QRect box(body->mapTo(&page, QPoint(0, 0)), body->size());
        const QImage screen = rig.grab(&page);
        int green = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = std::max(fromX, box.left()); x <= box.right(); ++x)
                if (screen.pixel(x, y) == 0xFF1E8B3C) ++green;
        return green;
    }
    // The entry of `row` whose tooltip or text key is `key`.
    static QWidget* entry(CommandRow* row, const QString& key) { return test::commandEntry(row, key); }
    static QWidget* rightEntry(SigningPage& page, const QString& key) {
        return entry(page.right()->panels(), key);
    }

    // An empty folder "signed" in the test's output.
    QString emptySignedFolder() {
        const QString folder = rig.outputDir() + "/signed";
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    }
    // The same, the answer of the next folder dialog of `dialogs`.
    QString answerSignedFolder(test::FakeFileDialogs& dialogs) {
        const QString folder = emptySignedFolder();
        dialogs.answer(folder);
        return folder;
    }
    // Waits until the case is signed and completed and the dialog shows its result.
    void waitSigned(SigningComplete* dialog) {
        const GlobalSigningState& board = GlobalSigningState::instance();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return board.completeStatus == CompleteStatusType::completed &&
                       dialog->resultView()->isVisible();
            },
            60000))
            << lines.filter("SEVERE").join('\n').toStdString();
    }
    // In the open dialog of a qualified signature with the password field focused: the password and the
    // code the simulator sent typed, the code field left with the focus.
    void typeQesCredentials(SigningComplete* dialog) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QApplication::focusWidget() == dialog->passwordField(); }, 3000));
        rig.type(kPassword);
        QString code;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !(code = sim->lastOtp(kUser)).isEmpty(); }, 10000));
        dialog->codeField()->setFocus();
        rig.type(code);
    }
    // The same, then Return, and the wait until the case is signed.
    void signInDialog(SigningComplete* dialog) {
        ASSERT_NO_FATAL_FAILURE(typeQesCredentials(dialog));
        rig.press(Qt::Key_Return);
        ASSERT_NO_FATAL_FAILURE(waitSigned(dialog));
    }

    // Every field still to do confirmed from the fields-to-sign drawer: its row leads to the field, a click
    // on the selected field confirms it. The drawer is closed again.
    void confirmFromDrawer(SigningPage& page) {
        FieldService& fields = FieldService::instance();
        QStringList todo;
        for (const auto& field : fields.fieldsToSign)
            if (field->state == FieldState::todo && !field->confirmed) todo << field->key;
        for (const QString& key : todo) {
            if (!page.fieldSigning()->isVisible()) rig.click(rightEntry(page, "v3.command.signing.tooltip"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return page.fieldSigning()->isVisible(); }, 5000));
            FieldList* row = nullptr;
            for (FieldList* r : page.fieldSigning()->findChildren<FieldList*>())
                if (r->field()->key == key && r->isVisible()) row = r;
            ASSERT_NE(row, nullptr) << key.toStdString();
            rig.click(row);
            // The view of the selected field, once the jump to it (another document's, maybe) has settled:
            // the overlays may make the view anew meanwhile.
            FieldPage* view = nullptr;
            const auto selectedView = [&] {
                view = nullptr;
                for (FieldPage* v : page.findChildren<FieldPage*>())
                    if (v->field()->key == key && v->field()->isSelected() && v->isVisible()) view = v;
                return view != nullptr;
            };
            ASSERT_TRUE(QTest::qWaitFor(selectedView, 5000));
            rig.wait(700);
            ASSERT_TRUE(QTest::qWaitFor(selectedView, 5000));
            // A click on the selected field confirms it.
            rig.click(view->findChild<QWidget*>("FieldMoveArea"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return fields.getFieldAdded(key)->confirmed; }, 5000));
        }
        if (page.fieldSigning()->isVisible()) rig.click(rightEntry(page, "v3.command.signing.tooltip"));
    }

    // The zoom entry of the right bar, in or out.
    static QWidget* zoomEntry(SigningPage& page, bool in) {
        CommandRow* row = page.right()->navigation();
        for (int i = 0; i < row->items().size(); ++i)
            if (auto zoom = std::dynamic_pointer_cast<const OnDocZoomEvent>(row->items()[i].event);
                zoom && zoom->zoomIn == in)
                return row->itemView(i);
        return nullptr;
    }

    inline static test::SimulatorProcess* sim = nullptr;
    DesktopRig& rig = DesktopRig::instance();
    test::TempHome home;
    FieldPageFactory fieldViews;
    PdfViewerButtomThumbFactory wizardButtons;
    QStringList lines;
};

// Confirms the case's one field with clicks on it (the first selects it when it is not yet) and opens the
// completion dialog.
inline void confirmAndComplete(ProcessDesktop* test, SigningPage& page, test::DesktopRig& rig,
                               CompleteStatusType opensAs) {
    const auto field = FieldService::instance().fieldsToSign[0];
    const auto* body = page.findChild<SigningBody*>();
    const auto inSight = [&](QWidget* area) {
        return QRect(body->mapTo(&page, QPoint(0, 0)), body->size())
            .contains(area->mapTo(&page, area->rect().center()));
    };
    for (int i = 0; i < 3 && !field->confirmed; ++i) {
        FieldPage* view = nullptr;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (view = test->fieldViewOf(page, field->key)) != nullptr; }, 5000));
        // In a low window the field lies out of sight: the wizard button leads to it.
        for (auto* wizard : page.findChildren<PdfViewerButtomThumb*>())
            if (!inSight(view->moveArea()) && wizard->isVisible() && wizard->shown()) {
                rig.click(wizard);
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        view = test->fieldViewOf(page, field->key);
                        return view && inSight(view->moveArea());
                    },
                    5000));
            }
        rig.click(static_cast<QWidget*>(view->moveArea()));
        (void)QTest::qWaitFor([&] { return field->confirmed; }, 1500);
    }
    ASSERT_TRUE(field->confirmed);
    QWidget* complete = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            complete = test::commandEntry(page.command()->end(), "v3.command.complete.btm");
            return complete && complete->isEnabled();
        },
        5000));
    rig.click(complete);
    SigningComplete* dialog = page.completeDialog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible() && dialog->status() == opensAs; }, 20000));
}

}  // namespace velmora::test
