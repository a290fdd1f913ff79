// Where a process field lies, in three forms: the working rectangle (what the field view or the case
// gave), the page rectangle (page units, top-left origin of the unrotated page: what gets signed) and
// the painted rectangle (view pixels from the page's top-left corner on screen, at the current zoom).
#pragma once

#include <QString>

#include "process/fields/field_types.h"
#include "signatures/embedding/pades_field.h"

namespace velmora::process {

class PdfFieldPosition {
public:
    void setXY(double newX, double newY);
    void setXYWH(int newPage, double newX, double newY, double newW, double newH);
    void setLTRB(int newPage, double newLeft, double newTop, double newRight, double newBottom);
    // The case's editable text: true only for "true" in any case.
    void editable(const QString& text);
    // From a bottom-left to a top-left origin.
    void invertYY(double pageHeight);
    // Converts by the action: adding/added paint the working rectangle at the zoom (size unscaled);
    // moving turns the working rectangle (view pixels on the page as shown) into the page rectangle;
    // moved/completed paint the page rectangle on the page as shown; empty paints the whole page.
    void rendering(PageRotation rotation, double zoom, double pageHeight, double pageWidth);

    PositionAction action = PositionAction::empty;
    bool isEditable = false;
    int page = -1;
    double x = -1;
    double y = -1;
    double w = 0;
    double h = 0;
    double left = -1;
    double top = -1;
    double right = -1;
    double bottom = -1;
    double paintX = -1;
    double paintY = -1;
    double paintW = 0;
    double paintH = 0;
};

}  // namespace velmora::process
