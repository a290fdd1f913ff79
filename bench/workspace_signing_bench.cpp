// Benchmark of the workspace's signing run as a person makes it, in the program's window against the
// simulator: a one-page scan of 50 MB (an uncompressed image of noise) opened, five signature fields placed
// on it; then the confirmation (the documents checked, a code sent, the panel asking for it), the run from
// the code confirmed to the signed document kept (its copy written, the save dialog open, the workspace
// showing the signed document behind it with its five signatures found), and the save into the file chosen
// in that dialog, to the workspace showing the saved document. Each step's row gives the window's thread's
// longest pause over the step and a quarter of a second after it, as its CPU time (wall time beside),
// against the goal of 50 ms; the times set the step on the scan beside the same step on a one-page document
// (information: the scan's bytes are hashed, written and read on the pool, so its steps take longer, not
// the window). Internal: there is no outside reference. What a step needs first (the document open, the
// fields placed, the code typed) is done before its span; each round closes the document again.
// Run by scripts/bench (arguments "--runs N" (at most 5 rounds), "--warmups N" (at most 1)).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <map>
#include <vector>

#include "bench_support.h"
#include "core/pdf/pdf_viewer_factory.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/workspace_controller/omni_bloc.h"
#include "standalone_session.h"
#include "support/fake_file_dialogs.h"
#include "support/test_env.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"
#include "workspace_screens/fields/signing_field.h"
#include "workspace_screens/page/omni_page.h"

using namespace velmora;
using namespace velmora::standalone;

namespace {

constexpr int kFields = 5;

// The steps of a run, in the order they run.
const QStringList kSteps = {
    QStringLiteral("confirmation: the document checked, the code asked for"),
    QStringLiteral("the run: code confirmed to the signed document kept, the save dialog open"),
    QStringLiteral("the save into the chosen file, to the saved document shown"),
};

// One step's figures over the rounds, for each document.
struct Step {
    std::vector<double> scanMs;
    std::vector<double> pageMs;
    bench::PauseWatch scanPauses;
};

// The document's signatures found by the analysis, as the workspace lists them.
int foundSignatures(const QString& docKey) {
    const auto handles = FieldsService::instance().pdfSignedHandles();
    return int(std::count_if(handles.begin(), handles.end(),
                             [&](const auto& handle) { return handle->getDocKey() == docKey; }));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    bench::SimulatedProgram program(QStringLiteral("bench_workspace_signing"));
    test::SimulatorProcess& sim = program.simulator;
    const auto fail = program.failure();
    bench::startStandaloneProgram();
    PdfViewerFactory::install(std::make_shared<PdfViewerWidgetFactory>());
    SigningFieldFactory controls;
    WorkspaceSeams::setFieldControlFactory(&controls);
    test::FakeFileDialogs dialogs;
    QTemporaryDir files;
    QTemporaryDir chosen;
    const auto writeFile = [&](const QString& name, const QByteArray& bytes) {
        const QString path = files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            fail(QStringLiteral("cannot write ") + path);
        return path;
    };
    const QString scan = writeFile(QStringLiteral("scansione.pdf"), bench::scanPdf(50, 1200, 7));
    QFile page(QStringLiteral(VELMORA_FIXTURES "/pdf/minimal-1.4-classic-xref.pdf"));
    if (!page.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read ") + page.fileName());
    const QString onePage = writeFile(QStringLiteral("contratto.pdf"), page.readAll());

    bench::StandaloneWindow window(fail);
    window.typeCredentials();
    window.pressEnterUntilWorkspace();
    auto* omni = window.navigator->currentPage()->findChild<OmniPage*>();
    if (!omni) omni = qobject_cast<OmniPage*>(window.navigator->currentPage());
    if (!omni) fail(QStringLiteral("no workspace page"));
    const auto bloc = omni->bloc();
    QStringList states;
    QObject::connect(bloc.get(), &BlocBase::stateChanged, omni, [&] { states << bloc->state()->name(); });
    const auto stateSince = [&](const QString& name, qsizetype from) {
        return states.mid(from).contains(name);
    };
    const auto waitFor = [&](const std::function<bool()>& done, const QString& what) {
        if (!QTest::qWaitFor(done, options.limitMs(180000)))
            fail(what + QStringLiteral(": timed out; states ") + states.join(QLatin1Char(' ')));
    };
    DocumentsStack& stack = DocumentsStack::instance();
    MultidocService& service = MultidocService::instance();
    shared::StoreService& store = shared::StoreService::instance();

    std::map<QString, Step> steps;
    const int runs = std::max(1, std::min(options.runs, 5));
    const int warmups = std::min(options.warmups, 1);
    // One run on `path`: opened, fields placed, confirmed, signed, saved, closed.
    const auto signOnce = [&](const QString& path, bool isScan, bool timed) {
        // Set-up: the document opened and shown, the fields placed, each with its stamp drawn.
        dialogs.answerFiles(QStringList{path});
        qsizetype from = states.size();
        bloc->add<OnUploadEvent>();
        waitFor(
            [&] {
                return stack.numActiveDoc() == 2 && stack.numToRenderDoc() <= 0 &&
                       stateSince(QStringLiteral("LoadedState"), from);
            },
            QStringLiteral("opening ") + path);
        const auto document = stack.get(1);
        if (!document) fail(QStringLiteral("the document is not there"));
        for (int n = 1; n <= kFields; ++n) {
            bloc->add<OnFieldAddEvent>(document->key, MySignType::pades);
            waitFor(
                [&] {
                    return FieldsService::instance().numSigningFieldsPades() == n &&
                           bench::everyStampDrawn(*omni, n);
                },
                QStringLiteral("a field"));
        }
        QTest::qWait(250);

        // One step: `act`, then the loop turned until `done`, and a quarter of a second more.
        const auto step = [&](const QString& name, const std::function<void()>& act,
                              const std::function<bool()>& done) {
            Step& figures = steps[name];
            if (timed && isScan) figures.scanPauses.start();
            QElapsedTimer clock;
            clock.start();
            act();
            waitFor(done, name);
            const double wall = double(clock.nsecsElapsed()) / 1e6;
            QTest::qWait(250);
            if (!timed) return;
            if (isScan) figures.scanPauses.stop();
            (isScan ? figures.scanMs : figures.pageMs).push_back(wall);
        };

        step(
            kSteps[0],
            [&] {
                from = states.size();
                bloc->add<AuthenticationEvent>();
            },
            [&] { return stateSince(QStringLiteral("AuthenticationState"), from); });
        // Set-up: the code typed; the save dialog answers with a file in the chosen folder when it is let go.
        QString otp;
        waitFor([&] { return !(otp = sim.lastOtp(bench::kBenchUser)).isEmpty(); }, QStringLiteral("no code"));
        service.submissionParams.setOtp(otp, Signer::instance().session.otpRequest());
        const QString target =
            chosen.filePath(QFileInfo(path).completeBaseName() + QStringLiteral("-signed.pdf"));
        dialogs.holdNextSave();
        dialogs.answer(target);
        // The document's signatures as the workspace shows them again: viewer loaded, analysis listed.
        const auto shownSigned = [&] {
            return stack.numToRenderDoc() <= 0 && document->analysed &&
                   foundSignatures(document->key) == kFields;
        };
        step(
            kSteps[1],
            [&] {
                from = states.size();
                bloc->add<ProcessEvent>(SignProgressStatusType::processing);
            },
            [&] {
                return dialogs.isDialogHeld() && document->signed_ && document->existTemporary() &&
                       stateSince(QStringLiteral("LoadedState"), from) && shownSigned();
            });
        step(
            kSteps[2],
            [&] {
                from = states.size();
                dialogs.closeHeldDialog();
            },
            [&] {
                return service.signProgressStatus.status == SignProgressStatusType::completed &&
                       !store.pendingSave && document->path == target && QFileInfo::exists(target) &&
                       stateSince(QStringLiteral("LoadedState"), from) && shownSigned();
            });
        if (!document->bytes || QFileInfo(target).size() != document->bytes->size())
            fail(QStringLiteral("the saved file is not the signed document"));

        // Back to the start: the document closed, the saved file removed.
        from = states.size();
        bloc->add<OnDeleteDocumentEvent>(document->key);
        waitFor(
            [&] { return stack.numActiveDoc() == 1 && stateSince(QStringLiteral("DocRemoveState"), from); },
            QStringLiteral("closing the document"));
        QFile::remove(target);
        QTest::qWait(250);
    };
    for (int round = 0; round < warmups + runs; ++round) {
        const bool timed = round >= warmups;
        // Which document goes first alternates.
        const bool scanFirst = round % 2 == 0;
        signOnce(scanFirst ? scan : onePage, scanFirst, timed);
        signOnce(scanFirst ? onePage : scan, !scanFirst, timed);
    }
    for (const QString& name : kSteps) {
        Step& figures = steps[name];
        bench::Row row(QStringLiteral("Workspace signing"),
                       QStringLiteral("50 MB scan, five fields (workspace): ") + name,
                       QStringLiteral("the step on the scan"),
                       QStringLiteral("the same on a one-page document"), runs,
                       bench::withPauses(bench::statsOf(figures.scanMs), bench::statsOf(figures.pageMs),
                                         figures.scanPauses));
        row.goalNote = QStringLiteral("information; longest pause's CPU <= 50 ms");
        bench::printInternalRow(row);
    }
    WorkspaceSeams::setFieldControlFactory(nullptr);
    PdfViewerFactory::install(nullptr);
    return 0;
}
