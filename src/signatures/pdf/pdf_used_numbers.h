// The object numbers a PDF file uses, as a writer must know them before it numbers what it adds: every number
// the file writes an object under ("n g obj" anywhere in its bytes, whether a cross-reference section lists
// it or not) or holds in an object stream (listed or not), and every number it refers to ("n g R", also
// inside object streams), whether or not any object has that number. An object the writer adds under a
// number the document refers to but never defines would become what that reference names (an image mask
// drawn as a page's content, a widget among a page's annotations), and one under a number a viewer may find
// written would meet that object where the viewer rebuilds the file's table.
//
// The scan is of the bytes as they stand: it reads no cross-reference data, and what looks like a reference
// in a string or in a stream's data counts as well (a number used in vain costs nothing). Object streams are
// decoded where they are Flate without parameters, as writers make them.
#pragma once

#include <QByteArrayView>

namespace velmora {

// Numbers above this name no object for PDF readers (their limit of indirect objects): they are not counted.
constexpr long long kPdfHighestObjectNumber = 8388607;

// The highest object number `pdf` writes or refers to as above; 0 when it uses none.
long long pdfHighestUsedNumber(QByteArrayView pdf);

}  // namespace velmora
