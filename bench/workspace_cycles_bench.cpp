// Benchmark of the workspace controller over many open-sign-undo cycles against the simulator (internal:
// there is no outside reference; one cycle per run, after the warm-up cycles): each cycle opens a PDF through
// the file dialog, adds a signature field, asks for a code, signs with it, undoes the signing and removes the
// document (so every cycle starts from the same workspace). At the end it counts what is still running: the
// controller's pollers and the clock's active timers (the open-with watcher's pause is the one expected).
// Beside it, the time each event's handler holds the event loop before its first wait, as a ratio to one 200
// ms poll period.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <numeric>
#include <set>

#include "bench_support.h"
#include "clients/signing_service/standalone/tarvos_client.h"
#include "clients/signing_service/standalone/tarvos_config.h"
#include "core/app/app_engine.h"
#include "core/app/globals.h"
#include "core/settings/global_settings.h"
#include "core/utils/platform_information.h"
#include "model/signer/standalone/bind_models.h"
#include "standalone/workspace_controller/method_channel_omni_bloc.h"
#include "standalone/workspace_controller/omni_bloc.h"
#include "support/documents_test_support.h"
#include "support/simulator_process.h"

using namespace velmora;
using namespace velmora::standalone;
using velmora::test::runTask;

namespace {

constexpr double kPollPeriodMs = 200;
const QString kUser = QStringLiteral("mario.rossi");
const QString kPassword = QStringLiteral("Rossi.Test.2026");

// The system clock, keeping a register of the timers it made so that the ones still running can be
// counted.
class CountingClock final : public Clock {
public:
    std::unique_ptr<ClockTimer> createTimer() override {
        return std::make_unique<Counted>(Clock::createTimer(), _timers);
    }
    int active() const {
        return int(std::count_if(_timers.begin(), _timers.end(), [](auto* t) { return t->isActive(); }));
    }
    int live() const { return int(_timers.size()); }

private:
    class Counted final : public ClockTimer {
    public:
        Counted(std::unique_ptr<ClockTimer> inner, std::set<ClockTimer*>& timers)
            : _inner(std::move(inner)), _timers(timers) {
            _timers.insert(this);
            // A copy of the callback: it may destroy this timer (a finished pause does).
            _inner->onTimeout = [this] {
                if (auto callback = onTimeout) callback();
            };
        }
        ~Counted() override { _timers.erase(this); }
        void start(qint64 ms, bool repeat) override { _inner->start(ms, repeat); }
        void stop() override { _inner->stop(); }
        bool isActive() const override { return _inner->isActive(); }

    private:
        std::unique_ptr<ClockTimer> _inner;
        std::set<ClockTimer*>& _timers;
    };

    std::set<ClockTimer*> _timers;
};

// The document services as the workspace tests set them up (temporary home, fake dialogs, viewers that
// read the page list without a widget), driven here outside a test run.
class Workspace : public test::DocumentsTest {
public:
    void TestBody() override {}
    void setUp() { SetUp(); }
    void tearDown() { TearDown(); }
    using DocumentsTest::dialogs;
    using DocumentsTest::file;
    using DocumentsTest::pdf;
    using DocumentsTest::service;
    using DocumentsTest::stack;
};

// Turns the event loop until `done`, at most `ms` (times the time scale); false when that ran out.
bool waitUntil(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > bench::options().limitMs(ms)) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    // Never destroyed: timers of the program's singletons may outlive main.
    auto& clock = *new CountingClock;
    Clock::setForTests(&clock);

    test::SimulatorProcess sim(QStringLiteral("bench_workspace_cycles"));
    sim.setServices({QStringLiteral("TARVOS")});
    Workspace workspace;
    workspace.setUp();
    QTemporaryDir assets;
    AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));
    experience = QStringLiteral("v2");
    runTask(LocaleService::instance().change(LanguageTypes::english));
    test::pointProgramAt(sim.base(), assets.path());
    auto& config = TarvosConfig::instance();
    config.tarvosClient = config.makeEndpoint(sim.base(), QStringLiteral("TARVOS"));
    Signer& signer = Signer::instance();
    signer.userid = kUser;
    signer.password = kPassword;
    const auto account = runTask(TarvosClient::instance().getSigner(
        config.tarvosClient, &signer, QStringLiteral("true"), QStringLiteral("true")));
    if (!account.isSuccess()) bench::fail(QStringLiteral("the simulator refused the account"));
    BindModels::bindGetSigner(signer, account);
    PlatformInformation::init();
    OrderedJson document = account.settingsB64.isEmpty()
                               ? OrderedJson::object()
                               : GlobalSettings::parserJsonFromServer(account.settingsB64);
    if (document.empty()) document = runTask(GlobalSettings::parserJsonFromAssets());
    GlobalSettings::fromJson(document);
    BindModels::bindSignerSettings();
    // The presets' images are composed on the pool; a new field takes a copy of the preset chosen.
    if (!waitUntil(
            [&] {
                return std::all_of(
                    signer.signatureSettings.begin(), signer.signatureSettings.end(),
                    [](const auto& preset) { return !preset->preference->completeImage.isEmpty(); });
            },
            10000) ||
        signer.fieldInstance(MySignType::pades).preference->completeImage.isEmpty())
        bench::fail(QStringLiteral("no signature image"));

    const auto bloc = OmniBloc::create();
    QStringList states;
    QObject::connect(bloc.get(), &BlocBase::stateChanged, [&] { states << bloc->state()->name(); });
    std::vector<double> handlerMs;
    // Sends an event and keeps the time its handler ran before it first waited.
    bool timed = false;
    const auto send = [&](auto event) {
        QElapsedTimer took;
        took.start();
        bloc->add(std::move(event));
        if (timed) handlerMs.push_back(took.nsecsElapsed() / 1e6);
    };
    const auto expect = [&](const QString& name, int from) {
        if (!waitUntil([&] { return states.mid(from).contains(name); }))
            bench::fail(QStringLiteral("no ") + name + QStringLiteral(" after: ") +
                        states.mid(from).join(' '));
    };

    const QString path = workspace.file(QStringLiteral("contract.pdf"), Workspace::pdf());
    const int cycles = options.warmups + options.runs;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        timed = cycle >= options.warmups;
        states.clear();
        const int before = Workspace::stack().numDoc();
        workspace.dialogs.answerFiles(QStringList{path});
        send(std::make_shared<const OnUploadEvent>());
        expect(QStringLiteral("LoadedState"), 0);
        if (Workspace::stack().numDoc() != before + 1) bench::fail(QStringLiteral("the file was not opened"));
        const auto opened = Workspace::stack().get(before);
        Workspace::stack().selectByKey(opened->key);
        if (!FieldsService::instance().addSignPadesHandle()) bench::fail(QStringLiteral("no field added"));

        int from = int(states.size());
        send(std::make_shared<const AuthenticationEvent>());
        expect(QStringLiteral("AuthenticationState"), from);
        Workspace::service().submissionParams.setOtp(sim.lastOtp(kUser),
                                                     Signer::instance().session.otpRequest());
        workspace.dialogs.answer(std::nullopt);  // the save dialog cancelled: the signed copy waits
        from = int(states.size());
        send(std::make_shared<const ProcessEvent>(SignProgressStatusType::processing));
        expect(QStringLiteral("SignedState"), from);
        expect(QStringLiteral("LoadedState"), int(states.indexOf(QStringLiteral("SignedState"), from)));
        if (!opened->signed_) bench::fail(QStringLiteral("the document was not signed"));

        send(std::make_shared<const OnUndoDocumentsEvent>());
        if (!waitUntil([] { return !shared::StoreService::instance().pendingSave; }))
            bench::fail(QStringLiteral("the undo did not end"));

        from = int(states.size());
        send(std::make_shared<const OnDeleteDocumentEvent>(opened->key));
        expect(QStringLiteral("DocRemoveState"), from);
    }
    // Pauses and readings under way end within a poll period or two.
    QElapsedTimer settle;
    settle.start();
    waitUntil([&] { return settle.elapsed() > options.limitMs(1000); });

    const int pollers =
        int(bloc->progressPolling()) + int(bloc->uploadingPolling()) + int(bloc->selectingPolling());
    const int timers = clock.active();
    const int watchers = MethodChannelOmniBloc::instance().watchers();
    const double mean = std::accumulate(handlerMs.begin(), handlerMs.end(), 0.0) / double(handlerMs.size());

    const auto constant = [](double value) { return bench::Stats{value, value, value}; };
    bench::Row left(QStringLiteral("Workspace cycles"),
                    QStringLiteral("after %1 open-sign-undo cycles (simulator)").arg(cycles),
                    QStringLiteral("controller pollers + clock timers running"),
                    QStringLiteral("expected: the open-with watcher's pause"), cycles,
                    {constant(pollers + timers), constant(watchers)});
    left.unit = QStringLiteral("running");
    left.noRatio = true;
    left.internal = true;
    bench::printRow(left);
    bench::Row handlers(QStringLiteral("Workspace cycles"),
                        QStringLiteral("handler time before its first wait, ratio of the mean"),
                        QStringLiteral("handler"), QStringLiteral("one poll period"), int(handlerMs.size()),
                        {bench::statsOf(handlerMs), constant(kPollPeriodMs)});
    handlers.ratio = mean / kPollPeriodMs;
    handlers.internal = true;
    bench::printRow(handlers);
    std::fprintf(stderr, "pollers %d, active timers %d (live %d), watchers %d, handler mean %.3f ms\n",
                 pollers, timers, clock.live(), watchers, mean);

    bloc->close();
    MethodChannelOmniBloc::instance().stop();
    waitUntil([] { return !MethodChannelOmniBloc::instance().isWatching(); }, 2000);
    return 0;
}
