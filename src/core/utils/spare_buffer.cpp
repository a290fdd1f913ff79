// One large buffer kept between the documents of a series.
#include "core/utils/spare_buffer.h"

#include <QMutex>
#include <QMutexLocker>

namespace velmora {

namespace {

QMutex g_lock;
int g_series = 0;
QByteArray g_kept;

}  // namespace

SpareBuffer::Series::Series() {
    const QMutexLocker locker(&g_lock);
    ++g_series;
}

SpareBuffer::Series::~Series() {
    QByteArray freed;
    {
        const QMutexLocker locker(&g_lock);
        if (--g_series == 0) freed = std::move(g_kept);
    }
}

void SpareBuffer::keep(QByteArray&& bytes) {
    QByteArray freed = std::move(bytes);
    if (freed.capacity() < kMinBytes || !freed.isDetached()) return;
    const QMutexLocker locker(&g_lock);
    if (g_series > 0) std::swap(freed, g_kept);
}

QByteArray SpareBuffer::take(qsizetype size) {
    QByteArray buffer;
    {
        const QMutexLocker locker(&g_lock);
        buffer = std::move(g_kept);
        g_kept = QByteArray();
    }
    // A larger buffer grows where it lies: the pages it has stay in use.
    buffer.resize(size);
    return buffer;
}

bool SpareBuffer::holdsOne() {
    const QMutexLocker locker(&g_lock);
    return !g_kept.isNull();
}

}  // namespace velmora
