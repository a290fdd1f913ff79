// Benchmark of the process completion against the simulator: a case of three documents, one field on
// each, signed, put back and saved with every platform answer 100 ms late. Documents are signed, put and
// saved one after the other, so the run can take no less than its answers' delays; the row's ratio is the
// run's total time divided by the sum of those delays (100 ms times the requests the run made). Internal:
// there is no outside reference. A completed case cannot be completed again: each run (the warm-up runs
// too) starts a simulator of its own and loads the case afresh.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "bench_support.h"
#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/settings/global_settings.h"
#include "model/signer/process/signer_bean.h"
#include "model/store/process/store_service.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_bloc_singleton.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_service.h"
#include "process/services/process_service.h"
#include "support/fake_file_dialogs.h"
#include "support/process_field_placing.h"
#include "support/process_simulator.h"
#include "support/simulator_process.h"
#include "support/test_env.h"

using namespace velmora;
using namespace velmora::process;

namespace {

constexpr int kDelayMs = 100;

int requestCount(test::SimulatorProcess& sim) {
    return static_cast<int>(sim.requests().size());
}

struct Completion {
    double totalMs = 0;
    int requests = 0;
};

// Loads the case from a new simulator, places a field on each document, then times the completion;
// `pauses`, when given, watches the event loop during the completion.
Completion completeOnce(const QString& folder, test::FakeFileDialogs& dialogs, bench::PauseWatch* pauses) {
    dialogs.answer(folder);
    test::SimulatorProcess sim(QStringLiteral("bench_process_completion"));
    // The platform host is set before the endpoint is made again: a client made first would build its
    // endpoint from the previous (or an empty) host and every call would fail.
    test::startProcessAt(sim);
    SignerBean::resetForTests();
    GlobalSigningState::resetForTests();
    GlobalSettings::resetForTests();
    MultidocService::resetForTests();
    FieldService::resetForTests();
    StackService::resetForTests();
    StoreService::resetForTests();
    EngagedParameters parameters;
    parameters.desktop({"tenant=calvix", "brand=velmora", "role=SIGNER", "code=LC-TWO-1"});
    AppEngine::instance().setEngagedParameters(parameters);
    SignerBean::instance().processToken.setEngaged(parameters);
    StoreService::instance().init();

    // The case, its three documents and a field on each, the code sent and typed with the password.
    auto bloc = SignerBloc::create();
    bloc->add<OnInitProcessEvent>();
    while (GlobalSigningState::instance().processStatus != ProcessStateType::initialized) {
        if (GlobalSigningState::instance().processStatus == ProcessStateType::failure)
            bench::fail(QStringLiteral("the load failed: ") + SignerBean::instance().errorCode);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    bloc->close();
    test::runTask(StackService::instance().reset());
    if (test::runTask(ProcessService::instance().getDocuments()) != 3)
        bench::fail(QStringLiteral("not 3 documents"));
    for (int index = 1; index <= 3; ++index) test::placeProcessField(index, 1);
    SignerBean& signer = SignerBean::instance();
    if (!test::runTask(ProcessService::instance().sendOtp()).isEmpty())
        bench::fail(QStringLiteral("no code sent"));
    signer.submission.password = QStringLiteral("Verdi.Test.2026");
    signer.typeOtp(sim.lastOtp(QStringLiteral("giulia.verdi")));

    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files))
        QFile::remove(folder + QLatin1Char('/') + name);
    sim.clearRequests();
    sim.fault({{"path", "*"}, {"delayMs", kDelayMs}, {"times", -1}});
    QElapsedTimer took;
    took.start();
    if (pauses) pauses->start();
    test::runTask(MultidocService::instance().executeComplete());
    if (pauses) pauses->stop();
    Completion completion{double(took.elapsed()), 0};
    sim.clearFaults();
    if (!signer.session.success)
        bench::fail(QStringLiteral("the completion failed: ") + signer.session.errorCode);
    completion.requests = requestCount(sim);
    const int saved = static_cast<int>(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files).size());
    if (saved != 3) bench::fail(QStringLiteral("saved ") + QString::number(saved) + QStringLiteral(" of 3"));
    SignerBlocSingleton::resetForTests();
    StoreService::instance().discardTemporaries();
    return completion;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    QTemporaryDir logs;
    bench::startProgramLogging(logs.path());
    test::TempHome home;
    QTemporaryDir folder;
    test::FakeFileDialogs dialogs;
    AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));

    std::vector<double> totals;
    std::vector<double> delays;
    bench::PauseWatch pauses;
    for (int run = 0; run < options.warmups + options.runs; ++run) {
        const Completion completion =
            completeOnce(folder.path(), dialogs, run < options.warmups ? nullptr : &pauses);
        if (run < options.warmups) continue;
        totals.push_back(completion.totalMs);
        delays.push_back(double(completion.requests) * kDelayMs);
    }
    bench::PairTimes times = bench::withPauses(bench::statsOf(totals), bench::statsOf(delays), pauses);
    bench::Row row(QStringLiteral("Process completion"),
                   QStringLiteral("3 documents, every answer 100 ms late"),
                   QStringLiteral("sign, put and save the case"),
                   QStringLiteral("sum of the answers' delays"), options.runs, times);
    row.internal = true;
    bench::printRow(row);
    return 0;
}
