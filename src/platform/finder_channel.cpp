// The finder channel's host side.
#include "platform/finder_channel.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "engaged_parameters.h"

namespace velmora {
namespace {

// Answers the finder channel's calls by method name: openAs gives the first start argument that
// names an existing file, openFinder shows a folder through the desktop services, and an unknown
// name raises a HostChannelException. Callers reach it through instance(), which hands out the
// channel given to setForTests() for as long as one is set, and the built-in one after a null
// pointer.
HostChannel* g_override = nullptr;

}  // namespace

FinderChannel::FinderChannel()
    : HostChannel(QString::fromLatin1(kChannelName)), _openFolder([](const QString& folder) {
          return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
      }) {}

HostChannel& FinderChannel::instance() {
    static FinderChannel channel;
    return g_override ? *g_override : channel;
}

void FinderChannel::setForTests(HostChannel* channel) {
    g_override = channel;
}

QCoro::Task<QVariant> FinderChannel::invokeMethod(QString method, QVariant argument) {
    if (method == QLatin1String("openAs")) {
        // The first argument that names an existing file, whatever its name holds ("report=final.pdf").
        for (const QString& candidate : _startArguments)
            if (EngagedParameters::namesExistingFile(candidate)) co_return QVariant(candidate);
        co_return QVariant();
    }
    if (method == QLatin1String("openFinder")) {
        const QString folder = argument.toString();
        // A missing folder is answered with false, not with an exception.
        if (folder.isEmpty() || !QFileInfo(folder).isDir()) co_return QVariant(false);
        co_return QVariant(_openFolder(QFileInfo(folder).absoluteFilePath()));
    }
    throw HostChannelException(QStringLiteral("CHANNEL.UNKNOWN"), QStringLiteral("No method ") + method);
}

}  // namespace velmora
