// The three rectangles of a field and the conversions between them, for the four page rotations.
#include "process/fields/pdf_field_position.h"

#include "core/logging/logger.h"

namespace velmora::process {
namespace {

// Keeps a field's working, page and painted rectangles and converts between them. The setters only
// store values; rendering then reads the action to choose the source, which is the working
// rectangle while a field is placed or moved and the page rectangle afterwards. For each rotation
// the moving and the moved formulas undo each other, so a change to one needs the matching change
// to the other.
const Logger& logger() {
    static const Logger l(QStringLiteral("PdfFieldPositio"));
    return l;
}

}  // namespace

void PdfFieldPosition::setXY(double newX, double newY) {
    x = paintX = newX;
    y = paintY = newY;
}

void PdfFieldPosition::setXYWH(int newPage, double newX, double newY, double newW, double newH) {
    page = newPage;
    x = newX, y = newY, w = newW, h = newH;
}

void PdfFieldPosition::setLTRB(int newPage, double newLeft, double newTop, double newRight,
                               double newBottom) {
    page = newPage;
    left = newLeft, top = newTop, right = newRight, bottom = newBottom;
}

void PdfFieldPosition::editable(const QString& text) {
    isEditable = text.toLower() == QLatin1String("true");
}

void PdfFieldPosition::invertYY(double pageHeight) {
    // Before this line y is the lower edge and after it the upper edge, so h must already be set.
    y = pageHeight - (y + h);
}

void PdfFieldPosition::rendering(PageRotation rotation, double z, double PH, double PW) {
    VLOG_FINE(logger(), QStringLiteral("RENDERINGPAGE.3 ") + QString::number(page) + QLatin1Char('|') +
                            valueName(action) + QLatin1Char(' ') + QString::number(paintX) +
                            QLatin1Char(' ') + QString::number(z));
    // The empty action returns with this whole-page size and an unchanged origin; the other
    // actions overwrite it.
    paintW = PW;
    paintH = PH;
    switch (action) {
        case PositionAction::empty:
            return;
        case PositionAction::adding:
        case PositionAction::added:
            paintX = x * z, paintY = y * z, paintW = w, paintH = h;
            return;
        case PositionAction::moving:
            paintX = x, paintY = y, paintW = w, paintH = h;
            switch (rotation) {
                case PageRotation::none:
                    left = x / z, top = y / z, right = x / z + w / z, bottom = y / z + h / z;
                    return;
                case PageRotation::rotate90:
                    // PW and PH are the sizes of the page as shown, so here PW spans the unrotated
                    // height. With PW 800, zoom 2 and a view rectangle at (100, 50) of 200 x 40,
                    // the page rectangle is left 25, top 650, right 45, bottom 750.
                    left = y / z, top = PW - x / z - w / z, right = y / z + h / z, bottom = PW - x / z;
                    return;
                case PageRotation::rotate180:
                    left = PW - (x + w) / z, top = PH - (y + h) / z, right = PW - x / z, bottom = PH - y / z;
                    return;
                case PageRotation::rotate270:
                    left = PH - (y + h) / z, top = x / z, right = PH - y / z, bottom = x / z + w / z;
                    return;
            }
            return;
        case PositionAction::moved:
        case PositionAction::completed:
            switch (rotation) {
                case PageRotation::none:
                    paintX = left * z, paintY = top * z;
                    paintW = (right - left) * z, paintH = (bottom - top) * z;
                    return;
                case PageRotation::rotate90:
                    // The same numbers lead back to the view: (800 - 750) * 2 is 100, 25 * 2 is
                    // 50, and the swapped sides give 200 x 40.
                    paintX = (PW - bottom) * z, paintY = left * z;
                    paintW = (bottom - top) * z, paintH = (right - left) * z;
                    return;
                case PageRotation::rotate180:
                    paintX = (PW - right) * z, paintY = (PH - bottom) * z;
                    paintW = (right - left) * z, paintH = (bottom - top) * z;
                    return;
                case PageRotation::rotate270:
                    paintX = top * z, paintY = (PH - right) * z;
                    paintW = (bottom - top) * z, paintH = (right - left) * z;
                    return;
            }
            return;
    }
}

}  // namespace velmora::process
