// What the program knows of an open PDF document once it is loaded: its pages as they are shown
// (size after the page's own rotation, and that rotation) and what its permissions allow.
#pragma once

#include <QList>
#include <QSizeF>
#include <QString>
#include <algorithm>

namespace velmora {

struct PdfPageInfo {
    // 1 for the first page.
    int number = 0;
    // Width and height in points of the page as shown (after its rotation); invalid while not read yet
    // (only in the viewer's own first answer, see PdfPageSizes).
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
    // Whether every page's size was read (a document given to the viewer's users always has them all).
    bool allSizesKnown() const {
        return std::all_of(pages.begin(), pages.end(), [](const PdfPageInfo& p) { return p.size.isValid(); });
    }
    // The page with that 1-based number, or null.
    const PdfPageInfo* page(int number) const {
        return number >= 1 && number <= pages.size() ? &pages[number - 1] : nullptr;
    }
};

}  // namespace velmora
