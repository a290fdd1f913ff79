// The revisions of a PDF file as the signature analysis needs them: where each revision ends, where a
// signature dictionary's /Contents string lies in the file, and what the revisions after a signed one
// changed. A signature covers the revision its byte ranges end with. Each later revision is judged once
// against the revision before it, by the objects that revision reaches from its trailer, each in every
// role it is reached in (catalog, form, field, page, annotation, content and resources, and the free
// roles: document information, XMP metadata, long-term validation data); the verdict serves every
// signature before it that allows the same changes. A reference the revision before holds counts even
// when its target was absent or free then, through a page tree's /Kids and a page's or field's /Parent
// too; an object reached in any role but a free one is judged as shown. Objects are one per number: an
// object written under another generation of a number the revision before reaches changes that object.
// An object kept in an object stream is read from the slot its row names, and is missing (as viewers read it)
// when that slot holds another number, the stream has no such slot, or the stream is not in use in the table.
// An object stream written again is judged by each object it holds, and each object stored in a stream
// written again or freed is read anew through its row; a cross-reference or object stream that the revision
// before also reached as content is judged as what it becomes. A later revision whose cross-reference data
// gives an object two different entries (listed twice, or a table and the stream beside it that disagree) is
// a change: readers may take either. So is a later revision whose readings (pdf_readings.h: a row that names
// no header of its object, an object stream a strict viewer rejects or that holds a number twice, a table
// and the stream beside it that give different objects, a value in an object stream no reader can read) take
// an object its catalog reaches differently, where the revision before it took that object the same ways: a
// signature reads intact only if every reading leaves it unchanged. Syntax our own reader refuses (see
// PdfSyntaxUnexpected) in what a later revision writes and the signed revision's reading of the later ones
// reaches (a changed object, a cross-reference section, an object viewers that rebuild the file find) is
// a change, not left to qpdf's one reading. Later revisions may only add what signing and long-term
// validation add:
//  - new signature fields with their own value, their widget annotations and appearance streams, and a
//    signature value (with the widget's appearance and flags) for a signature field that had none. A
//    value is a signature made for the revision that adds it: a dictionary whose /ByteRange ends with
//    that revision and whose CMS the analysis finds to verify over exactly that byte range with its own
//    signer's certificate, and not to be an earlier signature's (see `setValueCheck`). A document
//    time-stamp is one only when it holds an RFC 3161 token whose message imprint is the digest of its
//    byte range; anything else that calls itself one is judged as a signature. A new signature field
//    whose value is anything else (an earlier signature's value, a placeholder, a CMS that does not
//    verify) is allowed only where new signatures are, when that value is a dictionary of its own and its
//    widgets paint nothing, as a signature whose signing failed;
//  - the form's /Fields grown by those fields, its /SigFlags, /DR and /DA; a page's /Annots grown by their
//    widgets only, its other members kept in their order (annotations are drawn in it);
//  - /DSS with its /VRI dictionaries, certificate, OCSP and CRL streams; document time-stamps;
//  - the catalog changed only in /AcroForm, /DSS, /Extensions and /Metadata; the document information
//    dictionary and the XMP metadata stream.
// Anything else (page content, a new page, other annotations, a signature field or widget without its
// own value, a widget added to a signed field, another field's value or appearance, a signature
// dictionary rewritten, a second certification's /Perms) is a change after signing. A certification
// (DocMDP) changes what is allowed: see `firstChangeAfter`.
//
// A revision is read through its own cross-reference chain when that chain links cleanly to the revision
// before it (its /Prev names that revision's section, and its section lies in its own bytes). When a later
// revision does not, viewers read the file another way than its revisions write it: when the chain from
// the file's last startxref still reads (a viewer passes over a blank or two, or follows a /Prev that
// skips a revision), what it shows is not what the revisions were judged by, and every revision from that
// one on is a change; when it cannot be read, or an object a viewer fetches (one its catalog reaches) is not
// where its row says, viewers rebuild the object table from the objects the file holds, each its own way,
// and so is the revision judged, by every reading a viewer may take. A row of an object nothing reaches
// makes no viewer rebuild. Every "obj" keyword (not the end of "endobj") is read backwards as some viewer
// may read it: blanks, line ends, or none where a viewer that reads lines in pieces of a bounded length
// ends a piece; the generation and the number, each by value, leading zeros and all. The revision is read as
// each object number's last definition every viewer reads (at the start of a line, its parts apart on one
// line; those inside object streams included) under the last trailer the file writes (after "trailer", or a
// cross-reference stream's dictionary); besides it, each other definition some viewer may take (one
// elsewhere on a line, from each of its number's digits where a piece may start, one with no blank before
// "obj", or one of the revision's own bytes under a higher generation) is a change unless it reads as the
// same object, and so is a definition taken that lies inside another object's data (viewers that walk from
// object to object do not see it), or whose value the scan cannot read, and an object stream of the
// revision's own that a strict viewer rejects or whose /Length does not end its data; a keyword after the
// signed bytes whose number or generation cannot be read beyond doubt is a change as it stands; and each
// other trailer of the revision is judged. Past a bound on those readings, or on what the scan of the file
// keeps (a small multiple of its size), the revision is a change. A revision whose own chain no viewer can
// follow (its startxref, or a /Prev on that chain, names no section: /Prev 0, say) is read as viewers read
// its bytes, with the object table rebuilt by the same rules, whether it is the signed revision or a later
// one: so a signed revision whose chain holds its catalog but not its pages is judged by the pages a viewer
// shows, not by a chain that holds none of them. A stream's /Length that names an object is read through the
// revision's table, object streams included; an end marker inside an object's body (an embedded file's own)
// is content, not the end of a revision.
//
// The file is read from its PDF header (bytes before it, a mail's header say, are no part of it), where the
// offsets of its sections count from; the byte positions this interface takes and gives (signed lengths,
// /Contents spans) count from the file's first byte, as signature byte ranges do.
//
// qpdf reads the file; nothing of qpdf shows through this interface.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

class PdfRevisionView;

// Where a signature dictionary sits: the indirect object that holds it, directly (`underValue` false) or
// as the direct /V of a field object (`underValue` true).
struct PdfDictionaryLocation {
    int number = 0;
    int generation = 0;
    bool underValue = false;
};

inline bool operator==(const PdfDictionaryLocation& a, const PdfDictionaryLocation& b) {
    return a.number == b.number && a.generation == b.generation && a.underValue == b.underValue;
}

// A signature of the file as the analysis lists it: where the bytes it signs end and where its dictionary
// sits.
struct PdfSignatureAt {
    qint64 signedLength = 0;
    PdfDictionaryLocation dictionary;
};

// Whether a signature dictionary calls itself a document time-stamp: its /Type is /DocTimeStamp or its
// /SubFilter /ETSI.RFC3161 (the names without their slash; "" when absent). One that does is a time-stamp
// when its /Contents is an RFC 3161 time-stamp token, and is judged as a signature otherwise.
bool callsItselfTimestamp(std::string_view type, std::string_view subFilter);

// A signature value a later revision gives a field, as written: its /ByteRange (two ranges), the bytes of
// its /Contents, and whether the dictionary calls itself a document time-stamp (see callsItselfTimestamp).
struct PdfGivenValue {
    std::array<qint64, 4> byteRange{};
    QByteArray contents;
    bool callsItselfTimestamp = false;
};

// What such a value is: a signature whose CMS verifies over exactly its byte range with its own signer's
// certificate and is no earlier signature's, a document time-stamp whose token's imprint is the digest of
// its byte range, or neither.
enum class PdfValueKind { none, signature, timestamp };
using PdfValueCheck = std::function<PdfValueKind(const PdfGivenValue&)>;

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

// A file as viewers that rebuild its object table read it (see PdfRevisions::rebuiltByViewers), for a writer
// that appends an update to it and reads the document as the analysis judges it.
struct PdfRebuiltDocument {
    // The file's bytes followed by the object table the analysis rebuilds (see withRebuiltTable); empty when
    // those rules find no document in the file (no trailer there names a catalog).
    QByteArray bytes;
    // The first thing that makes the file read more than one way as viewers rebuild it: a header that cannot
    // be read beyond doubt, another definition of an object or another trailer some viewer may take that
    // does not read as the one taken, or more of those than can be judged. None when it reads one way.
    std::optional<QString> ambiguity;
};

// A last revision that is a hybrid update readers of its table alone do not see (see
// PdfRevisions::updateUnseenBesideTable): the objects reachable from the catalog that those readers take
// otherwise than readers of the stream beside the table, and where the revision before it ends (as
// firstChangeAfter takes a signed length).
struct PdfUnseenUpdate {
    std::vector<std::pair<int, int>> objects;
    qint64 before = 0;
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
    // and signing besides (2), and annotations (3). A document has one certification, the first of the
    // signatures given to `setSignatures` that certifies (a DocMDP transform, or the one its revision's
    // catalog names in /Perms /DocMDP); a later one is judged as an approval signature. Approval
    // signatures after the certification allow form filling (levels 2 and 3) and annotations (3) besides
    // what signing adds.
    std::optional<PdfLaterChange> firstChangeAfter(
        qint64 signedLength, const std::optional<PdfDictionaryLocation>& signature = std::nullopt);

    // What an update appended after the first `inputLength` bytes (a document a writer added a signature to)
    // changes beyond what one signature adds: the revisions after those bytes judged as after an approval
    // signature that signs exactly them, in a document without certification. The document is read as viewers
    // read those bytes, through their cross-reference chain or rebuilt where viewers rebuild it, also when no
    // end marker closes it there. Call it before anything else is asked of this object (else the file is
    // read anew). A value the update gives a field counts as a signature only as the value check says (see
    // setValueCheck).
    std::optional<PdfLaterChange> firstChangeByUpdate(qint64 inputLength);

    // The signatures the analysis lists, so that the first certification among them is known; without
    // them each signature that certifies is taken for the document's certification.
    void setSignatures(std::vector<PdfSignatureAt> signatures);
    // What tells a later revision's signature value for one (see PdfValueKind); without it no later value
    // is a signature.
    void setValueCheck(PdfValueCheck check);

    // True when viewers rebuild the object table from the objects the bytes hold: no viewer can follow the
    // file's cross-reference chain from its last startxref (an offset on it names no section), or the chain
    // gives an object reachable from the catalog (one every viewer fetches) a place that holds no header of
    // it. A revision whose own chain is so is read rebuilt too, signed or later.
    bool rebuiltByViewers();
    // The first object reachable from the document's catalog that two readings viewers may take of the whole
    // file take differently (see pdf_readings.h), as "object 5 0: taken one way by ... and another by ...",
    // or that is written with syntax our own reader refuses; none when every reading agrees. `withRebuilt`
    // counts the reading of viewers that rebuild the object table among them even where no viewer needs to
    // rebuild it.
    std::optional<QString> readingsDiffer(bool withRebuilt = false);
    // Where the whole file's readings differ (readingsDiffer) only as its last revision, a section of a
    // classic table with a cross-reference stream beside it (/XRefStm), makes them differ: each object
    // reachable from the catalog that two readings take differently is read one way by every reader of the
    // stream and, by every reader of the table alone, as the revision before read it (for them that update
    // never happened). Those objects; none where the readings differ otherwise, or agree, or viewers rebuild
    // the object table.
    std::optional<PdfUnseenUpdate> updateUnseenBesideTable();
    // The number of signed signature fields (a signature field with a value) the file holds, with its
    // object table rebuilt from the objects its bytes hold, as a reader does for a damaged file.
    int rebuiltSignedFieldCount();
    // The file's bytes followed by an object table rebuilt from the objects the bytes hold, for a reader
    // that cannot rebuild it itself; the offsets are those of the file. Empty when nothing can be rebuilt.
    QByteArray withRebuiltTable();
    // The same document as our own reader reads it over the file's bytes as they stand, without copying them
    // (what withRebuiltTable gives, read by that reader); null where it cannot read it, or where tests read
    // the revisions with qpdf alone. Valid while this object lives.
    const PdfRevisionView* rebuiltView();

    // The file read as viewers rebuild its object table (see PdfRebuiltDocument), by the rules the revisions
    // are judged by: our own reader, else qpdf by the same rules; never a library's own way of rebuilding.
    PdfRebuiltDocument rebuiltDocument();
    // Whether the document information dictionary (/Info) of the file as its latest revision reads is that
    // only: the document reaches it in no other part (its catalog, a page, the form, anything it shows or
    // uses), so that it may change without changing anything else. False when it cannot be told.
    bool informationOnly();
    // The level at which the file's latest revision says the document is certified (its catalog's /Perms
    // /DocMDP): 1 no change allowed, 2 form filling and signing, 3 annotations besides; 0 when it says none.
    int certificationLevel();

    // Whether the revisions, and a damaged file's table rebuilt, are read with our own reader first (the
    // default) or with qpdf alone, so that tests can run the same files through both.
    static void useOwnReaderForTests(bool use);

    // True when the file is encrypted with a user password, so that nothing can be read without it.
    static bool needsPassword(const QByteArray& bytes);
    // The same of this object's file (from its PDF header), through the scan of its objects it keeps.
    bool needsPassword();
    // The number of /ByteRange entries written in the file, a cheap upper bound of its signatures that
    // tells when a reader may have missed some.
    static int byteRangeCount(const QByteArray& bytes);

private:
    std::optional<std::pair<qint64, qint64>> contentsSpanFromHeader(const PdfDictionaryLocation& location);

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace velmora
