// The signing page against the simulator of the process platform, at 1200 x 800, driven by Qt Test input:
// the page shown for a signer's launch starts the case loading by itself, shows the start-up overlay, then
// header, footer and the loading rectangle; with the case's documents prepared the frame, the viewer and
// the drawers follow, the panels open by the right bar's entries and close each other, the language popup
// switches the texts. Images of each phase under build/test-output/process_run/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "clients/simulator_process.h"
#include "engaged_parameters.h"
#include "helpers/services/localizations/locale_service.h"
#include "helpers/services/settings/environment_properties.h"
#include "helpers/services/settings/global_settings.h"
#include "helpers/theme/app_style.h"
#include "helpers/utils/logger.h"
#include "helpers/widgets/my_button.h"
#include "helpers/widgets/my_text.h"
#include "helpers/widgets/pdf_viewer_widget_factory.h"
#include "main.h"
#include "support/test_env.h"
#include "v3/bloc/signer_bloc.h"
#include "v3/bloc/signer_bloc_singleton.h"
#include "v3/calvix/calvix_client.h"
#include "v3/calvix/calvix_config.h"
#include "v3/calvix/client_environment.h"
#include "v3/logic/signer_bean.h"
#include "v3/logic/signing_conf_command.h"
#include "v3/logic/signing_conf_visible.h"
#include "v3/services/field_service.h"
#include "v3/services/multidoc_service.h"
#include "v3/services/process_service.h"
#include "v3/services/stack_service.h"
#include "v3/signing_pages/command_row.h"
#include "v3/signing_pages/signing_bars.h"
#include "v3/signing_pages/signing_body.h"
#include "v3/signing_pages/signing_field_lists.h"
#include "v3/signing_pages/signing_loading.h"
#include "v3/signing_pages/signing_page.h"

using namespace velmora;
using namespace velmora::process;

namespace {

class SigningPageRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sim = new test::SimulatorProcess(QStringLiteral("process_run")); }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }
    void SetUp() override {
        Logger::resetForTests();
        Logger::addRecordListener([this](const LogRecord& r) { lines << formatLogLine(r); });
        EnvironmentProperties::resetForTests();
        EnvironmentProperties::instance().platformDefault = sim->base();
        AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));
        LocaleService::resetForTests();
        calvixHost = sim->base();
        CalvixConfig::resetForTests();
        CalvixClient::resetForTests();
        SignerBean::resetForTests();
        GlobalSigningState::resetForTests();
        GlobalSettings::resetForTests();
        StackService::resetForTests();
        FieldService::resetForTests();
        MultidocService::resetForTests();
        SigningConfVisible::resetForTests();
        SigningConfCommand::resetForTests();
        SignerBlocSingleton::resetForTests();
        AppStyle::init();
        PdfViewerFactory::install(std::make_shared<PdfViewerWidgetFactory>());
        EngagedParameters parameters;
        parameters.desktop({"tenant=calvix", "brand=velmora", "role=SIGNER", "code=LC-QES-1"});
        AppEngine::instance().setEngagedParameters(parameters);
        SignerBean::instance().processToken.setEngaged(parameters);
    }
    void TearDown() override {
        test::writeFile(test::testOutputDir(QStringLiteral("process_run")) + "/run.log",
                        lines.join('\n').toUtf8());
        SignerBlocSingleton::resetForTests();
        for (const auto& d : StackService::instance().documents) d->vistraHandle.reset();
        QApplication::processEvents();
        StackService::resetForTests();
        FieldService::resetForTests();
        MultidocService::resetForTests();
        PdfViewerFactory::install(nullptr);
        CalvixConfig::resetForTests();
        LocaleService::resetForTests();
        Logger::resetForTests();
    }
    static void shot(QWidget& widget, const QString& name) {
        QApplication::processEvents();
        widget.grab().save(test::testOutputDir(QStringLiteral("process_run")) + "/" + name + ".png");
    }
    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QApplication::processEvents();
    }
    // The right bar's entry whose tooltip key is `key`.
    static QWidget* rightEntry(SigningPage& page, const QString& key) {
        CommandRow* row = page.right()->panels();
        for (int i = 0; i < row->items().size(); ++i)
            if (row->items()[i].tooltipKey.value_or(QString()) == key) return row->itemView(i);
        return nullptr;
    }

    static test::SimulatorProcess* sim;
    QStringList lines;
};

test::SimulatorProcess* SigningPageRunTest::sim = nullptr;

}  // namespace

TEST_F(SigningPageRunTest, PageLoadsTheCaseAndItsPanelsAnswerTheMouse) {
    SigningPage page;
    page.resize(1200, 800);
    page.show();
    ASSERT_NE(page.bloc(), nullptr);
    // The body starts the loading once it is laid out: the start-up overlay covers the window meanwhile.
    const GlobalSigningState& board = GlobalSigningState::instance();
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.processStatus != ProcessStateType::none; }, 5000));
    EXPECT_TRUE(page.startOverlay()->isVisible());
    shot(page, "1-start-up");
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.processStatus == ProcessStateType::initialized; }, 20000))
        << lines.filter("SEVERE").join('\n').toStdString();
    // Initialised: header and footer, the loading rectangle over the full width.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page.header()->isVisible() && !page.startOverlay()->isVisible(); }, 5000));
    EXPECT_EQ(page.bodyOverlay()->geometry(), QRect(0, 30, 1200, 740));
    EXPECT_FALSE(page.command()->isVisible());
    shot(page, "2-process-initialised");

    // The page's own initialisation (documents analysed and shown, fields to sign) is the document
    // handlers' step; here it is run directly, then the page reads the board on the next state.
    bool prepared = false;
    launch(
        [](bool* flag) -> QCoro::Task<> {
            co_await StackService::instance().reset();
            co_await ProcessService::instance().getDocuments();
            co_await MultidocService::instance().prepareDocuments();
            co_await MultidocService::instance().setTodoFields();
            *flag = true;
        }(&prepared),
        Logger(QStringLiteral("test")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return prepared; }, 20000));
    StackService::instance().selectByIndex(1);
    GlobalSigningState::instance().pageStatus = PageStateType::initialized;
    GlobalSigningState::instance().pageWaiting = PageWaitingType::none;
    page.bloc()->add<DoRefreshCommand>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.command()->isVisible() && page.body()->shown(); }, 10000))
        << page.command()->isVisible() << " " << (page.body()->shown() != nullptr) << " "
        << StackService::instance().numDoc() << " " << StackService::instance().selectedIndex << " "
        << SigningConfVisible::instance().commandVisible;
    EXPECT_EQ(page.body()->geometry(), QRect(60, 70, 1080, 700));
    EXPECT_EQ(page.right()->geometry(), QRect(1140, 70, 60, 700));
    shot(page, "3-page-ready");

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
    click(page.fieldSigned()->findChild<QWidget*>("TitleModalClose"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.fieldSigned()->isVisible(); }, 5000));

    // The language popup switches the texts to the other language, the drawers' titles too.
    const bool italian = SignerBean::instance().settings.language == LanguageTypes::italiano;
    const QString other = italian ? "en" : "it";
    click(page.header()->languages()->menu()->button());
    QWidget* entry = nullptr;
    for (QWidget* e : page.header()->languages()->menu()->entries())
        if (e->property("popupValue").toString() == other) entry = e;
    click(entry);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page.header()->languageLabel()->text() == (italian ? "English" : "Italiano"); }, 5000));
    EXPECT_EQ(page.bottom()->text()->text(), LocaleService::translate("v3.footer.left.text"));
    click(rightEntry(page, "v3.command.signing.tooltip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.fieldSigning()->isVisible(); }, 5000));
    EXPECT_EQ(page.fieldSigning()->findChild<MyText*>("TitleModalText")->text(),
              LocaleService::translate("v3.command.signing.title"));
    shot(page, "6-language-" + other);
}
