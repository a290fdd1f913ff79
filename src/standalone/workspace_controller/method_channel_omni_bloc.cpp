// The open-with channel of the workspace.
#include "standalone/workspace_controller/method_channel_omni_bloc.h"

#include "core/app/globals.h"
#include "core/logging/trace_event.h"
#include "core/platform/file_system.h"
#include "core/platform/finder_channel.h"
#include "core/storage/file_dialogs.h"
#include "core/utils/clock.h"
#include "core/utils/off_thread.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/workspace_controller/omni_bloc.h"

namespace velmora::standalone {

MethodChannelOmniBloc& MethodChannelOmniBloc::instance() {
    static MethodChannelOmniBloc channel;
    return channel;
}

void MethodChannelOmniBloc::resetForTests() {
    MethodChannelOmniBloc& channel = instance();
    channel._omniBloc.reset();
    channel.fileName.clear();
    channel.fileBytes.clear();
    channel.filePath.clear();
    channel.refusals = 0;
    channel.lastRefusal = Refusal();
    channel.waiting = false;
    FinderChannel::instance().setMethodCallHandler(nullptr);
    // With no controller left, a pass cut short hands nothing over.
    channel.endPause();
}

void MethodChannelOmniBloc::stop() {
    waiting = false;
    endPause();
}

// Suspends the pass until the pause's timer fires or stop() ends the pause. Kept trivial: GCC 12
// mishandles non-trivial temporaries inside co_await expressions.
struct MethodChannelOmniBloc::PauseAwaiter {
    MethodChannelOmniBloc* channel;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        channel->_paused = handle;
        channel->_pauseTimer->onTimeout = [channel = channel] { channel->endPause(); };
        channel->_pauseTimer->start(kWatchPeriod.count(), false);
    }
    void await_resume() noexcept {}
};

QCoro::Task<> MethodChannelOmniBloc::pause() {
    const std::unique_ptr<ClockTimer> timer = Clock::instance().createTimer();
    _pauseTimer = timer.get();
    PauseAwaiter paused{this};
    co_await paused;
}

void MethodChannelOmniBloc::endPause() {
    const std::coroutine_handle<> paused = std::exchange(_paused, {});
    if (!paused) return;
    _pauseTimer->stop();
    _pauseTimer->onTimeout = nullptr;
    _pauseTimer = nullptr;
    // The pass goes on now; the pause's frame, and its timer, end with it.
    paused.resume();
}

void MethodChannelOmniBloc::setBloc(const std::shared_ptr<OmniBloc>& bloc) {
    _omniBloc = bloc;
    FinderChannel::instance().setMethodCallHandler([this](const QString& method, const QVariant& argument) {
        launch(handleMethod(method, argument), _logger, method);
    });
    WorkspaceSeams::setOpenWithWatcher(this);
    waiting = true;
    // One watcher per process: a loop still running (also one told to stop that has not ended its pass)
    // carries on for the new controller.
    if (_loops == 0) launch(onWaitAndCheckDocument(), _logger, QStringLiteral("OPEN.WITH"));
}

QCoro::Task<> MethodChannelOmniBloc::handleMethod(QString method, QVariant argument) {
    TraceEvent trace(QStringLiteral("OPEN.WITH.METHOD.CHANNEL: ") + method + QLatin1Char(' '));
    if (method == QLatin1String("setFileName")) {
        fileName = argument.toString();
        trace.append(QLatin1Char('|') + fileName);
    } else if (method == QLatin1String("setFileLoaded")) {
        trace.append(QLatin1Char('|') + fileName);
        auto adding = DocumentsStack::instance().addNativeFile(fileName, argument.toByteArray());
        const auto document = co_await std::move(adding);
        trace.append(QStringLiteral("|LOADED ") +
                     QString::number(document && document->bytes ? document->bytes->size() : 0));
        if (const auto bloc = _omniBloc.lock(); bloc && !bloc->isClosed()) bloc->add<OnUploadNativeEvent>();
    }
    trace.traceCall(_logger);
}

QCoro::Task<> MethodChannelOmniBloc::onWaitAndCheckDocument() {
    ++_loops;
    while (waiting) {
        try {
            co_await checkOpenAsPath();
        } catch (const std::exception& e) {
            _logger.severe(QStringLiteral("OPEN.WITH.WHILE: |EXC.EXC: ") + QString::fromUtf8(e.what()));
        }
    }
    --_loops;
}

QCoro::Task<> MethodChannelOmniBloc::checkOpenAsPath() {
    TraceEvent trace(QStringLiteral("OPEN.WITH.WHILE: "));
    co_await pause();
    const QString path = openAsPath;
    trace.append(QLatin1Char('|') + path + QLatin1Char('|'));
    if (path.isEmpty()) co_return;
    // Taken at most once, whatever the outcome.
    openAsPath.clear();
    // Read on a worker: the window keeps responding while a large document is read.
    auto reading = offThread([path] { return platform::readRegularFile(path, kMaxOpenWithBytes); });
    const platform::RegularFileRead read = co_await std::move(reading);
    switch (read.outcome) {
        case platform::ReadOutcome::missing:
            trace.append(QStringLiteral("|NOT.EXIST ") + path);
            // A second start with launch parameters hands its first "key=value" over like a path: that
            // names no file the person chose, and nothing is told.
            if (path.split(QLatin1Char('=')).size() != 2) refuse(path, PickedFile::refusalOf(read));
            co_return;
        case platform::ReadOutcome::notRegular:
            trace.append(QStringLiteral("|REFUSED.NOT.FILE ") + path);
            break;
        case platform::ReadOutcome::tooLarge:
            trace.append(QStringLiteral("|REFUSED.TOO.LARGE ") + path);
            break;
        case platform::ReadOutcome::failed:
            trace.append(QStringLiteral("|LOADING ") + path + QStringLiteral("|EXC.EXC: ") + read.error);
            break;
        case platform::ReadOutcome::read:
            break;
    }
    if (read.outcome != platform::ReadOutcome::read) {
        trace.traceCall(_logger);
        refuse(path, PickedFile::refusalOf(read));
        co_return;
    }
    trace.append(QStringLiteral("|LOADING ") + path);
    fileBytes = read.bytes;
    filePath = path;
    trace.append(QStringLiteral("|INVOKE.METHODCHANNEL"));
    launch(handleMethod(QStringLiteral("setFileName"), filePath), _logger, QStringLiteral("setFileName"));
    launch(handleMethod(QStringLiteral("setFileLoaded"), fileBytes), _logger,
           QStringLiteral("setFileLoaded"));
    trace.traceCall(_logger);
}

void MethodChannelOmniBloc::refuse(const QString& path, const QString& codedReason) {
    const qsizetype dash = codedReason.indexOf(QLatin1Char('-'));
    lastRefusal = Refusal{path, codedReason.left(dash), codedReason.mid(dash + 1)};
    ++refusals;
    if (const auto bloc = _omniBloc.lock(); bloc && !bloc->isClosed()) bloc->add<OnOpenRefusedEvent>();
}

}  // namespace velmora::standalone
