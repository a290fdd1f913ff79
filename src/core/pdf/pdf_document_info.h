// What the program knows of an open PDF document once it is loaded: its pages as they are shown
// (size after the page's own rotation, and that rotation) and what its permissions allow.
#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

namespace velmora {

struct PdfPageInfo {
    // 1 for the first page.
    int number = 0;
    // Width and height in points of the page as shown (after its rotation).
    QSizeF size;
    // Clockwise degrees the page is shown turned by: 0, 90, 180 or 270.
    int rotation = 0;

    bool operator==(const PdfPageInfo&) const = default;
};

struct PdfPermissions {
    bool print = true;
    bool copy = true;
    bool change = true;
    bool addNotes = true;
    bool fillForms = true;

    bool operator==(const PdfPermissions&) const = default;
};

struct PdfDocumentInfo {
    // The identity of the content the viewer was given; a new name means a new load.
    QString sourceName;
    QList<PdfPageInfo> pages;
    PdfPermissions permissions;

    int pageCount() const { return int(pages.size()); }
    // The page with that 1-based number, or null.
    const PdfPageInfo* page(int number) const {
        return number >= 1 && number <= pages.size() ? &pages[number - 1] : nullptr;
    }
};

}  // namespace velmora
