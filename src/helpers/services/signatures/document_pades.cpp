// Listing and testing the signatures of a PDF (both interfaces).
#include "helpers/services/signatures/document_pades.h"

#include <exception>
#include <type_traits>

#include "helpers/models/asn1_common.h"
#include "helpers/models/pkcs7.h"
#include "helpers/models/signature_exception.h"
#include "helpers/services/signatures/pdf_signature_reader.h"
#include "v3/data/document_signature.h"

namespace velmora {

namespace {

// Turns the signed form fields of a PDF into records and tests each record on its own. parse()
// lists the fields that PdfSignatureReader reports and stores missing entries as empty values,
// leaving validateSignature() to refuse them. That method decodes the CMS, lets signedSlices()
// check the byte range, and hands both slices to the check of every signer. The slices are cut
// from the bytes member, so it must still hold the file that the records were parsed from.
const char* const kTimeStampToken = "1.2.840.113549.1.9.16.2.14";

SignatureException failure(const QString& message) {
    return SignatureException(QStringLiteral("000-SE"), message);
}

bool isPdfWhitespace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// Gives -1 for anything but a hexadecimal digit, which makes isHexStringOf() refuse the whole gap.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// True when `gap` is one PDF hexadecimal string ("<" hex digits and white space ">") whose bytes are
// `contents` (an odd last digit counts as followed by 0, as PDF readers decode it).
bool isHexStringOf(QByteArrayView gap, const QByteArray& contents) {
    // The size test comes first because front() and back() need a non-empty view. The string "<>"
    // passes here and matches only empty contents.
    if (gap.size() < 2 || gap.front() != '<' || gap.back() != '>') return false;
    qsizetype decoded = 0;
    // Holds the first digit of a pair until the second arrives, and -1 when none is pending. In
    // "<4A 6>" the digits 4 and A give 0x4A, then the left-over 6 is compared as 0x60.
    int high = -1;
    for (qsizetype i = 1; i + 1 < gap.size(); ++i) {
        const char c = gap[i];
        if (isPdfWhitespace(c)) continue;
        const int value = hexValue(c);
        if (value < 0) return false;
        if (high < 0) {
            high = value;
            continue;
        }
        // The bounds test must precede the indexing, since the gap can hold more digits than
        // contents has bytes. Without the cast, a signed char would turn byte 0xE9 into -23, which
        // never equals 233.
        if (decoded >= contents.size() || static_cast<quint8>(contents[decoded]) != ((high << 4) | value))
            return false;
        ++decoded;
        high = -1;
    }
    if (high >= 0) {
        if (decoded >= contents.size() || static_cast<quint8>(contents[decoded]) != (high << 4)) return false;
        ++decoded;
    }
    // Refuses a gap that decodes to just the beginning of contents.
    return decoded == contents.size();
}

}  // namespace

template <typename Record>
void DocumentPadesOf<Record>::parse() {
    // Decided at compile time, so that a record type without a reason member still compiles.
    constexpr bool hasReason = std::is_same_v<Record, process::SignaturePades>;
    if (_processLines) VLOG_FINE(_logger, QStringLiteral("ANALYZING.PARSER.PADES.1: "));
    // Cleared before the reader runs, so a failed parse cannot leave the records of an earlier
    // file behind.
    signatures.clear();
    std::vector<PdfFormField> fields;
    try {
        const PdfSignatureReader reader(bytes);
        _pageCount = reader.pageCount();
        fields = reader.formFields();
    } catch (const std::exception& e) {
        _logger.severe(QStringLiteral("PDF not analysed: ") +
                       (dynamic_cast<const CodedException*>(&e)
                            ? static_cast<const CodedException&>(e).message()
                            : QString::fromUtf8(e.what())));
        return;
    }
    if (_processLines)
        VLOG_FINE(_logger, QStringLiteral("ANALYZING.PARSER.PADES.2: ") + QString::number(fields.size()));
    for (std::size_t index = 0; index < fields.size(); ++index) {
        const PdfFormField& field = fields[index];
        if (_processLines) {
            VLOG_FINE(_logger, QStringLiteral("ANALYZING.PARSER.PADES.3: ") + QString::number(index));
            VLOG_FINE(_logger, QStringLiteral("ANALYZING.PARSER.PADES.4: ") + field.name + QLatin1Char('|') +
                                   field.kind + QLatin1Char('|'));
        }
        if (!field.isSignature()) {
            if (_processLines)
                VLOG_FINE(_logger, QStringLiteral("ANALYZING.PARSER.PADES.8: ") + QString::number(index));
            continue;
        }
        // A signature field without a value has not been signed, so it gets no record.
        if (!field.value) continue;
        if (_processLines) VLOG_FINE(_logger, QStringLiteral("ANALYZING.PARSER.PADES.5: "));
        Record record;
        record.isSigned = true;
        record.name = field.name;
        record.page = field.page;
        // Without a box the four coordinates keep the record's defaults.
        if (field.box) {
            record.left = field.box->left;
            record.top = field.box->top;
            record.right = field.box->right;
            record.bottom = field.box->bottom;
        }
        const PdfSignatureValue& value = *field.value;
        record.signerName = value.name.value_or(QString());
        if constexpr (hasReason) record.reason = value.reason.value_or(QString());
        // An absent range or contents becomes an empty value instead of dropping the field, so the
        // field stays listed and validateSignature() can name what is missing.
        record.byteRange = value.byteRange.value_or(std::vector<qint64>());
        record.cms = value.contents.value_or(QByteArray());
        // An invalid date marks a signature dictionary without a readable /M.
        record.signingDate = value.signingDate.value_or(QDateTime());
        if (_processLines)
            VLOG_FINE(_logger,
                      QStringLiteral("ANALYZING.PARSER.PADES.6: ") + QString::number(signatures.size()));
        // The record is moved from here and must not be read afterwards; the log line below needs
        // just the size of the list.
        signatures.push_back(std::move(record));
        if (_processLines)
            VLOG_FINE(_logger,
                      QStringLiteral("ANALYZING.PARSER.PADES.7: ") + QString::number(signatures.size()));
    }
    if (_processLines) VLOG_FINE(_logger, QStringLiteral("ANALYZING.PARSER.PADES.9: "));
}

// Each check relies on those before it: the count before indexing, the signs before comparing, the
// bounds before slicing. With the range 0, 100, 300, 50 and a file of 350 bytes, the slices are
// bytes 0 to 99 and 300 to 349, and bytes 100 to 299 must be the contents string.
template <typename Record>
std::pair<QByteArrayView, QByteArrayView> DocumentPadesOf<Record>::signedSlices(const Record& record) const {
    const std::vector<qint64>& range = record.byteRange;
    if (range.size() != 4) throw failure(QStringLiteral("Signature byte range is not two ranges"));
    for (const qint64 value : range)
        if (value < 0) throw failure(QStringLiteral("Signature byte range with a negative value"));
    if (range[0] != 0)
        throw failure(QStringLiteral("Signature byte range does not start at the beginning of the file"));
    const qint64 size = bytes.size();
    const qint64 firstEnd = range[1];
    const qint64 secondStart = range[2];
    const qint64 secondLength = range[3];
    // Compared without sums, so no value of the file can overflow.
    if (firstEnd > size || secondStart > size || secondLength > size - secondStart)
        throw failure(QStringLiteral("Signature byte range beyond the end of the file"));
    // Keeps the gap length below from being negative. Equal values pass and give an empty gap,
    // which isHexStringOf() then refuses.
    if (secondStart < firstEnd) throw failure(QStringLiteral("Signature byte ranges overlap"));
    const QByteArrayView file(bytes);
    if (!isHexStringOf(file.sliced(firstEnd, secondStart - firstEnd), record.cms))
        throw failure(QStringLiteral("Signature byte range gap is not the signature's contents"));
    // Both views point into bytes, so they are valid only while that array is neither changed nor
    // destroyed.
    return {file.sliced(0, firstEnd), file.sliced(secondStart, secondLength)};
}

template <typename Record>
std::optional<qint64> DocumentPadesOf<Record>::signedLength(const Record& record) const {
    try {
        const auto slices = signedSlices(record);
        // Indexing is allowed because signedSlices() has confirmed four entries. A second range of
        // 300, 50 gives 350.
        return record.byteRange[2] + slices.second.size();
    } catch (const SignatureException&) {
        return std::nullopt;
    }
}

template <typename Record>
void DocumentPadesOf<Record>::logUnsignedAttributes(const Pkcs7SignerInfo& signer) const {
    // Leaves early because turning ASN.1 values into text is wasted work when neither level is
    // written.
    if (!Logger::isLoggable(Level::Fine) && !Logger::isLoggable(Level::Info)) return;
    for (const Pkcs7Attribute& attribute : signer.unsignedAttributes()) {
        const QString oid = attribute.type.dotted();
        // The level is tested here because the text is built before fine() is called.
        if (!_processLines && Logger::isLoggable(Level::Fine)) {
            QStringList values;
            for (const Asn1Object& value : attribute.values) values << Pkcs::asn1ToString(value);
            _logger.fine(QStringLiteral("ELEM ") + oid + QLatin1Char('|') + values.join(QLatin1Char(',')));
        }
        if (oid != QLatin1String(kTimeStampToken)) continue;
        for (const Asn1Object& value : attribute.values) {
            if (!_processLines) {
                VLOG_FINE(_logger,
                          QStringLiteral("ELEM.VAR ") + oid + QLatin1Char('|') + Pkcs::asn1ToString(value));
                // A time-stamp token is a CMS ContentInfo, a sequence of a content type and the
                // content, hence the two members.
                if (value.isSequence() && value.size() == 2) {
                    VLOG_INFO(_logger, QStringLiteral("ELEM.IDENTI ") + value.at(0).toOid().dotted());
                    VLOG_INFO(_logger, QStringLiteral("ELEM.OBJECT ") + value.at(1).kindName());
                }
            }
            if (value.isSequence() && value.size() > 0 && value.at(0).isUniversal(asn1tag::objectIdentifier))
                VLOG_INFO(_logger, value.at(0).toOid().dotted());
        }
    }
}

// A signature that fails its check returns normally with integrity false, while an exception means
// that it could not be tested. Certificates and signer are stored before the name, page and date
// are checked, so a record refused there still carries them.
template <typename Record>
void DocumentPadesOf<Record>::validateSignature(Record& record) {
    if (!record.isSigned) return;
    try {
        if (record.byteRange.empty()) throw failure(QStringLiteral("Signature with empty byte range"));
        if (record.cms.isEmpty()) throw failure(QStringLiteral("Signature with empty CMS"));
        const Pkcs7 pkcs7 = Pkcs7::fromDer(record.cms);
        record.certificates = pkcs7.certificates();
        std::vector<Pkcs7SignerInfo> signers = pkcs7.signersInfo();
        if (signers.empty()) throw failure(QStringLiteral("No Pkcs7 signer found"));
        // Moves the first signer out of this list, which is why the loop below asks pkcs7 for the
        // signers again.
        record.setSignerInfo(std::move(signers.front()));
        Pkcs7SignerInfo& signer = record.signerInfo();
        // Set before the remaining checks, so that an exception from any of them leaves the signer
        // marked as failed.
        signer.setVerdict(SignerVerdict::failed);
        try {
            logUnsignedAttributes(signer);
        } catch (const SignatureException&) {
            // Unsigned attributes only reach the log; a damaged one changes nothing.
        }

        if (record.name.isEmpty()) throw failure(QStringLiteral("Signature field without name"));
        if (record.page < 1) throw failure(QStringLiteral("Signature field without page"));
        if (!record.signingDate.isValid()) throw failure(QStringLiteral("Signature without signing date"));
        const auto [first, second] = signedSlices(record);

        // Every signer of the envelope must hold: a second signer info with a broken signature value does
        // not become intact because the first one is.
        SignedContent content({first, second});
        // The worst result wins: failed replaces any verdict, notVerified replaces only verified.
        // The results verified, failed, notVerified therefore end as failed.
        SignerVerdict verdict = SignerVerdict::verified;
        for (const Pkcs7SignerInfo& candidate : pkcs7.signersInfo()) {
            const SignerVerdict one = pkcs7.checkSigner(candidate, &content);
            if (one == SignerVerdict::failed) verdict = SignerVerdict::failed;
            if (one == SignerVerdict::notVerified && verdict == SignerVerdict::verified)
                verdict = SignerVerdict::notVerified;
        }
        signer.setVerdict(verdict);
        record.integrity = verdict == SignerVerdict::verified;
    } catch (const SignatureException&) {
        // Rethrown unchanged, so the caller gets the specific reason.
        record.integrity = false;
        throw;
    } catch (const std::exception& e) {
        record.integrity = false;
        // Other exceptions are logged and converted, so callers need to catch only
        // SignatureException for them.
        const QString text = QString::fromUtf8(e.what());
        _logger.severe(text);
        throw failure(text);
    }
}

// The member functions are defined here and not in the header, so each record type in use needs
// its instantiation here to link.
template class DocumentPadesOf<SignaturePadesBase>;
template class DocumentPadesOf<process::SignaturePades>;

}  // namespace velmora
