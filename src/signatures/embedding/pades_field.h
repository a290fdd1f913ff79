// One visible PAdES signature to apply: where (page, the rotation the page is shown with, position and
// size on the shown page), under which field name, with which appearance image, reason and options.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

namespace velmora {

struct PdfSignatureRequest;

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

// What the PDF writer is asked for `field`: its page (counted from 0), rotation, name, place and size and its
// reason, with `image` (the field's image bytes decoded; a null image where it has none), the signed name,
// the signing time and the room reserved for the CMS. The check at confirmation and the signing run both
// make a field's request here, so that the check prepares the very update the signing writes: the same
// objects under the same numbers, the appearance's picture and its mask included. Throws SignatureException
// "PDF.SIGN" when the field has image bytes that do not decode.
PdfSignatureRequest pdfSignatureRequest(const PAdESField& field, const QImage& image,
                                        const QString& signedName, const QDateTime& signingTime,
                                        int reservedSize);

}  // namespace velmora
