// Benchmark of the process completion against the simulator: a case of three documents, one field on
// each, signed, put back and saved with every platform answer 100 ms late. Documents are signed, put and
// saved one after the other, so the run can take no less than its answers' delays; the row's ratio is the
// run's total time divided by the sum of those delays (100 ms times the requests the run made). One run:
// a completed case cannot be completed again.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "bench_support.h"
#include "clients/simulator_process.h"
#include "engaged_parameters.h"
#include "helpers/services/localizations/locale_service.h"
#include "helpers/services/settings/environment_properties.h"
#include "helpers/services/settings/global_settings.h"
#include "main.h"
#include "support/fake_file_dialogs.h"
#include "support/process_field_placing.h"
#include "support/test_env.h"
#include "v3/bloc/signer_bloc.h"
#include "v3/bloc/signer_bloc_singleton.h"
#include "v3/calvix/calvix_client.h"
#include "v3/calvix/client_environment.h"
#include "v3/logic/signer_bean.h"
#include "v3/services/field_service.h"
#include "v3/services/multidoc_service.h"
#include "v3/services/process_service.h"
#include "v3/services/stack_service.h"
#include "v3/services/store_service.h"

using namespace velmora;
using namespace velmora::process;

namespace {

constexpr int kDelayMs = 100;

int requestCount(test::SimulatorProcess& sim) {
    return static_cast<int>(sim.requests().size());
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
    dialogs.answer(folder.path());

    test::SimulatorProcess sim(QStringLiteral("bench_process_completion"));
    EnvironmentProperties::instance().platformDefault = sim.base();
    AppEngine::setRevisionForTests(QStringLiteral("1.0.0.1"));
    EngagedParameters parameters;
    parameters.desktop({"tenant=calvix", "brand=velmora", "role=SIGNER", "code=LC-TWO-1"});
    AppEngine::instance().setEngagedParameters(parameters);
    calvixHost = sim.base();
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
    signer.submission.otp = sim.lastOtp(QStringLiteral("giulia.verdi"));

    sim.clearRequests();
    sim.fault({{"path", "*"}, {"delayMs", kDelayMs}, {"times", -1}});
    QElapsedTimer took;
    took.start();
    test::runTask(MultidocService::instance().executeComplete());
    const double totalMs = took.elapsed();
    sim.clearFaults();
    if (!signer.session.success)
        bench::fail(QStringLiteral("the completion failed: ") + signer.session.errorCode);
    const int requests = requestCount(sim);
    const int saved =
        static_cast<int>(QDir(folder.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files).size());
    if (saved != 3) bench::fail(QStringLiteral("saved ") + QString::number(saved) + QStringLiteral(" of 3"));

    const double delaysMs = double(requests) * kDelayMs;
    bench::PairTimes times{bench::statsOf({totalMs}), bench::statsOf({delaysMs})};
    bench::Row row(QStringLiteral("Process completion"),
                   QStringLiteral("3 documents, ") + QString::number(requests) +
                       QStringLiteral(" requests, every answer 100 ms late"),
                   QStringLiteral("sign, put and save the case"),
                   QStringLiteral("sum of the answers' delays"), 1, times);
    row.ratio = totalMs / delaysMs;
    bench::printRow(row);
    SignerBlocSingleton::resetForTests();
    StoreService::instance().discardTemporaries();
    (void)options;
    return 0;
}
