// The revisions of a PDF file as the signature analysis needs them: where each revision ends, where a
// signature dictionary's /Contents string lies in the file, and what the revisions after a signed one
// changed. A signature covers the revision its byte ranges end with. Later revisions are judged against
// the objects the signed revision reaches from its trailer, each in every role it is reached in (catalog,
// form, field, page, annotation, content and resources, and the free roles: document information, XMP
// metadata, long-term validation data). A reference the signed revision holds counts even when its
// target was absent or free then, through a page tree's /Kids and a page's or field's /Parent too; an
// object reached in any role but a free one is judged as shown. Objects are one per number: an object
// written under another generation of a number the signed revision reaches changes that object. An
// object stream written again is judged by each object it holds; a cross-reference or object stream of
// the signed revision that it also reached as content is judged as what it becomes. A later revision
// whose cross-reference data gives an object two different entries (listed twice, or a table and the
// stream beside it that disagree) is a change: readers may take either. Later revisions may only add
// what signing and long-term validation add:
//  - new signature fields with their own value, their widget annotations and appearance streams, and a
//    signature value (with the widget's appearance and flags) for a signature field that had none. A
//    value is a signature made for the revision that adds it: a dictionary whose /ByteRange ends with
//    that revision and whose /Contents holds a CMS. A new signature field whose value is anything else
//    (an earlier signature's value, a placeholder) is allowed only when that value is a dictionary of its
//    own and its widgets paint nothing, as a signature whose signing failed;
//  - the form's /Fields grown by those fields, its /SigFlags, /DR and /DA; a page's /Annots grown by their
//    widgets only, its other members kept in their order (annotations are drawn in it);
//  - /DSS with its /VRI dictionaries, certificate, OCSP and CRL streams; document time-stamps;
//  - the catalog changed only in /AcroForm, /DSS, /Extensions and /Metadata; the document information
//    dictionary and the XMP metadata stream.
// Anything else (page content, a new page, other annotations, a signature field or widget without its
// own value, a widget added to a signed field, another field's value or appearance, a signature
// dictionary rewritten) is a change after signing. A certification (DocMDP) changes what is allowed: see
// `firstChangeAfter`. The objects of each later revision are read once, however many signatures ask.
//
// qpdf reads the file; nothing of qpdf shows through this interface. A revision whose cross-reference
// chain is broken is read by rebuilding its object table from the objects its bytes hold.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

// Where a signature dictionary sits: the indirect object that holds it, directly (`underValue` false) or
// as the direct /V of a field object (`underValue` true).
struct PdfDictionaryLocation {
    int number = 0;
    int generation = 0;
    bool underValue = false;
};

// The first change after a signed revision that signing and long-term validation do not make.
struct PdfLaterChange {
    // The object changed (0 when the change is not one object's, e.g. signed bytes that end inside a
    // revision).
    int number = 0;
    int generation = 0;
    // 1-based revision that made the change.
    int revision = 0;
    QString what;

    // "object 8 0 in revision 3: <what>".
    QString toString() const;
};

class PdfRevisions {
public:
    // The file's bytes; nothing is read until asked.
    explicit PdfRevisions(QByteArray bytes);
    ~PdfRevisions();
    PdfRevisions(const PdfRevisions&) = delete;
    PdfRevisions& operator=(const PdfRevisions&) = delete;

    // The byte span [start, end) of the hexadecimal /Contents string of the signature dictionary at
    // `location`, as the latest revision defines the dictionary; none when the dictionary is not an
    // uncompressed object of the file or its /Contents is not a direct hexadecimal string.
    std::optional<std::pair<qint64, qint64>> contentsSpan(const PdfDictionaryLocation& location);

    // What the revisions after the first `signedLength` bytes changed beyond signing and long-term
    // validation; none when they changed nothing else or the bytes are the whole file. Signed bytes that
    // are not a whole revision (ending with its %%EOF marker) are a change as well: what they leave
    // uncovered of their revision can change what they show.
    // A certifying signature (`signature`, the dictionary of the signature judged, tells) allows what its
    // level allows instead: long-term validation and document time-stamps only (level 1), form filling
    // and signing besides (2), and annotations (3). Later approval signatures of a certified document
    // allow form filling (levels 2 and 3) and annotations (3) besides what signing adds.
    std::optional<PdfLaterChange> firstChangeAfter(
        qint64 signedLength, const std::optional<PdfDictionaryLocation>& signature = std::nullopt);

    // The number of signed signature fields (a signature field with a value) the file holds, with its
    // object table rebuilt from the objects its bytes hold, as a reader does for a damaged file.
    int rebuiltSignedFieldCount();
    // The file's bytes followed by an object table rebuilt from the objects the bytes hold, for a reader
    // that cannot rebuild it itself; the offsets are those of the file. Empty when nothing can be rebuilt.
    QByteArray withRebuiltTable();

    // Whether the revisions are read with our own reader first (the default) or with qpdf alone, so that
    // tests can run the same files through both.
    static void useOwnReaderForTests(bool use);

    // True when the file is encrypted with a user password, so that nothing can be read without it.
    static bool needsPassword(const QByteArray& bytes);
    // The number of /ByteRange entries written in the file, a cheap upper bound of its signatures that
    // tells when a reader may have missed some.
    static int byteRangeCount(const QByteArray& bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace velmora
