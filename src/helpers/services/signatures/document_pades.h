// The signed signature fields of one PDF and the integrity test of each. `DocumentPadesOf` holds what
// both interfaces share; `standalone::DocumentPades` (below) and `process::DocumentPades`
// (v3/data/document_pades.h) differ only in their logger and log lines.
//
// A signature is intact when the digest of its signed byte ranges equals its messageDigest attribute AND
// the signature over the signed attributes verifies with the signer's own certificate. The byte range is
// checked strictly before anything is read through it: exactly two ranges, the first from offset 0, both
// inside the file, and the gap between them exactly this signature's /Contents string. The ranges may end
// before the end of the file: later revisions (for instance later signatures) follow what was signed.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "helpers/services/signatures/signature_abstract.h"
#include "helpers/utils/logger.h"

namespace velmora {

template <typename Record>
class DocumentPadesOf {
public:
    // The whole PDF file.
    QByteArray bytes;
    // The signed signature fields, in the order of the document's form fields.
    std::vector<Record> signatures;

    // Fills `signatures`; never raises. A PDF that cannot be opened is logged at SEVERE and leaves the list
    // empty. A signed field is listed even when it lacks a name, a page, /ByteRange, /Contents or /M: its
    // test fails, and the other fields are not affected.
    void parse();

    // Sets the record's `certificates`, `signerInfo` (with its verdict) and `integrity`. Raises
    // SignatureException "000-SE" when the record cannot be tested (missing entries, an unusable byte
    // range, an unreadable CMS, no signer). A record whose `isSigned` is false is left unchanged.
    void validateSignature(Record& record);

    // The length of the revision a signature covers (the end of its second range), when its byte range
    // is usable; a signature that covers less than the whole file was followed by later revisions.
    std::optional<qint64> signedLength(const Record& record) const;

    // Number of pages of the last parse.
    int pageCount() const { return _pageCount; }

protected:
    // `processLines`: write the process interface's FINE lines while parsing.
    DocumentPadesOf(const QString& loggerName, bool processLines)
        : _logger(loggerName), _processLines(processLines) {}

    Logger _logger;

private:
    // Checks the byte range against the file and the record's /Contents; returns the two slices.
    std::pair<QByteArrayView, QByteArrayView> signedSlices(const Record& record) const;
    void logUnsignedAttributes(const Pkcs7SignerInfo& signer) const;

    bool _processLines;
    int _pageCount = 0;
};

namespace standalone {

class DocumentPades : public DocumentPadesOf<SignaturePadesBase> {
public:
    DocumentPades() : DocumentPadesOf(QStringLiteral("DocumentPades  "), false) {}
};

}  // namespace standalone

}  // namespace velmora
