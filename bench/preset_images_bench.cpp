// Benchmark of signature presets made from the images people make them from, in the program's window
// against the simulator: an A4 page scanned at 300 dpi (a PNG of 2480 x 3508) and a phone's photo (a JPEG of
// 4000 x 3000, about 0.96 MB), generated here, in every one of the account's five presets. For each: the
// login from the form to the workspace with every preset composed; fields 1, 5 and 10 added to a contract,
// each until its stamp is drawn; the preset editor opened until its list is drawn; a preset selected until
// its six layouts are shown; an option ticked; the preset saved; the ten fields signed. Each row's figure is
// the longest pause of the window's loop over the step (and a quarter of a second after it), as the
// window's thread's CPU time, wall time beside, against the goal of 50 ms; the row sets the step's wall
// time beside the window's thread's CPU time over it. Last, the signed contract's bytes per signature.
// Every row is internal (no outside reference). What a step needs first (the name typed, the contract
// open, the preset open for editing) is done before its span.
// Run by scripts/bench (arguments "--runs N" (at most 3 rounds), "--warmups N" (at most 1)).
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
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
#include "support/stamp_images.h"
#include "support/test_env.h"
#include "viewkit/pdf_viewer/pdf_viewer_widget_factory.h"
#include "workspace_screens/fields/signing_field.h"
#include "workspace_screens/page/omni_page.h"
#include "workspace_screens/preset_editor/color_picker_dialog.h"
#include "workspace_screens/preset_editor/preferences_page.h"
#include "workspace_screens/preset_editor/tabs_component.h"

using namespace velmora;
using namespace velmora::standalone;
using velmora::test::runTask;

namespace {

constexpr int kFields = 10;

// One step's figures over the rounds.
struct Step {
    std::vector<double> wall;
    std::vector<double> cpu;
    bench::PauseWatch pauses;
};

bool listDrawn(const OmniPage& page) {
    const auto* editor = page.findChild<PreferencesPage*>();
    if (!editor || !editor->isVisible() || editor->editing()) return false;
    const auto boxes = editor->findChildren<pref::PreviewBox*>();
    int shown = 0;
    for (const auto* box : boxes)
        if (box->isVisible() && box->objectName().startsWith(QStringLiteral("PresetPreview-")) &&
            box->hasImage())
            ++shown;
    return shown == Signer::instance().signatureSettings.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const bench::Options options = bench::parseOptions(argc, argv);
    bench::sendConsoleAway();
    bench::SimulatedProgram program(QStringLiteral("bench_preset_images"));
    test::SimulatorProcess& sim = program.simulator;
    const auto fail = program.failure();
    bench::startStandaloneProgram();
    PdfViewerFactory::install(std::make_shared<PdfViewerWidgetFactory>());
    SigningFieldFactory controls;
    WorkspaceSeams::setFieldControlFactory(&controls);
    test::FakeFileDialogs dialogs;
    QTemporaryDir files;
    const QString contract = files.filePath(QStringLiteral("contract.pdf"));
    QFile::copy(QStringLiteral(VELMORA_FIXTURES "/pdf/libreoffice-writer.pdf"), contract);
    QFile(contract).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile read(contract);
    if (!read.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read the contract"));
    const qint64 contractBytes = read.size();
    read.close();

    const struct {
        QString name;
        std::function<QByteArray(int)> image;
    } kinds[] = {
        {QStringLiteral("A4 scan (PNG 2480 x 3508)"), [](int) { return test::a4SignatureScan(); }},
        {QStringLiteral("phone photo (JPEG 4000 x 3000)"),
         [](int i) { return test::phonePhoto(std::uint32_t(i)); }},
    };
    const int runs = std::max(1, std::min(options.runs, 3));
    const int warmups = std::min(options.warmups, 1);
    for (const auto& kind : kinds) {
        bench::saveAccountPresetImages(5, kind.image, fail);
        bench::StandaloneWindow window(fail);
        std::map<QString, Step> steps;
        QStringList order;  // the steps in the order they ran
        const auto stepNamed = [&](const QString& name) -> Step& {
            if (!order.contains(name)) order << name;
            return steps[name];
        };
        std::vector<double> bytesPerSignature;
        OmniPage* page = nullptr;
        QStringList states;
        for (int round = 0; round < warmups + runs; ++round) {
            const bool timed = round >= warmups;
            // One step: `act` started, then the loop turned until `done`, and a quarter of a second more.
            const auto step = [&](const QString& name, const std::function<void()>& act,
                                  const std::function<bool()>& done) {
                Step& figures = stepNamed(name);
                if (timed) figures.pauses.start();
                const qint64 cpuBefore = bench::threadCpuNs();
                QElapsedTimer clock;
                clock.start();
                act();
                if (!QTest::qWaitFor(done, options.limitMs(120000)))
                    fail(name + QStringLiteral(": timed out; states ") + states.join(QLatin1Char(' ')));
                const double wall = double(clock.nsecsElapsed()) / 1e6;
                QTest::qWait(250);
                const double cpu = double(bench::threadCpuNs() - cpuBefore) / 1e6;
                if (!timed) return;
                figures.pauses.stop();
                figures.wall.push_back(wall);
                figures.cpu.push_back(cpu);
            };
            const auto stateSince = [&](const QString& name, qsizetype from) {
                return states.mid(from).contains(name);
            };

            window.typeCredentials();
            {
                Step& figures = stepNamed(QStringLiteral("login"));
                if (timed) figures.pauses.start();
                const qint64 cpuBefore = bench::threadCpuNs();
                const double wall = window.pressEnterUntilWorkspace();
                QTest::qWait(250);
                if (timed) {
                    figures.pauses.stop();
                    figures.wall.push_back(wall);
                    figures.cpu.push_back(double(bench::threadCpuNs() - cpuBefore) / 1e6);
                }
            }
            page = window.navigator->currentPage()->findChild<OmniPage*>();
            if (!page) page = qobject_cast<OmniPage*>(window.navigator->currentPage());
            if (!page) fail(QStringLiteral("no workspace page"));
            states.clear();
            QObject::connect(page->bloc().get(), &BlocBase::stateChanged, page,
                             [&states, page] { states << page->bloc()->state()->name(); });

            // Set-up: the contract opened, shown.
            dialogs.answerFiles(QStringList{contract});
            page->bloc()->add<OnUploadEvent>();
            if (!QTest::qWaitFor(
                    [&] {
                        const auto& stack = DocumentsStack::instance();
                        return stack.numActiveDoc() == 2 && stack.numToRenderDoc() <= 0 &&
                               states.contains(QStringLiteral("LoadedState"));
                    },
                    options.limitMs(60000)))
                fail(QStringLiteral("the contract did not open"));
            QTest::qWait(500);

            // Fields added one after the other; each until its stamp is drawn.
            for (int n = 1; n <= kFields; ++n) {
                const QString docKey = DocumentsStack::instance().selectedKey;
                const auto act = [&] { page->bloc()->add<OnFieldAddEvent>(docKey, MySignType::pades); };
                const auto done = [&] {
                    return FieldsService::instance().numSigningFieldsPades() == n &&
                           bench::everyStampDrawn(*page, n);
                };
                if (n == 1 || n == 5 || n == kFields) {
                    step(QStringLiteral("adding field %1").arg(n), act, done);
                } else {
                    act();
                    if (!QTest::qWaitFor(done, options.limitMs(60000))) fail(QStringLiteral("a field"));
                }
            }

            // The preset editor.
            const QString key = Signer::instance().signatureSettings.front()->key;
            step(
                QStringLiteral("opening the presets sheet"),
                [&] { page->bloc()->add<OnPreferencesLoadingEvent>(); }, [&] { return listDrawn(*page); });
            qsizetype from = states.size();
            step(
                QStringLiteral("selecting a preset"),
                [&] {
                    from = states.size();
                    page->bloc()->add<OnPreferencesSelectingEvent>(key);
                },
                [&] { return stateSince(QStringLiteral("PreferenceSelectingState"), from); });
            // Set-up: the preset open for editing.
            from = states.size();
            page->bloc()->add<DoPreferencesSelectedEvent>();
            if (!QTest::qWaitFor([&] { return stateSince(QStringLiteral("PreferenceSelectedState"), from); },
                                 options.limitMs(30000)))
                fail(QStringLiteral("the preset did not open for editing"));
            QTest::qWait(250);
            step(
                QStringLiteral("ticking an option"),
                [&] {
                    from = states.size();
                    auto& working = *Signer::instance().selected.workingCopy;
                    working.reason = !working.reason;
                    page->bloc()->add<OnPreferencesChangingOthersEvent>();
                },
                [&] { return stateSince(QStringLiteral("PreferenceChangingState"), from); });
            step(
                QStringLiteral("saving the preset"),
                [&] {
                    from = states.size();
                    page->bloc()->add<OnPreferencesSavingEvent>();
                },
                [&] { return stateSince(QStringLiteral("PreferenceSavingState"), from); });
            page->bloc()->add<OnPreferencesClosingEvent>();
            QTest::qWait(250);

            // The ten fields signed with the code the simulator sent; the save dialog cancelled, the
            // signed copy waits.
            from = states.size();
            page->bloc()->add<AuthenticationEvent>();
            if (!QTest::qWaitFor([&] { return stateSince(QStringLiteral("AuthenticationState"), from); },
                                 options.limitMs(30000)))
                fail(QStringLiteral("no code was asked for"));
            QString otp;
            if (!QTest::qWaitFor([&] { return !(otp = sim.lastOtp(bench::kBenchUser)).isEmpty(); },
                                 options.limitMs(10000)))
                fail(QStringLiteral("no code was sent"));
            MultidocService::instance().submissionParams.setOtp(otp, Signer::instance().session.otpRequest());
            dialogs.answer(std::nullopt);
            const auto document = DocumentsStack::instance().get(1);
            step(
                QStringLiteral("signing ten fields"),
                [&] {
                    from = states.size();
                    page->bloc()->add<ProcessEvent>(SignProgressStatusType::processing);
                },
                [&] {
                    return document && document->signed_ && shared::StoreService::instance().pendingSave &&
                           stateSince(QStringLiteral("LoadedState"), from);
                });
            if (!document || !document->bytes) fail(QStringLiteral("the signed contract is not there"));
            if (timed) bytesPerSignature.push_back(double(document->bytes->size() - contractBytes) / kFields);
            // Back to the start: the signing undone, the contract closed, logged out.
            page->bloc()->add<OnUndoDocumentsEvent>();
            if (!QTest::qWaitFor([] { return !shared::StoreService::instance().pendingSave; },
                                 options.limitMs(20000)))
                fail(QStringLiteral("the signing was not undone"));
            window.logout();
            page = nullptr;
        }
        for (const QString& name : order) {
            Step& figures = steps[name];
            bench::Row row(
                QStringLiteral("Preset images"), kind.name + QStringLiteral(": ") + name,
                QStringLiteral("the step's wall time, and a quarter of a second after it"),
                QStringLiteral("the window's thread's CPU time over it"), runs,
                bench::withPauses(bench::statsOf(figures.wall), bench::statsOf(figures.cpu), figures.pauses));
            row.noRatio = true;
            row.goalNote = QStringLiteral("longest pause's CPU <= 50 ms");
            bench::printInternalRow(row);
        }
        bench::Row bytes(QStringLiteral("Preset images"),
                         kind.name + QStringLiteral(": the signed contract's growth per signature"),
                         QStringLiteral("bytes added per signature (ten signatures)"),
                         QStringLiteral("the goal: 1 MB"), runs,
                         {bench::statsOf(bytesPerSignature),
                          bench::statsOf(std::vector<double>(bytesPerSignature.size(), 1e6))});
        bytes.unit = QStringLiteral("B");
        bytes.goal = 1.0;
        bench::printInternalRow(bytes);
    }
    WorkspaceSeams::setFieldControlFactory(nullptr);
    PdfViewerFactory::install(nullptr);
    return 0;
}
