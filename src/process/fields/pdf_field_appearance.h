// The geometry of one process field: its position, and the page size, zoom and rotation it was last
// drawn at. Its operations are the steps of a field's life: placed by the signer (adding, moveAdding,
// added), moved or resized in the view (moveAdded, resizeAdded), assigned by the case (todo), found in
// the document (signed_), and laid out with its page (renderingPage).
#pragma once

#include <QPointF>

#include "process/fields/pdf_field_position.h"

namespace velmora::process {

class PdfFieldAppearance {
public:
    // A field being placed at view point (x, y), 100 x 30 view pixels.
    static PdfFieldAppearance adding(int page, double x, double y);
    // A field assigned by the case with its rectangle in page units (origin by the brand's setting).
    static PdfFieldAppearance todo(int page, double x, double y, double w, double h);
    // A field assigned by the case through a form field of the PDF: its rectangle is already on the page
    // as shown, from the top-left corner, whatever the brand's coordinate setting.
    static PdfFieldAppearance todoAsShown(int page, double x, double y, double w, double h);
    // A field found in the document with its rectangle on the page as shown; it is painted as found.
    static PdfFieldAppearance signed_(int page, double left, double top, double right, double bottom);

    // The field being placed follows the pointer.
    void moveAdding(double x, double y);
    // The field is placed: its page rectangle as computed from the tap.
    void added(int page, PageRotation rotation, double pageHeight, double pageWidth, double zoom, double left,
               double top, double right, double bottom);
    // The field view moved the field to a new view rectangle; the page rectangle follows.
    void moveAdded(PageRotation rotation, double pageHeight, double pageWidth, double zoom, double x,
                   double y, double w, double h);
    // The field view resized the field; the page rectangle follows at the stored rotation and page size.
    void resizeAdded(double x, double y, double w, double h, double zoom);
    // The page of the field is laid out at a zoom: the field is painted there (a to-do field first takes
    // its page rectangle from the case's rectangle).
    void renderingPage(PageRotation pageRotation, FieldState state, double pageHeight, double pageWidth,
                       double zoom);

    // No painted value is negative (a value that is not a number passes).
    bool isValidPosition() const;
    QPointF positionAdding() const { return {position.paintX + 5, position.paintY + 5}; }
    // The painted origin is not negative (nor not a number).
    bool showAdding() const { return position.paintX >= 0 && position.paintY >= 0; }

    PdfFieldPosition position;
    double pageHeight = -1;
    double pageWidth = -1;
    double zoom = -1;
    int page = -1;
    PageRotation rotation = PageRotation::none;

private:
    // The view rectangle becomes the working rectangle and, at the stored zoom, rotation and page size,
    // the page rectangle.
    void followView(double x, double y, double w, double h);

    // A rectangle found in the document is already on the page as shown: it is painted without turning.
    bool _asShown = false;
    // The case's rectangle is already from the page's top-left corner: its first layout does not flip it.
    bool _topLeftOrigin = false;
};

}  // namespace velmora::process
