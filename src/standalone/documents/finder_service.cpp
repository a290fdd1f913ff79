// The go-to-folder call of the standalone workspace.
#include "standalone/documents/finder_service.h"

#include "core/platform/finder_channel.h"

namespace velmora::standalone {

QCoro::Task<QString> FinderService::gotoFinder(QString path) {
    co_await FinderChannel::instance().invokeMethod(QStringLiteral("openFinder"), QVariant(path));
    co_return QString();
}

}  // namespace velmora::standalone
