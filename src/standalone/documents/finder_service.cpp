// The go-to-folder call of the standalone workspace.
#include "standalone/documents/finder_service.h"

#include "core/platform/finder_channel.h"

namespace velmora::standalone {

QCoro::Task<QString> FinderService::gotoFinder(QString path) {
    auto call = FinderChannel::instance().invokeMethod(QStringLiteral("openFinder"), QVariant(path));
    co_await std::move(call);
    co_return QString();
}

}  // namespace velmora::standalone
