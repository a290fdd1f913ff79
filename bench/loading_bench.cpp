// Benchmark of the event loop's responsiveness while the process loading chain waits for the platform:
// the simulator delays every answer by 2 s, a 10 ms timer runs during the whole load, and its worst
// lateness is compared with the same timer on an idle loop for the same time. The row's ratio is the
// load's worst lateness divided by the timer's period (0 would be a timer that is never late).
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "bench_support.h"
#include "clients/simulator_process.h"
#include "engaged_parameters.h"
#include "helpers/services/localizations/locale_service.h"
#include "helpers/services/settings/environment_properties.h"
#include "helpers/services/settings/global_settings.h"
#include "main.h"
#include "v3/bloc/signer_bloc.h"
#include "v3/bloc/signer_bloc_singleton.h"
#include "v3/calvix/calvix_client.h"
#include "v3/calvix/client_environment.h"
#include "v3/logic/signer_bean.h"

using namespace velmora;
using namespace velmora::process;

namespace {

constexpr int kPeriodMs = 10;
// Each load takes a few delayed answers (about 10 s); three give the worst case of a run.
constexpr int kLoads = 3;

// Runs `work` until `done` answers true, with a 10 ms timer beside it; the worst lateness in ms.
double worstLateness(const std::function<void()>& work, const std::function<bool()>& done) {
    QElapsedTimer clock;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    double worst = 0;
    qint64 last = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, (now - last) / 1e6 - kPeriodMs);
        last = now;
    });
    clock.start();
    timer.start(kPeriodMs);
    work();
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    timer.stop();
    return worst;
}

bool loaded() {
    const ProcessStateType status = GlobalSigningState::instance().processStatus;
    return status == ProcessStateType::initialized || status == ProcessStateType::failure;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    QTemporaryDir logs;
    bench::startProgramLogging(logs.path());

    test::SimulatorProcess sim(QStringLiteral("bench_loading"));
    sim.fault({{"path", "*"}, {"delayMs", 2000}, {"times", -1}});
    EnvironmentProperties::instance().platformDefault = sim.base();
    AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));
    EngagedParameters parameters;
    parameters.desktop({"tenant=calvix", "brand=velmora", "role=SIGNER", "code=LC-ES-1"});
    AppEngine::instance().setEngagedParameters(parameters);
    calvixHost = ClientEnvironment::envHost(QStringLiteral("calvix"));

    std::vector<double> ours;
    std::vector<double> idle;
    for (int i = 0; i < kLoads; ++i) {
        SignerBean::resetForTests();
        GlobalSigningState::resetForTests();
        GlobalSettings::resetForTests();
        CalvixConfig::resetForTests();
        CalvixClient::resetForTests();
        SignerBean::instance().processToken.setEngaged(parameters);
        std::shared_ptr<SignerBloc> bloc;
        QElapsedTimer took;
        took.start();
        ours.push_back(worstLateness(
            [&] {
                bloc = SignerBloc::create();
                bloc->add<OnInitProcessEvent>();
            },
            loaded));
        const qint64 loadMs = took.elapsed();
        if (GlobalSigningState::instance().processStatus != ProcessStateType::initialized)
            bench::fail(QStringLiteral("the load failed: ") + SignerBean::instance().errorCode);
        bloc->close();
        SignerBlocSingleton::resetForTests();
        QElapsedTimer waited;
        idle.push_back(worstLateness([&] { waited.start(); }, [&] { return waited.elapsed() >= loadMs; }));
    }
    bench::PairTimes times{bench::statsOf(ours), bench::statsOf(idle)};
    bench::Row row(QStringLiteral("Loading chain"), QStringLiteral("ES case, every answer 2 s late, 10 ms timer"),
                   QStringLiteral("timer's worst lateness during a load"),
                   QStringLiteral("same timer on an idle loop"), kLoads, times);
    row.ratio = times.ours.max / kPeriodMs;
    bench::printRow(row);
    (void)options;
    return 0;
}
