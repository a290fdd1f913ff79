// A look drawn once and copied.
#include "viewkit/widgets/drawn_once.h"

#include <QPixmap>
#include <QPixmapCache>
#include <cmath>

namespace velmora {

// On a cache miss, draws into a transparent pixmap and stores it, so a later call with the same
// key, size and ratio only copies while the entry stays cached. An empty size paints nothing.
void paintDrawnOnce(QPainter& painter, const QString& key, QSize size, qreal devicePixelRatio,
                    const std::function<void(QPainter&)>& draw) {
    if (size.isEmpty()) return;
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
    const QString cacheKey = QStringLiteral("velmora.drawnOnce|") + key + QLatin1Char('|') +
                             QString::number(size.width()) + QLatin1Char('x') +
                             QString::number(size.height()) + QLatin1Char('@') + QString::number(ratio);
    QPixmap picture;
    if (!QPixmapCache::find(cacheKey, &picture)) {
        // Rounded up so that a fractional edge is not cut off: 101 by 20 at ratio 1.5 gives 152 by
        // 30 device pixels.
        picture = QPixmap(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the pixmap is stored and copied.
            QPainter on(&picture);
            draw(on);
        }
        QPixmapCache::insert(cacheKey, picture);
    }
    painter.drawPixmap(QPointF(0, 0), picture);
}

}  // namespace velmora
