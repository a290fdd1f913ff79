// The signing page against the simulator of the process platform, at 1200 x 800, driven by Qt Test input:
// the page shown for a signer's launch loads the case by itself (start-up overlay, then header, footer and
// the loading rectangle, then the whole frame with the case's viewer). One run opens the panels from the
// right bar and switches the language from the header; the other signs the case: every field to sign
// confirmed from the fields-to-sign drawer, the command bar's complete entry, the code the platform sent,
// the signed PDF saved in the chosen folder and checked by pdfsig. Images of each phase under
// build/test-output/process_run/<test>/.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include "clients/process_platform/calvix_client.h"
#include "clients/process_platform/calvix_config.h"
#include "clients/process_platform/client_environment.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/settings/environment_properties.h"
#include "core/settings/global_settings.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/signer/process/signer_bean.h"
#include "model/store/process/store_service.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_service.h"
#include "process/fields/field_view_factory.h"
#include "process/services/process_service.h"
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
#include "process_screens/signing_page/signing_thumbnails.h"
#include "process_screens/viewer_overlays/field_page.h"
#include "support/fake_file_dialogs.h"
#include "support/process_simulator.h"
#include "support/service_reset.h"
#include "support/signing_page_fixture.h"
#include "support/simulator_process.h"
#include "support/test_env.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"
#include "viewkit/theme/app_style.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_text.h"

using namespace velmora;
using namespace velmora::process;

namespace {

const QString kUser = QStringLiteral("giulia.verdi");
const QString kPassword = QStringLiteral("Verdi.Test.2026");
const QString kDownloadPath = QStringLiteral("/api/v2/documents/case/case-qes-1/document/doc-1/download");

class SigningPageRunTest : public test::ServicesTest {
protected:
    static void SetUpTestSuite() { sim = new test::SimulatorProcess(QStringLiteral("process_run")); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }
    void SetUp() override {
        ServicesTest::SetUp();
        output = test::testOutputDir(QStringLiteral("process_run/") +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        test::startProcessAt(*sim);
        test::prepareSigningPage(fieldViews);
        test::engageProcessLaunch(QStringLiteral("LC-QES-1"));
    }
    void TearDown() override {
        test::writeFile(output + "/run.log", lines.join('\n').toUtf8());
        for (const QString& secret : secrets)
            for (const QString& line : lines)
                EXPECT_FALSE(!secret.isEmpty() && line.contains(secret)) << line.toStdString();
        SignerBlocSingleton::resetForTests();
        test::releaseSigningPage();
        ServicesTest::TearDown();
    }
    void shot(QWidget& widget, const QString& name) const {
        QApplication::processEvents();
        widget.grab().save(output + "/" + name + ".png");
    }
    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QApplication::processEvents();
    }
    // The entry of `row` whose tooltip or text key is `key`.
    static QWidget* entry(CommandRow* row, const QString& key) { return test::commandEntry(row, key); }
    static QWidget* rightEntry(SigningPage& page, const QString& key) {
        return entry(page.right()->panels(), key);
    }

    // Shows the page for the launch and waits through its phases until the case is on the screen: the
    // start-up overlay, then (the document held back by the simulator for a moment) header, footer and the
    // loading rectangle, then the frame with the case's viewer.
    void openCase(SigningPage& page) {
        sim->fault({{"path", kDownloadPath.toStdString()}, {"delayMs", 2500}, {"times", 1}});
        page.resize(1200, 800);
        page.show();
        ASSERT_NE(page.bloc(), nullptr);
        const GlobalSigningState& board = GlobalSigningState::instance();
        // The body starts the loading once it is laid out: the start-up overlay covers the window meanwhile.
        ASSERT_TRUE(QTest::qWaitFor([&] { return board.processStatus != ProcessStateType::none; }, 5000));
        EXPECT_TRUE(page.startOverlay()->isVisible());
        shot(page, "1-start-up");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return board.processStatus == ProcessStateType::initialized && page.header()->isVisible() &&
                       !page.startOverlay()->isVisible();
            },
            20000))
            << lines.filter("SEVERE").join('\n').toStdString();
        // Initialised, the documents still coming: header and footer, the loading rectangle over the full
        // width.
        ASSERT_NE(board.pageStatus, PageStateType::initialized);
        EXPECT_EQ(page.bodyOverlay()->geometry(), QRect(0, 30, 1200, 740));
        EXPECT_FALSE(page.command()->isVisible());
        shot(page, "2-process-initialised");
        ASSERT_NO_FATAL_FAILURE(test::waitCaseShown(page, 20000, lines));
        EXPECT_EQ(page.body()->geometry(), QRect(60, 70, 1080, 700));
        EXPECT_EQ(page.right()->geometry(), QRect(1140, 70, 60, 700));
        // The page, narrower than the body, stands in the middle of the view (the body less the page
        // thumb's strip at its right) without a horizontal scroll bar.
        const VelmoraDocument* shown =
            StackService::instance().get(MultidocService::instance().getDocSelected());
        ASSERT_TRUE(shown && shown->vistraHandle && shown->vistraHandle->controller);
        const PdfViewerController& viewer = *shown->vistraHandle->controller;
        const QRectF onView = viewer.transformation().mapRect(viewer.pageRect(1));
        ASSERT_LT(onView.width(), page.body()->width());
        constexpr int kThumbStrip = 44;
        EXPECT_NEAR(onView.center().x(), (page.body()->width() - kThumbStrip) / 2.0, 3)
            << onView.left() << ".." << onView.right();
        auto* area = qobject_cast<QAbstractScrollArea*>(page.body()->shown());
        ASSERT_TRUE(area);
        // Qt hides a scroll bar whose range went to nothing one event-loop turn later (the viewer was
        // built smaller than the body).
        EXPECT_TRUE(QTest::qWaitFor([&] { return !area->horizontalScrollBar()->isVisible(); }, 5000))
            << area->horizontalScrollBar()->maximum();
        EXPECT_EQ(viewer.viewSize(), QSizeF(page.body()->size() - QSize(kThumbStrip, 0)));
        shot(page, "3-page-ready");
    }

    static test::SimulatorProcess* sim;
    // The signed copies and the program's folders go under this home.
    test::TempHome home;
    // The program's field views, as the program installs them.
    FieldPageFactory fieldViews;
    QString output;
    QStringList lines;
    QStringList secrets;
};

test::SimulatorProcess* SigningPageRunTest::sim = nullptr;

}  // namespace

TEST_F(SigningPageRunTest, PageLoadsTheCaseAndItsPanelsAnswerTheMouse) {
    SigningPage page;
    openCase(page);
    if (HasFatalFailure()) return;

    // The right bar opens the drawers; opening one closes the other.
    click(rightEntry(page, "v3.command.signing.tooltip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.fieldSigning()->isVisible(); }, 5000));
    EXPECT_FALSE(page.fieldSigned()->isVisible());
    EXPECT_FALSE(page.fieldSigning()->list()->findChildren<FieldList*>().isEmpty());
    shot(page, "4-fields-to-sign");
    click(rightEntry(page, "v3.command.signed.tooltip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.fieldSigned()->isVisible(); }, 5000));
    EXPECT_FALSE(page.fieldSigning()->isVisible());
    shot(page, "5-signed-fields");
    // The thumbnails drawer lists the case's document; its first page, once drawn, selects page 1.
    click(rightEntry(page, "v3.command.thumbnail.tooltip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.thumbnails()->card()->isVisible(); }, 5000));
    EXPECT_FALSE(page.fieldSigned()->isVisible());
    ASSERT_EQ(page.thumbnails()->tiles().size(), 1);
    ThumbnailTile* tile = page.thumbnails()->tiles().first();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile->header()->isVisible(); }, 5000));
    click(tile->header());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !tile->pages().isEmpty() && !tile->pages()[0]->image().isNull(); }, 10000));
    shot(page, "6-thumbnails");
    click(tile->pages()[0]);
    EXPECT_EQ(StackService::instance().selectedIndex, 1);
    // The command bar's info entry opens the case card and closes the drawer.
    click(entry(page.command()->start(), "v3.command.info.btm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.info()->card()->isVisible(); }, 5000));
    EXPECT_FALSE(page.thumbnails()->card()->isVisible());
    shot(page, "7-info");
    click(page.info()->findChild<QWidget*>("TitleModalClose"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.info()->card()->isVisible(); }, 5000));

    // The language popup switches the texts to the other language, the drawers' titles too.
    const bool italian = SignerBean::instance().settings.language == LanguageTypes::italiano;
    const QString other = italian ? "en" : "it";
    click(page.header()->languages()->menu()->button());
    QWidget* choice = nullptr;
    for (QWidget* e : page.header()->languages()->menu()->entries())
        if (e->property("popupValue").toString() == other) choice = e;
    click(choice);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page.header()->languageLabel()->text() == (italian ? "English" : "Italiano"); }, 5000));
    EXPECT_EQ(page.bottom()->text()->text(), LocaleService::translate("v3.footer.left.text"));
    click(rightEntry(page, "v3.command.signing.tooltip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.fieldSigning()->isVisible(); }, 5000));
    EXPECT_EQ(page.fieldSigning()->findChild<MyText*>("TitleModalText")->text(),
              LocaleService::translate("v3.command.signing.title"));
    shot(page, "8-language-" + other);
}

TEST_F(SigningPageRunTest, SignerConfirmsEveryFieldCompletesWithTheSentCodeAndGetsASignedPdf) {
    test::FakeFileDialogs dialogs;
    const QString folder = output + "/signed";
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    dialogs.answer(folder);
    secrets << QStringLiteral("LC-QES-1") << kPassword;

    SigningPage page;
    openCase(page);
    if (HasFatalFailure()) return;
    FieldService& fields = FieldService::instance();
    ASSERT_GE(fields.numToConfirm(), 1);
    const auto completeEnabled = [&] {
        const auto& items = page.command()->end()->items();
        return std::any_of(items.begin(), items.end(), [](const CommandItem& i) {
            return i.locKey.value_or(QString()) == "v3.command.complete.btm" && i.enabled;
        });
    };
    EXPECT_FALSE(completeEnabled());

    // Every field to do: its row in the fields-to-sign drawer selects it on its page, its tick confirms it.
    click(rightEntry(page, "v3.command.signing.tooltip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.fieldSigning()->isVisible(); }, 5000));
    shot(page, "4-fields-to-sign");
    QStringList todo;
    for (const auto& field : fields.fieldsToSign)
        if (field->state == FieldState::todo && !field->confirmed) todo << field->key;
    for (int i = 0; i < todo.size(); ++i) {
        if (!page.fieldSigning()->isVisible()) {
            click(rightEntry(page, "v3.command.signing.tooltip"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return page.fieldSigning()->isVisible(); }, 5000));
        }
        FieldList* row = nullptr;
        for (FieldList* r : page.fieldSigning()->findChildren<FieldList*>())
            if (r->field()->key == todo[i] && r->isVisible()) row = r;
        click(row);
        // The viewer may build its overlays again at any turn of the loop (the signed fields found by an
        // analysis still running), so the field's view is looked up again after each turn.
        FieldPage* view = nullptr;
        const auto selectedView = [&] {
            view = nullptr;
            for (FieldPage* v : page.findChildren<FieldPage*>())
                if (v->field()->key == todo[i] && v->field()->isSelected() && v->isVisible()) view = v;
            return view != nullptr;
        };
        ASSERT_TRUE(QTest::qWaitFor(selectedView, 5000));
        shot(page, QString("5-field-%1-selected").arg(i + 1));
        // A click on the selected field confirms it.
        ASSERT_TRUE(QTest::qWaitFor(selectedView, 5000));
        click(view->findChild<QWidget*>("FieldMoveArea"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return fields.getFieldAdded(todo[i])->confirmed; }, 5000));
    }
    EXPECT_EQ(fields.numToConfirm(), 0);
    // With nothing left to confirm the complete entry turns on.
    ASSERT_TRUE(QTest::qWaitFor(completeEnabled, 5000));
    shot(page, "6-fields-confirmed");

    // Complete: the dialog asks for the code the platform sent and the signature password.
    click(entry(page.command()->end(), "v3.command.complete.btm"));
    SigningComplete* dialog = page.completeDialog();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog->isVisible() && dialog->status() == CompleteStatusType::analyzed; }, 20000))
        << lines.filter("SEVERE").join('\n').toStdString();
    QString code;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(code = sim->lastOtp(kUser)).isEmpty(); }, 10000));
    QTest::keyClicks(dialog->codeField(), code);
    // A qualified signature also asks for the signature password.
    ASSERT_TRUE(dialog->passwordField()->isVisible());
    QTest::keyClicks(dialog->passwordField(), kPassword);
    shot(page, "7-complete-dialog");

    // The language entry's event switches the texts while the dialog is open; what was typed stays.
    const LanguageTypes before = SignerBean::instance().settings.language;
    const LanguageTypes other =
        before == LanguageTypes::italiano ? LanguageTypes::english : LanguageTypes::italiano;
    for (const LanguageTypes language : {other, before}) {
        page.bloc()->add<OnChangeLanguages>(language);
        const QString label = language == LanguageTypes::english ? "English" : "Italiano";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QWidget* back = entry(page.command()->start(), "v3.command.back.btm");
                return page.header()->languageLabel()->text() == label && back && back->isVisible() &&
                       dialog->isVisible();
            },
            5000));
        EXPECT_EQ(dialog->codeField()->text(), code);
        EXPECT_EQ(dialog->passwordField()->text(), kPassword);
        if (language == other) shot(page, "8-complete-dialog-other-language");
    }

    // The drawer left open stays under the dialog: the whole confirm button takes the pointer.
    ASSERT_TRUE(page.fieldSigning()->isVisible());
    QPushButton* confirm = dialog->confirmButton();
    for (const QPoint& at :
         {QPoint(2, confirm->height() / 2), QPoint(confirm->width() - 3, confirm->height() / 2)})
        EXPECT_EQ(page.childAt(confirm->mapTo(&page, at)), confirm);
    click(confirm);
    // Signed, put back and saved; the signed document is shown again, the dialog shows the result.
    const GlobalSigningState& board = GlobalSigningState::instance();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return board.completeStatus == CompleteStatusType::completed && dialog->resultView()->isVisible();
        },
        60000))
        << lines.filter("SEVERE").join('\n').toStdString();
    shot(page, "9-completed");
    const QStringList saved = QDir(folder).entryList({"*.pdf"}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << saved.join(',').toStdString();

    // Closed, the page shows the signed document; the signed-fields drawer lists its one signature.
    click(dialog->closeResultButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000));
    click(rightEntry(page, "v3.command.signed.tooltip"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !page.fieldSigned()->findChildren<SignedItem*>().isEmpty(); }, 5000));
    const QList<SignedItem*> signatures = page.fieldSigned()->findChildren<SignedItem*>();
    ASSERT_EQ(signatures.size(), 1);
    EXPECT_EQ(signatures[0]->signerName(), "Giulia Verdi");
    EXPECT_EQ(signatures[0]->result(), "S");
    shot(page, "10-signed-fields");

    const QString pdfsig = QStandardPaths::findExecutable("pdfsig");
    if (pdfsig.isEmpty()) GTEST_SKIP() << "pdfsig is missing (poppler-utils, installed by scripts/setup)";
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(pdfsig, {folder + "/" + saved.first()});
    ASSERT_TRUE(check.waitForFinished(60000));
    const QString report = QString::fromUtf8(check.readAll());
    EXPECT_EQ(report.count("Signature Validation: Signature is Valid."), 1) << report.toStdString();
}

TEST_F(SigningPageRunTest, CaseThePlatformRefusesTurnsThePageIntoItsErrorBody) {
    sim->fault({{"path", "/api/v2/cases/case/case-qes-1/get"},
                {"errorCode", "A.PROCESS"},
                {"errorMessage", "Case locked"},
                {"times", 1}});
    SigningPage page;
    page.resize(1200, 800);
    page.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.errorBody()->isVisible(); }, 20000))
        << lines.filter("SEVERE").join('\n').toStdString();
    const SignerBean& bean = SignerBean::instance();
    EXPECT_EQ(bean.errorCode, "A.PROCESS");
    EXPECT_FALSE(bean.errorSubCode.isEmpty());
    // The platform's code and sub-code, then the program's text for the code, in dark red.
    EXPECT_EQ(SigningBodyError::errorLine(),
              "[A.PROCESS-" + bean.errorSubCode + "]: " + LocaleService::translate("v3.error.A.PROCESS"));
    EXPECT_FALSE(LocaleService::translate("v3.error.A.PROCESS").isEmpty());
    EXPECT_TRUE(SigningBodyError::errorTooltip().contains("color:#761805"));
    // Refused while the process starts, before header and footer have a height: the error body alone
    // fills the window.
    EXPECT_EQ(page.errorBody()->geometry(), QRect(0, 0, 1200, 800));
    EXPECT_FALSE(page.command()->isVisible());
    EXPECT_FALSE(page.body()->isVisible());
    shot(page, "error-body");
}
