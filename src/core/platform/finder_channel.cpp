// The finder channel's host side.
#include "core/platform/finder_channel.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "core/app/engaged_parameters.h"

#ifdef VELMORA_HAS_DBUS
#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace velmora {
namespace {

HostChannel* g_channelOverride = nullptr;

// The desktop's file manager shows the file selected in its folder (the freedesktop file-manager
// interface); false when there is no session bus or nobody answers.
QCoro::Task<bool> showItemOverDBus(QString file) {
#ifdef VELMORA_HAS_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) co_return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, 5000));
    if (!watcher.isFinished()) {
        auto answered = qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        co_await std::move(answered);
    }
    co_return !watcher.isError();
#else
    Q_UNUSED(file);
    co_return false;
#endif
}

}  // namespace

FinderChannel::FinderChannel()
    : HostChannel(QString::fromLatin1(kChannelName)),
      _openFolder(
          [](const QString& folder) { return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }),
      _showItem(showItemOverDBus) {}

HostChannel& FinderChannel::instance() {
    static FinderChannel channel;
    return g_channelOverride ? *g_channelOverride : channel;
}

void FinderChannel::setForTests(HostChannel* channel) {
    g_channelOverride = channel;
}

QCoro::Task<QVariant> FinderChannel::invokeMethod(QString method, QVariant argument) {
    if (method == QLatin1String("openAs")) {
        // The first argument that names an existing file, whatever its name holds ("report=final.pdf");
        // else the first one that is a path and no launch parameter (no "="), which names no regular
        // file: the workspace is handed it all the same, to tell the person why it cannot be opened.
        for (const QString& candidate : _startArguments)
            if (EngagedParameters::namesExistingFile(candidate)) co_return QVariant(candidate);
        for (const QString& candidate : _startArguments)
            if (!candidate.isEmpty() && !candidate.contains(QLatin1Char('='))) co_return QVariant(candidate);
        co_return QVariant();
    }
    if (method == QLatin1String("openFinder")) {
        const QString path = argument.toString();
        const QFileInfo target(path);
        if (path.isEmpty() || !target.exists()) co_return QVariant(false);
        if (target.isDir()) co_return QVariant(_openFolder(target.absoluteFilePath()));
        // A file is only ever shown in its folder: nothing here opens or runs it.
        if (_showItem) {
            auto showing = _showItem(target.absoluteFilePath());
            if (co_await std::move(showing)) co_return QVariant(true);
        }
        co_return QVariant(_openFolder(target.absolutePath()));
    }
    throw HostChannelException(QStringLiteral("CHANNEL.UNKNOWN"), QStringLiteral("No method ") + method);
}

}  // namespace velmora
