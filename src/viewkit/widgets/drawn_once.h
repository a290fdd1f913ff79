// Widgets that look alike (a thousand frames of signatures laid over one page) draw their look once: it is
// kept as a picture in the application's pixmap cache, and each paint copies it.
#pragma once

#include <QPainter>
#include <QSize>
#include <QString>
#include <functional>

namespace velmora {

// Paints at the painter's origin what `draw` paints on an area of `size` (logical pixels), through a
// picture of that area at `devicePixelRatio` kept under `key` (which must name everything `draw` depends
// on). The picture starts transparent, so what `draw` blends is blended onto the widget as a direct paint
// would.
void paintDrawnOnce(QPainter& painter, const QString& key, QSize size, qreal devicePixelRatio,
                    const std::function<void(QPainter&)>& draw);

}  // namespace velmora
