// The signed signature fields of one PDF and the integrity test of each. `DocumentPadesOf` holds what
// both interfaces share; `standalone::DocumentPades` (below) and `process::DocumentPades`
// (signatures/analysis/process/document_pades.h) differ only in their logger and log lines.
//
// A signature is intact when the digest of its signed byte ranges equals its messageDigest attribute AND
// the signature over the signed attributes verifies with the signer's own certificate AND no later
// revision changed what it signed (see PdfRevisions). The byte range is checked strictly before anything
// is read through it: exactly two ranges, the first from offset 0, both inside the file, and the gap
// between them exactly the place where this signature dictionary's own /Contents string lies in the file
// (a copy of another signature's /Contents and /ByteRange in a dictionary of its own frames the other
// one's string, not its own). The ranges may end before the end of the file: later revisions (for
// instance later signatures) follow what was signed.
//
// A document time-stamp carries an RFC 3161 token instead of a signature: it is intact when the token's
// message imprint is the digest of the byte ranges and its signature holds; its time is the token's. Its
// dictionary says what it is (/Type /DocTimeStamp or /SubFilter /ETSI.RFC3161); one whose /Contents holds
// no token is checked as a signature. The same rule tells later values (see callsItselfTimestamp).
//
// The revisions after a signature may add later signatures: a later signature value counts as one only
// when its CMS verifies over exactly its own byte range with its own signer's certificate, its byte range's
// gap is its own /Contents, and it is no copy of an earlier signature's (see PdfRevisions); a document
// time-stamp only when its token's imprint is the digest of its byte range. The certification that sets
// what later revisions may do is the first signature that certifies.
//
// A file whose object table is damaged is read again with the table rebuilt from the objects it holds
// when the reader cannot open it or lists fewer signatures than the file writes; a file that still cannot
// be read gives a coded failure, never a partial list.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/logging/logger.h"
#include "signatures/analysis/signature_abstract.h"
#include "signatures/asn1/asn1_common.h"
#include "signatures/cms/signature_exception.h"
#include "signatures/pdf/pdf_revisions.h"
#include "signatures/pdf/pdf_signature_reader.h"

namespace velmora {

class Pkcs7;

// True when `text` is one PDF hexadecimal string ("<" hex digits and white space ">") whose bytes are
// `bytes` (an odd last digit counts as followed by 0, as PDF readers decode it).
bool isPdfHexStringOf(QByteArrayView text, const QByteArray& bytes);

// The digests of the signed byte ranges of a file's signatures. Every signature's first range starts at
// the file's beginning, so one pass over the file per algorithm serves them all: the running digest is
// copied where each first range ends and finished with that signature's second range. Signatures in
// successive revisions then cost about one reading of the file, not one reading per signature.
class SignedRangeDigests {
public:
    // The end of the first range, the start and the length of the second.
    using Ranges = std::array<qint64, 3>;

    // Ranges that do not lie inside the file, or overlap, are left out (and computed alone if asked).
    SignedRangeDigests(QByteArray file, std::vector<Ranges> ranges);
    // The digest of the file's bytes [0, r[0]) followed by [r[1], r[1] + r[2]); `r` lies inside the file.
    QByteArray digest(HashAlgorithm algorithm, const Ranges& r);

private:
    QByteArray _file;
    // Sorted by the end of their first range.
    std::vector<Ranges> _ranges;
    std::map<HashAlgorithm, std::map<Ranges, QByteArray>> _digests;
};

// The lister's logger: while held (the signatures tested on a thread of the pool), its lines are kept,
// and written once back on the thread that holds the log and its listeners, in the order they came.
class HoldingLogger {
public:
    explicit HoldingLogger(const QString& name) : _logger(name) {}

    void log(Level level, const QString& message) const {
        if (_holding)
            _held.emplace_back(level, message);
        else
            _logger.log(level, message);
    }
    void fine(const QString& message) const { log(Level::Fine, message); }
    void info(const QString& message) const { log(Level::Info, message); }
    void severe(const QString& message) const { log(Level::Severe, message); }

    void hold() { _holding = true; }
    // Writes what was kept, for at most `budgetMs` milliseconds (all of it when negative), and logs as it
    // comes again once nothing is left. True while lines are left: they stay kept, in order, until a later
    // call (a thousand signatures leave thousands of lines, whose writing would hold the window).
    bool release(qint64 budgetMs = -1) {
        QElapsedTimer spent;
        spent.start();
        std::size_t written = 0;
        for (; written < _held.size(); ++written) {
            if (budgetMs >= 0 && written > 0 && spent.hasExpired(budgetMs)) break;
            _logger.log(_held[written].first, _held[written].second);
        }
        _held.erase(_held.begin(), _held.begin() + std::ptrdiff_t(written));
        if (!_held.empty()) return true;
        _holding = false;
        return false;
    }

private:
    Logger _logger;
    bool _holding = false;
    mutable std::vector<std::pair<Level, QString>> _held;
};

template <typename Record>
class DocumentPadesOf {
public:
    // The whole PDF file.
    QByteArray bytes;
    // The signed signature fields, in the order of the document's form fields.
    std::vector<Record> signatures;
    // Later signature values with these byte ranges count as signatures made for their revisions: the
    // writer's own updates, judged before their signatures are asked (see PAdESUpdateCheck).
    std::vector<std::array<qint64, 4>> unsignedOwnValues;

    // Fills `signatures`; never raises. A PDF that cannot be read is logged at SEVERE, leaves the list empty
    // and sets `readFailure`. A signed field is listed even when it lacks a name, a page, /ByteRange,
    // /Contents or /M: its test fails, and the other fields are not affected.
    void parse();
    // Why the last parse could not read the PDF: "PDF.PASSWORD" for a file that needs a password to open,
    // "PDF.READ" for one that is no PDF or too damaged to list all its signatures; none when it was read.
    const std::optional<SignatureException>& readFailure() const { return _readFailure; }

    // Sets the record's `certificates`, `signerInfo` (with its verdict) and `integrity`. Raises
    // SignatureException "000-SE" when the record cannot be tested (missing entries, an unusable byte
    // range, an unreadable CMS, no signer). A record whose `isSigned` is false is left unchanged.
    void validateSignature(Record& record);

    // The length of the revision a signature covers (the end of its second range), when its byte range
    // is usable; a signature that covers less than the whole file was followed by later revisions.
    std::optional<qint64> signedLength(const Record& record) const;

    // Number of pages of the last parse.
    int pageCount() const { return _pageCount; }

    // From `holdLog` on, the lines this object logs are kept (it is about to work on another thread);
    // `writeHeldLog`, on the thread that logs, writes them and logs as it comes again.
    void holdLog() { _logger.hold(); }
    // True while lines are left (see HoldingLogger::release).
    bool writeHeldLog(qint64 budgetMs = -1) { return _logger.release(budgetMs); }

    // The revisions' judge asks this object about later signature values: it stays where it is.
    DocumentPadesOf(const DocumentPadesOf&) = delete;
    DocumentPadesOf& operator=(const DocumentPadesOf&) = delete;

protected:
    // `processLines`: write the process interface's FINE lines while parsing.
    DocumentPadesOf(const QString& loggerName, bool processLines)
        : _logger(loggerName), _processLines(processLines) {}

    HoldingLogger _logger;

private:
    // Checks the byte range against the file and the record's /Contents; returns the two slices.
    std::pair<QByteArrayView, QByteArrayView> signedSlices(const Record& record) const;
    void logUnsignedAttributes(const Pkcs7SignerInfo& signer) const;
    // The form fields of `pdf`, or the failure of reading them; `revisions` (when given, of the same bytes)
    // tells whether the file needs a password through the scan of its objects it keeps.
    std::vector<PdfFormField> readFields(const QByteArray& pdf, std::optional<SignatureException>& failure,
                                         PdfRevisions* revisions = nullptr);
    // The fields of the file as viewers rebuild its object table: read by our own reader over the bytes as
    // they stand, else through a copy of the bytes with the rebuilt table written after them.
    std::vector<PdfFormField> readRebuiltFields(std::optional<SignatureException>& failure);
    // The digests of the signatures' byte ranges, made when first asked.
    SignedRangeDigests& rangeDigests();
    // What a later revision's signature value is (see PdfValueCheck).
    PdfValueKind laterValueKind(const PdfGivenValue& value);
    // True when a signer of `pkcs7` carries the signature value of a signature whose bytes end before `end`.
    bool copiesEarlierSignature(const Pkcs7& pkcs7, qint64 end);

    bool _processLines;
    int _pageCount = 0;
    std::optional<SignatureException> _readFailure;
    // The revisions of `bytes` as last parsed.
    std::unique_ptr<PdfRevisions> _revisions;
    // The digests of the signatures' byte ranges of the last parse, made when the first is asked.
    std::unique_ptr<SignedRangeDigests> _rangeDigests;
    // What each later signature value was found to be, by its byte range and whether it calls itself a
    // document time-stamp.
    std::map<std::pair<std::array<qint64, 4>, bool>, PdfValueKind> _laterValues;
    // The signature values of the listed signatures, each with where the first signature to carry it ends.
    std::optional<std::map<QByteArray, qint64>> _signatureValues;
};

namespace standalone {

class DocumentPades : public DocumentPadesOf<SignaturePadesBase> {
public:
    DocumentPades() : DocumentPadesOf(QStringLiteral("DocumentPades  "), false) {}
};

}  // namespace standalone

}  // namespace velmora
