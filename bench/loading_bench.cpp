// Benchmark of the event loop's responsiveness while the process loading chain runs against the platform:
// the simulator delays every answer by 300 ms, a 10 ms timer runs during the whole load, and its worst
// lateness is compared with the same timer on an idle loop for the same time (internal: there is no outside
// reference). The row's ratio is the median over the loads of each load's worst lateness, against the 50 ms
// a window may pause (the median, as on a loaded machine the idle loop's own worst case reaches seconds).
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "bench_support.h"
#include "clients/process_platform/calvix_client.h"
#include "clients/process_platform/client_environment.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/localization/locale_service.h"
#include "core/settings/environment_properties.h"
#include "core/settings/global_settings.h"
#include "model/signer/process/signer_bean.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "support/simulator_process.h"

using namespace velmora;
using namespace velmora::process;

namespace {

constexpr int kPeriodMs = 10;
constexpr int kDelayMs = 300;
// The longest pause of the window's event loop that goes unnoticed.
constexpr double kPauseBoundMs = 50;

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
    sim.fault({{"path", "*"}, {"delayMs", kDelayMs}, {"times", -1}});
    EnvironmentProperties::instance().platformDefault = sim.base();
    AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));
    EngagedParameters parameters;
    parameters.desktop({"tenant=calvix", "brand=velmora", "role=SIGNER", "code=LC-ES-1"});
    AppEngine::instance().setEngagedParameters(parameters);
    calvixHost = ClientEnvironment::envHost(QStringLiteral("calvix"));

    std::vector<double> ours;
    std::vector<double> idle;
    for (int i = 0; i < options.warmups + options.runs; ++i) {
        const bool timed = i >= options.warmups;
        SignerBean::resetForTests();
        GlobalSigningState::resetForTests();
        GlobalSettings::resetForTests();
        CalvixConfig::resetForTests();
        CalvixClient::resetForTests();
        SignerBean::instance().processToken.setEngaged(parameters);
        std::shared_ptr<SignerBloc> bloc;
        QElapsedTimer took;
        took.start();
        const double lateness = worstLateness(
            [&] {
                bloc = SignerBloc::create();
                bloc->add<OnInitProcessEvent>();
            },
            loaded);
        const qint64 loadMs = took.elapsed();
        if (GlobalSigningState::instance().processStatus != ProcessStateType::initialized)
            bench::fail(QStringLiteral("the load failed: ") + SignerBean::instance().errorCode);
        bloc->close();
        SignerBlocSingleton::resetForTests();
        QElapsedTimer waited;
        const double idleLateness =
            worstLateness([&] { waited.start(); }, [&] { return waited.elapsed() >= loadMs; });
        if (timed) {
            ours.push_back(lateness);
            idle.push_back(idleLateness);
        }
    }
    bench::PairTimes times{bench::statsOf(ours), bench::statsOf(idle)};
    bench::Row row(
        QStringLiteral("Loading chain"),
        QStringLiteral("ES case, every answer 300 ms late: median worst event-loop lateness / 50 ms"),
        QStringLiteral("10 ms timer's worst lateness during a load"),
        QStringLiteral("same timer on an idle loop"), options.runs, times);
    row.ratio = times.ours.median / kPauseBoundMs;
    row.internal = true;
    row.goal = 1.0;
    bench::printRow(row);
    return 0;
}
