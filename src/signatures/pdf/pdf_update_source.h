// The document a signature's incremental update is written on, read as a viewer reads it: its pages with
// their boxes (counted as viewers count them, pdf_page_tree.h), the names of its form's fields, its trailer,
// and the objects the update writes again to add a signature field (the page's /Annots, the form's /Fields
// and /SigFlags, the catalog's /AcroForm, the document information's /ModDate), each as it was written with
// only that put in (PdfUpdateKeeper).
//
// Viewers may read a file more than one way (pdf_readings.h): a document whose readings differ on anything
// its catalog reaches is refused ("PDF.DAMAGED"), and one read one way is written from that reading. One
// exception: a last update beside a classic table (/XRefStm) that readers of the table alone do not see, and
// that adds nothing but signatures, is written from the stream's reading, the objects those readers missed
// written again in the update so that every reader reads one document after it (see takeUnseenUpdate). A
// viewer follows the cross-reference chain from the file's last startxref; where that chain names no section,
// or an object it fetches is not where the chain says, it rebuilds the object table from the objects the file
// holds. The document is then read as the analysis rebuilds it (PdfRevisions::rebuiltDocument), the reading
// its verdicts are judged by, and a file that reading finds more than one way to read is refused: viewers may
// show it differently. The update lists only the objects it writes, so that a viewer that rebuilds the file
// reads every other object as it did, and the earlier bytes stay as they were.
//
// qpdf reads the file (never by its own way of rebuilding a damaged one); nothing of qpdf shows through here.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "signatures/cms/signature_exception.h"

namespace velmora {

// The refusal of a form whose field the writer cannot give an appearance that shows its value (a value
// with characters no font at hand holds, rich text, a field of a kind it does not draw): the field's name
// and why ("PDF.FIELD").
class PdfFieldRefusal : public SignatureException {
public:
    PdfFieldRefusal(const QString& field, const QString& message)
        : SignatureException(QStringLiteral("PDF.FIELD"), message), _field(field) {}
    const QString& field() const { return _field; }

private:
    QString _field;
};

// An object's number and generation.
struct PdfObjectNumber {
    int number = 0;
    int generation = 0;
};

// A page box in page space: lower-left corner, width and height in points.
struct PdfPageBox {
    double left = 0;
    double bottom = 0;
    double width = 0;
    double height = 0;
};

// An object the update writes: number, generation and the text of its value.
struct PdfUpdateObject {
    PdfObjectNumber id;
    QByteArray text;
};

class PdfUpdateSource {
public:
    // Reads `pdf`, which must outlive the source. Throws SignatureException with a clear text when the
    // document needs a password or is encrypted ("PDF.PROTECTED"), reads more than one way where its catalog
    // reaches, or as viewers rebuild it ("PDF.DAMAGED"), or cannot be read as a PDF ("PDF.SIGN").
    explicit PdfUpdateSource(QByteArrayView pdf);
    ~PdfUpdateSource();
    PdfUpdateSource(const PdfUpdateSource&) = delete;
    PdfUpdateSource& operator=(const PdfUpdateSource&) = delete;

    // The pages in the order a viewer shows them.
    int pageCount() const;
    PdfObjectNumber page(int index) const;
    // The page's crop box (inherited from the page tree), else its media box.
    PdfPageBox cropBox(int index) const;

    // The names (/T) of the form's fields at its top, where a new field goes.
    QStringList fieldNames() const;

    // The first object number above every number the document writes an object under or refers to (see
    // pdf_used_numbers.h), its table and its trailer's /Size.
    int firstFreeNumber() const;
    // The same where `highestUsed` is what pdfHighestUsedNumber gives for the document (a run of fields
    // carries it from update to update rather than reading the whole document again).
    int firstFreeNumberAbove(long long highestUsed) const;
    // The offset of the cross-reference section the document's last startxref leads every reader to, for the
    // update's /Prev: where "xref" or the section's stream object begins, past blank bytes the offset may
    // name before it; the offset as written where it names no section; none where no startxref can be read.
    std::optional<qint64> previousSection() const;
    // Whether that section is a cross-reference stream (an object "n g obj" whose dictionary has /Type
    // /XRef): the update's section is then one too, as readers that take no table after a stream need it.
    // False for a table, and where the offset names no section.
    bool previousSectionIsStream() const;
    // What the update's trailer carries besides /Size and /Prev: /Root, /Info and /ID (the document's first
    // identifier kept, `newIdentifier` as the second; both `newIdentifier` when the document has none).
    QByteArray trailerEntries(const QByteArray& newIdentifier) const;
    // Whether viewers rebuild the document's object table (see the top of this file).
    bool rebuilt() const;

    // The objects the update writes again so that `field` (a widget annotation, not yet in the document)
    // is on page `pageIndex` and in the form: the page (or its /Annots array) with the field added (a page
    // whose /Annots array another page shares gets an array of its own, the shared one's items and the field,
    // so that no other page shows it), the form (or its /Fields array) with the field added, /SigFlags 3 set
    // and a /NeedAppearances true turned off (see pdf_form_redrawing.h), each widget that would then show
    // otherwise given the appearance of its value (a stream among the objects made), the catalog when it gets
    // a form, and the document information with /ModDate set to `modDate` (a PDF string), when it is a
    // dictionary of its own (see PdfRevisions::informationOnly). A form made for the update is among them,
    // numbered `nextNumber`, which then counts up. Throws SignatureException "PDF.SIGN" when an object to
    // change cannot be read, "PDF.FIELDS" when the form asks viewers to draw its fields anew and its fields
    // cannot all be walked, and PdfFieldRefusal for a field that cannot be drawn from its value.
    std::vector<PdfUpdateObject> objectsAddingField(int pageIndex, PdfObjectNumber field, int& nextNumber,
                                                    const QByteArray& modDate);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace velmora
