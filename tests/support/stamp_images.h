// Images people make a signature preset from, generated (no large file in the repository): an A4 page
// scanned at 300 dpi with a signature on it (a PNG of some tens of kilobytes, 2480 x 3508), and a phone's
// photo of a signature on paper (a JPEG of about a megabyte, 4000 x 3000).
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora::test {

// A signature's stroke across `area`: a few loops and a flourish.
inline QPainterPath signatureStroke(const QRectF& area) {
    QPainterPath path;
    const auto at = [&](double x, double y) {
        return QPointF(area.left() + x * area.width(), area.top() + y * area.height());
    };
    path.moveTo(at(0.02, 0.7));
    path.cubicTo(at(0.10, 0.0), at(0.18, 0.1), at(0.20, 0.8));
    path.cubicTo(at(0.24, 0.3), at(0.32, 0.2), at(0.36, 0.75));
    path.cubicTo(at(0.40, 0.95), at(0.48, 0.1), at(0.55, 0.6));
    path.cubicTo(at(0.62, 0.9), at(0.70, 0.2), at(0.78, 0.55));
    path.cubicTo(at(0.86, 0.8), at(0.92, 0.3), at(0.98, 0.4));
    path.moveTo(at(0.05, 0.9));
    path.cubicTo(at(0.40, 0.75), at(0.70, 1.0), at(0.95, 0.85));
    return path;
}

inline QByteArray encodedAs(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// An A4 page scanned at 300 dpi in shades of grey: white, a signature in its lower third.
inline QByteArray a4SignatureScan() {
    QImage page(2480, 3508, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(25, 25, 25), 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(signatureStroke(QRectF(700, 2300, 1200, 420)));
    painter.end();
    return encodedAs(page, "PNG");
}

// A phone's photo (4000 x 3000) of a signature on paper: light uneven paper with the sensor's grain, the
// ink stroke, as a JPEG of about 0.96 MB.
inline QByteArray phonePhoto(std::uint32_t seed = 1) {
    QImage photo(4000, 3000, QImage::Format_RGB32);
    // The light falls off down the page and waves across it; each row and each column has its own share.
    std::vector<double> across(photo.width());
    for (int x = 0; x < photo.width(); ++x) {
        const double fx = double(x) / photo.width();
        across[x] = 20 * std::sin(fx * 9) + 12 * std::sin(fx * 31);
    }
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < photo.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        const double fy = double(y) / photo.height();
        const double down = 205 - 45 * fy + 10 * std::cos(fy * 17);
        for (int x = 0; x < photo.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = int((state >> 24) % 9) - 4;
            const int v = int(down + across[x]) + grain;
            row[x] = qRgb(std::clamp(v, 0, 255), std::clamp(v - 6, 0, 255), std::clamp(v - 18, 0, 255));
        }
    }
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(30, 35, 80), 18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(signatureStroke(QRectF(600, 1000, 2800, 1000)));
    painter.end();
    return encodedAs(photo, "JPEG", 83);
}

}  // namespace velmora::test
