// The field geometry's steps.
#include "process/fields/pdf_field_appearance.h"

#include <cmath>

#include "core/logging/logger.h"
#include "model/signer/process/signer_bean.h"
#include "process/fields/log_numbers.h"

namespace velmora::process {
namespace {

// Carries a field's rectangle through its life by storing page size, zoom and rotation, setting
// the position's action and letting PdfFieldPosition::rendering convert. The action must be set
// before rendering, since it decides which rectangle is the source and which the result. The
// static makers give a field its first rectangle. After that renderingPage repaints it at each
// layout, for a settled field from the page rectangle, which moves and resizes keep up to date
// through followView.
const Logger& logger() {
    static const Logger l(QStringLiteral("PdfFieldAppeare"));
    return l;
}

QString rect(const char* a, double va, const char* b, double vb, const char* c, double vc, const char* d,
             double vd) {
    return QLatin1String(a) + roundedUp(va) + QLatin1String(b) + roundedUp(vb) + QLatin1String(c) +
           roundedUp(vc) + QLatin1String(d) + roundedUp(vd);
}

}  // namespace

PdfFieldAppearance PdfFieldAppearance::adding(int page, double x, double y) {
    PdfFieldAppearance a;
    a.pageHeight = a.pageWidth = a.zoom = 1;
    a.page = page;
    a.position.action = PositionAction::adding;
    a.position.isEditable = true;
    a.position.setXYWH(page, x, y, 100, 30);
    // At zoom 1 the painted rectangle equals the working one: a start at (50, 80) paints 100 x 30
    // at (50, 80).
    a.position.rendering(PageRotation::none, 1, 1, 1);
    VLOG_FINE(logger(),
              QStringLiteral("FIELD.APPEA.ADDING") + rect(" X:", x, " Y:", y, " W:", 100, " H:", 30));
    return a;
}

PdfFieldAppearance PdfFieldAppearance::todo(int page, double x, double y, double w, double h) {
    PdfFieldAppearance a;
    a.pageHeight = a.pageWidth = a.zoom = 1;
    a.page = page;
    // Nothing is rendered yet, so the painted origin stays at -1 and isValidPosition is false
    // until renderingPage runs; the moving action marks the rectangle as not yet converted.
    a.position.action = PositionAction::moving;
    a.position.setXYWH(page, x, y, w, h);
    VLOG_FINE(logger(), QStringLiteral("FIELD.APPEA.TODO") + rect(" X:", x, " Y:", y, " W:", w, " H:", h));
    return a;
}

PdfFieldAppearance PdfFieldAppearance::todoAsShown(int page, double x, double y, double w, double h) {
    PdfFieldAppearance a = todo(page, x, y, w, h);
    a._topLeftOrigin = true;
    return a;
}

PdfFieldAppearance PdfFieldAppearance::signed_(int page, double left, double top, double right,
                                               double bottom) {
    PdfFieldAppearance a;
    a.page = page;
    a.position.setLTRB(page, left, top, right, bottom);
    a._asShown = true;
    VLOG_FINE(logger(), QStringLiteral("FIELD.APPEA.SIGNED ") + QString::number(page) +
                            rect(" L:", left, " T:", top, " R:", right, " B:", bottom));
    return a;
}

void PdfFieldAppearance::moveAdding(double x, double y) {
    position.setXY(x, y);
    VLOG_FINE(logger(),
              QStringLiteral("FIELD.APPEA.MADDG X:") + roundedUp(x) + QStringLiteral(" Y:") + roundedUp(y));
}

void PdfFieldAppearance::added(int newPage, PageRotation pageRotation, double newPageHeight,
                               double newPageWidth, double newZoom, double left, double top, double right,
                               double bottom) {
    pageHeight = newPageHeight;
    pageWidth = newPageWidth;
    zoom = newZoom;
    page = newPage;
    position.setLTRB(newPage, left, top, right, bottom);
    position.action = PositionAction::added;
    // The added action paints the working rectangle, not the page rectangle just stored; that one
    // is painted from the next renderingPage on, which turns state added into the moved action.
    position.rendering(pageRotation, zoom, pageHeight, pageWidth);
    VLOG_FINE(logger(), QStringLiteral("FIELD.APPEA.ADDED") +
                            rect(" X:", left, " Y:", top, " R:", right, " B:", bottom));
}

void PdfFieldAppearance::moveAdded(PageRotation pageRotation, double newPageHeight, double newPageWidth,
                                   double newZoom, double x, double y, double w, double h) {
    rotation = pageRotation;
    pageHeight = newPageHeight;
    pageWidth = newPageWidth;
    zoom = newZoom;
    // The page size, zoom and rotation must be stored first, because followView reads them from
    // the members.
    followView(x, y, w, h);
    VLOG_FINE(logger(), QStringLiteral("FIELD.APPEA.MADDE") + rect(" X:", x, " Y:", y, " W:", w, " H:", h));
}

void PdfFieldAppearance::followView(double x, double y, double w, double h) {
    position.setXYWH(position.page, x, y, w, h);
    // The moving action derives the page rectangle from the view's: x 100 and w 200 at zoom 2
    // without rotation give left 50 and right 150. Switching to moved afterwards makes later
    // layouts paint from that result and keeps renderingPage from converting a to-do field anew.
    position.action = PositionAction::moving;
    position.rendering(rotation, zoom, pageHeight, pageWidth);
    position.action = PositionAction::moved;
}

void PdfFieldAppearance::resizeAdded(double x, double y, double w, double h, double newZoom) {
    zoom = newZoom;
    followView(x, y, w, h);
    VLOG_FINE(logger(), QStringLiteral("FIELD.APPEA.RADDE") + rect(" X:", x, " Y:", y, " W:", w, " H:", h));
}

void PdfFieldAppearance::renderingPage(PageRotation pageRotation, FieldState state, double newPageHeight,
                                       double newPageWidth, double newZoom) {
    zoom = newZoom;
    pageHeight = newPageHeight;
    pageWidth = newPageWidth;
    rotation = pageRotation;
    switch (state) {
        case FieldState::completed:
            position.action = PositionAction::completed;
            break;
        case FieldState::adding:
            // A field still being placed has its working rectangle as the source, so it keeps its
            // view pixels and its page rectangle is recomputed at this zoom.
            position.action = PositionAction::moving;
            break;
        case FieldState::added:
            position.action = PositionAction::moved;
            break;
        case FieldState::empty:
        case FieldState::cmd:
            position.action = PositionAction::empty;
            break;
        // The action stays as it is, because it tells below whether the case's rectangle has
        // already been converted.
        case FieldState::todo:
            break;
    }
    const PageRotation turn = _asShown ? PageRotation::none : rotation;
    if (state == FieldState::todo && position.action != PositionAction::moved) {
        // First layout of a case field: its rectangle becomes the page rectangle (at zoom 1, so the
        // painted rectangle stays the case's this once).
        if (!_topLeftOrigin && !SignerBean::instance().brandConf.naturalCoordinates()) {
            const auto values = [this] {
                return QString::number(pageHeight) + QStringLiteral("  |  ") + QString::number(position.y) +
                       QStringLiteral("  |  ") + QString::number(position.paintH);
            };
            VLOG_FINE(logger(), QStringLiteral("PORCATA.1 ") + values());
            // With a page height of 800, y 100 and h 50 become y 650. This may run only once per
            // field, as a second flip would restore the old y.
            position.invertYY(pageHeight);
            VLOG_FINE(logger(), QStringLiteral("PORCATA.2 ") + values());
        }
        position.rendering(turn, 1, pageHeight, pageWidth);
        // From the next layout on the field takes the other branch, which paints the page
        // rectangle at the real zoom.
        position.action = PositionAction::moved;
    } else {
        position.rendering(turn, zoom, pageHeight, pageWidth);
    }
    VLOG_FINE(logger(), QStringLiteral("FIELD.APPEA.RENDER   Z:") + roundedUp(zoom) +
                            QStringLiteral("   PW:") + roundedUp(pageWidth) + QStringLiteral("   PH:") +
                            roundedUp(pageHeight));
}

bool PdfFieldAppearance::isValidPosition() const {
    return !(position.paintX < 0 || position.paintY < 0 || position.paintW < 0 || position.paintH < 0);
}

}  // namespace velmora::process
