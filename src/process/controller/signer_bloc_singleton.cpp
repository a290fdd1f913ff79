// The current process signing controller and the open-with watchers.
#include "process/controller/signer_bloc_singleton.h"

#include <QFileInfo>

#include "core/app/globals.h"
#include "core/logging/trace_event.h"
#include "core/platform/finder_channel.h"
#include "process/controller/signer_bloc.h"

namespace velmora::process {

namespace {
// Passes events and field-clearing requests on to the current controller side and polls openAsPath
// for a file to open. setBloc has to come first: it stores the controller, installs this object as
// both sinks and as the channel's handler, and starts a timer that calls checkOpenAsPath. A pass
// that finds a path takes it out of openAsPath and sends it through handleMethod, the same entry
// the finder channel uses.
constexpr qint64 kWatchPeriodMs = 500;
}

SignerBlocSingleton::SignerBlocSingleton() : _logger(loggerName15(QStringLiteral("SignerBloc"))) {}

SignerBlocSingleton& SignerBlocSingleton::instance() {
    static SignerBlocSingleton singleton;
    return singleton;
}

void SignerBlocSingleton::resetForTests() {
    SignerBlocSingleton& s = instance();
    s._watchers.clear();
    s._signerBloc.reset();
    s.fileName.clear();
    s.fileBytes.clear();
    s.filePath.clear();
    SignerEventSink::install(nullptr);
    OtpFieldClearer::install(nullptr);
}

void SignerBlocSingleton::setBloc(const std::shared_ptr<SignerBloc>& bloc) {
    // Only a weak reference is kept, so the caller must own the controller for as long as it
    // should receive events.
    _signerBloc = bloc;
    SignerEventSink::install(this);
    OtpFieldClearer::install(this);
    FinderChannel::instance().setMethodCallHandler(
        [](const QString& method, const QVariant& argument) { instance().handleMethod(method, argument); });
    // Timers are added, not replaced: after three calls, three are held and watcherCount() gives
    // 3. The vector owns them; a timer left in the local would be destroyed on return.
    auto watcher = Clock::instance().createTimer();
    watcher->onTimeout = [] { instance().checkOpenAsPath(); };
    watcher->start(kWatchPeriodMs, true);
    _watchers.push_back(std::move(watcher));
}

std::shared_ptr<SignerBloc> SignerBlocSingleton::bloc() const {
    // Locking first keeps the controller alive through the isClosed check and for as long as the
    // caller holds the result.
    auto bloc = _signerBloc.lock();
    return bloc && !bloc->isClosed() ? bloc : nullptr;
}

void SignerBlocSingleton::add(std::shared_ptr<const SignerEvent> event) {
    if (!event) return;
    if (auto current = bloc()) {
        current->add(std::move(event));
        return;
    }
    // typeid on a reference to a polymorphic class gives the real event class, which the name
    // lookup needs.
    const SignerEvent& added = *event;
    TraceEvent trace(QStringLiteral("SIGNER.BLOC.ADD: ") + signerEventName(typeid(added)));
    // Tells a controller that was never set or is destroyed from one that still exists but is
    // closed.
    trace.append(_signerBloc.expired() ? "|NO.BLOC.NOOP" : "|CLOSED.NOOP");
    trace.traceCall(_logger);
}

void SignerBlocSingleton::clearField(const QString& name) {
    if (auto controller = SignerBloc::formValidator().getController(name)) controller->clear();
}

void SignerBlocSingleton::checkOpenAsPath() {
    TraceEvent trace(QStringLiteral("OPEN.WITH.WHILE: "));
    trace.append(QStringLiteral("|") + openAsPath + QStringLiteral("|"));
    if (openAsPath.isEmpty()) return;
    // A copy is needed, because openAsPath is emptied below while the path is still in use.
    const QString path = openAsPath;
    try {
        // Only the file's metadata is read: a special file (a FIFO, a device) would block a read.
        const QFileInfo info(path);
        if (!info.exists()) {
            trace.append(QStringLiteral("|NOT.EXIST ") + path);
            openAsPath.clear();
            return;
        }
        if (!info.isFile()) {
            trace.append(QStringLiteral("|NOT.FILE ") + path);
            openAsPath.clear();
            return;
        }
        trace.append(QStringLiteral("|LOADING ") + path);
        fileBytes.clear();
        filePath = path;
        // Emptied before the calls below, so that the next watcher to run finds nothing and the
        // file is announced once.
        openAsPath.clear();
        trace.append("|INVOKE.METHODCHANNEL");
        // The name must go first, since setFileLoaded ignores its argument and traces the stored
        // fileName.
        handleMethod(QStringLiteral("setFileName"), path);
        handleMethod(QStringLiteral("setFileLoaded"), QByteArray());
        trace.traceCall(_logger);
    } catch (const std::exception& e) {
        // Without this, the next pass would try the same failing path again.
        openAsPath.clear();
        trace.append(QStringLiteral("|EXC.EXC: ") + QString::fromUtf8(e.what()));
        trace.traceCall(_logger);
    }
}

void SignerBlocSingleton::handleMethod(const QString& method, const QVariant& argument) {
    TraceEvent trace(QStringLiteral("OPEN.WITH.METHOD.CHANNEL: ") + method + QLatin1Char(' '));
    if (method == QLatin1String("setFileName")) {
        fileName = argument.toString();
        trace.append(QStringLiteral("|") + fileName);
    } else if (method == QLatin1String("setFileLoaded")) {
        trace.append(QStringLiteral("|") + fileName);
    }
    trace.traceCall(_logger);
}

}  // namespace velmora::process
