// Path operations on document names and the page and field key forms, shared by both interfaces so that
// a document gives the same file name and the same keys whichever interface holds it.
#pragma once

#include <QString>

namespace velmora {

class FileExtention {
public:
    // The file name of a path: its last segment (either separator) made a plain file name, so that a
    // name from outside can never name a folder or leave one; "" when nothing usable is left.
    static QString name(const QString& path);
    // The extension of the last segment from its last "." on, the dot included; "" when there is none
    // (a leading dot, as in ".profile", or a lone trailing dot does not count).
    static QString ext(const QString& path);
    // The file name without its extension.
    static QString nameWithoutExt(const QString& path);
};

// The asset path of the placeholder PDF shown for a file that is not a PDF, by its lower-cased extension
// with the dot: the envelope, word-processor and spreadsheet pictures, else the empty page.
QString placeholderAssetFor(const QString& ext);

// Page key: the document's stack index, "-", the document's file name, "-", the page number.
QString buildPageKey(int docIndex, const QString& docName, int page);
// The page key cut before its last "-", then "-" and the new page number.
QString changePageKey(const QString& pageKey, int page);
// Field key: the document key, "|", the page key, "|", the field id.
QString buildFieldKey(const QString& docKey, const QString& pageKey, const QString& id);
// The document key of a field key: the part before its first "|".
QString docKeyOfFieldKey(const QString& fieldKey);

}  // namespace velmora
