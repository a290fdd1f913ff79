// One visible PAdES signature to apply: where (page, the rotation the page is shown with, position and
// size on the shown page), under which field name, with which appearance image, reason and options.
#pragma once

#include <QByteArray>
#include <QString>

namespace velmora {

// How the viewer shows the page: turned clockwise by this many degrees.
enum class PageRotation { none = 0, rotate90 = 90, rotate180 = 180, rotate270 = 270 };

// The rotation of a page shown turned by these clockwise degrees; any other value is none.
inline PageRotation pageRotationOf(int degrees) {
    switch (degrees) {
        case 90:
            return PageRotation::rotate90;
        case 180:
            return PageRotation::rotate180;
        case 270:
            return PageRotation::rotate270;
        default:
            return PageRotation::none;
    }
}

class PAdESField {
public:
    PAdESField(int page, PageRotation rotation, QString name, QByteArray image, double x, double y, double w,
               double h)
        : page(page),
          rotation(rotation),
          name(std::move(name)),
          image(std::move(image)),
          x(x),
          y(y),
          w(w),
          h(h) {}

    // 1 for the first page.
    int page;
    PageRotation rotation;
    QString name;
    // The encoded appearance image of the chosen preset (PNG).
    QByteArray image;
    // Left, top, width and height on the page as shown, in points from its top-left corner.
    double x;
    double y;
    double w;
    double h;
    QString reason;
    bool timestamp = false;
    bool ltv = false;
};

}  // namespace velmora
