// Keeps what the objects of an incremental update had before it. PoDoFo writes again every object it
// touched to add a signature field (the page's /Annots, the form's /Fields, the catalog's /AcroForm, the
// information dictionary's /ModDate), and with it every other value of those objects in its own form:
// reals with six decimals (a page box [0 0 595.303937007874 841.889763779528] becomes
// [0 0 595.303937 841.889764]), its own string and name escapes, keys in alphabetical order. Objects it
// read from an object stream it writes again even unchanged. An earlier signer's validator then sees the
// page box changed. The keeper goes over the update PoDoFo wrote and:
//  - leaves out every object the update writes unchanged (the revision before holds it as it is);
//  - writes each changed object as its original text with only the changed values put in: a key added
//    at the end, an array grown by its new items after the old ones, a changed value replaced;
//  - writes the update's cross-reference table again for the objects' new places.
// Each object so written reads (with PoDoFo) as exactly what PoDoFo would have written; where that cannot
// be made sure (the original text is not at hand or not understood), PoDoFo's own writing stays.
#pragma once

#include <QByteArray>

namespace PoDoFo {
class PdfVecObjects;
}

namespace velmora {

class PdfUpdateKeeper {
public:
    // `bytes` ends with the update PoDoFo wrote from `updateStart` on, for the document whose objects are
    // `objects` (read from bytes[0, updateStart); those numbered from `firstNew` on were made for the
    // update); the update is rewritten in place. An update of another form than PoDoFo's (objects, a
    // cross-reference table, its trailer) is left as it is.
    static void keepOriginals(QByteArray& bytes, qsizetype updateStart, PoDoFo::PdfVecObjects& objects,
                              size_t firstNew);
};

}  // namespace velmora
