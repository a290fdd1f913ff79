// Listing and testing the signatures of a PDF (both interfaces).
#include "signatures/analysis/document_pades.h"

#include <algorithm>
#include <array>
#include <exception>
#include <type_traits>

#include "signatures/analysis/process/document_signature.h"
#include "signatures/asn1/asn1_common.h"
#include "signatures/cms/pkcs7.h"
#include "signatures/cms/signature_exception.h"
#include "signatures/cms/time_stamp_token.h"
#include "signatures/pdf/pdf_bytes.h"
#include "signatures/pdf/pdf_signature_reader.h"

namespace velmora {

namespace {

const char* const kTimeStampToken = "1.2.840.113549.1.9.16.2.14";

SignatureException failure(const QString& message) {
    return SignatureException(QStringLiteral("000-SE"), message);
}

// An empty signature field, one without a value, is not counted: the number stands for signatures
// present, and `parse` compares it with what the file holds.
int signedFieldCount(const std::vector<PdfFormField>& fields) {
    int count = 0;
    for (const PdfFormField& field : fields) count += field.isSignature() && field.value ? 1 : 0;
    return count;
}

// The signed fields of `fields` found on a page.
int placedSignedFieldCount(const std::vector<PdfFormField>& fields) {
    int count = 0;
    for (const PdfFormField& field : fields)
        count += field.isSignature() && field.value && field.page > 0 ? 1 : 0;
    return count;
}

// The verdict of every signer of a signature's envelope over the signed byte ranges: a second signer info
// with a broken signature value does not become intact because the first one is.
SignerVerdict signersVerdict(const Pkcs7& pkcs7, SignedContent& content) {
    // The worst verdict wins: `failed` replaces whatever was there, while `notVerified` replaces
    // only `verified`. A failed signer followed by one not verified therefore still gives
    // `failed`.
    SignerVerdict verdict = SignerVerdict::verified;
    for (const Pkcs7SignerInfo& candidate : pkcs7.signersInfo()) {
        const SignerVerdict one = pkcs7.checkSigner(candidate, &content);
        if (one == SignerVerdict::failed) verdict = SignerVerdict::failed;
        if (one == SignerVerdict::notVerified && verdict == SignerVerdict::verified)
            verdict = SignerVerdict::notVerified;
    }
    return verdict;
}

// The verdict of a document time-stamp: its message imprint is the digest of the byte ranges, and the
// token's signers sign its TSTInfo.
SignerVerdict timestampVerdict(const Pkcs7& pkcs7, const TimeStampToken& token, SignedContent& ranges) {
    // An imprint algorithm that is not implemented proves nothing against the token, so it gives
    // `notVerified`; other errors go on to the caller.
    HashAlgorithm algorithm;
    try {
        algorithm = token.imprintAlgorithm();
    } catch (const PkcsException& e) {
        if (e.kind() != PkcsException::Kind::notImplemented) throw;
        return SignerVerdict::notVerified;
    }
    // Ties the token to this file. Without it, a genuine token made for other bytes would pass,
    // since its signers sign only the token's own info, checked next.
    if (!Pkcs::listEquality(token.imprint(), ranges.digest(algorithm))) return SignerVerdict::failed;
    SignedContent info({QByteArrayView(token.info())});
    return signersVerdict(pkcs7, info);
}

// The RFC 3161 token of a signature value that calls itself a document time-stamp; none when it holds no
// token (a value that only calls itself a time-stamp is judged as a signature), or does not call itself one.
std::optional<TimeStampToken> timestampTokenOf(const Pkcs7& pkcs7, bool callsItselfTimestamp) {
    if (!callsItselfTimestamp) return std::nullopt;
    try {
        return TimeStampToken(pkcs7);
    } catch (const SignatureException&) {
        return std::nullopt;
    }
}

}  // namespace

// Tells whether `gap`, angle brackets included, is the hexadecimal writing of `contents`. A fast
// comparison handles the plain form; white space or an odd last digit takes the slower loop.
bool isPdfHexStringOf(QByteArrayView gap, const QByteArray& contents) {
    if (gap.size() < 2 || gap.front() != '<' || gap.back() != '>') return false;
    // Signers write the digits without white space: two digits per byte, compared pair by pair. Anything
    // else (white space, an odd digit) is read digit by digit below.
    if (gap.size() == 2 * contents.size() + 2) {
        // Two content bytes make a gap of six characters, and the step of one skips the opening
        // bracket. The digits are read as unsigned because they index a table, where a negative
        // `char` would point before its start.
        const auto* digits = reinterpret_cast<const quint8*>(gap.data()) + 1;
        const auto* bytes = reinterpret_cast<const quint8*>(contents.constData());
        bool plain = true;
        for (qsizetype i = 0; i < contents.size() && plain; ++i) {
            const int high = kPdfHexValues[digits[2 * i]];
            const int low = kPdfHexValues[digits[2 * i + 1]];
            // A character that is no digit only ends the fast path, as it may be white space. A
            // pair of digits with the wrong value settles the answer, because every pair before it
            // was plain and matched.
            if (high < 0 || low < 0)
                plain = false;
            else if (bytes[i] != ((high << 4) | low))
                return false;
        }
        if (plain) return true;
    }
    // From here the gap is decoded from its start; `high` holds the first digit of a pair, or -1
    // when none is waiting.
    qsizetype decoded = 0;
    int high = -1;
    for (qsizetype i = 1; i + 1 < gap.size(); ++i) {
        const char c = gap[i];
        if (isPdfWhitespace(c)) continue;
        const int value = pdfHexValue(c);
        if (value < 0) return false;
        if (high < 0) {
            high = value;
            continue;
        }
        // The length is tested before the byte is read, so a gap with more digits than `contents`
        // has bytes is refused without reading past the end.
        if (decoded >= contents.size() || static_cast<quint8>(contents[decoded]) != ((high << 4) | value))
            return false;
        ++decoded;
        high = -1;
    }
    // A last digit without a partner counts as if a 0 followed, as PDF defines it: `<4A5>` stands
    // for the bytes 4A and 50.
    if (high >= 0) {
        if (decoded >= contents.size() || static_cast<quint8>(contents[decoded]) != (high << 4)) return false;
        ++decoded;
    }
    // Refuses a gap that matches only the beginning of `contents`.
    return decoded == contents.size();
}

// Each entry holds the end of the first range, the start of the second and the second's length.
// Entries that do not fit the file are dropped: in 1000 bytes, {100, 300, 700} stays and {100,
// 300, 701} goes. The length is compared with a difference, so huge values cannot overflow.
SignedRangeDigests::SignedRangeDigests(QByteArray file, std::vector<Ranges> ranges) : _file(std::move(file)) {
    const qint64 size = _file.size();
    for (const Ranges& r : ranges)
        if (r[0] >= 0 && r[0] <= size && r[1] >= r[0] && r[1] <= size && r[2] >= 0 && r[2] <= size - r[1])
            _ranges.push_back(r);
    // `digest` walks the first ranges in one pass and needs them in rising order of their ends;
    // removing duplicates saves finishing the same digest twice.
    std::sort(_ranges.begin(), _ranges.end());
    _ranges.erase(std::unique(_ranges.begin(), _ranges.end()), _ranges.end());
}

// The first request for an algorithm computes the digests of all known ranges together, and later
// requests are looked up. The shared beginning of the file is thus hashed once instead of once per
// signature.
QByteArray SignedRangeDigests::digest(HashAlgorithm algorithm, const Ranges& r) {
    const QByteArrayView file(_file);
    std::map<Ranges, QByteArray>& done = _digests[algorithm];
    if (done.empty() && !_ranges.empty()) {
        Digest running(algorithm);
        qint64 at = 0;
        for (const Ranges& each : _ranges) {
            // Feeds only the bytes since the previous first range: with ends at 100 and 500, first
            // 0 to 100, then 100 to 500. The sorted order keeps this length from being negative.
            running.update(file.sliced(at, each[0] - at));
            at = each[0];
            // The second range goes into a digest finished apart, while `running` goes on with the
            // first ranges alone.
            done.emplace(each, running.finishedWith(file.sliced(each[1], each[2])));
        }
    }
    // Ranges not given to the constructor are hashed on their own and not kept. They are sliced
    // without a check here, so the caller must have tested them against the file's size, as
    // `laterValueKind` and `signedSlices` do.
    if (const auto known = done.find(r); known != done.end()) return known->second;
    Digest alone(algorithm);
    alone.update(file.sliced(0, r[0]));
    alone.update(file.sliced(r[1], r[2]));
    return alone.finish();
}

// Reads the form fields and, as a side effect, sets `_pageCount`. An empty list can mean a file
// without fields or one that could not be read, so callers must look at `failure`, which is
// cleared at the start.
template <typename Record>
std::vector<PdfFormField> DocumentPadesOf<Record>::readFields(const QByteArray& pdf,
                                                              std::optional<SignatureException>& failure,
                                                              PdfRevisions* revisions) {
    failure.reset();
    try {
        std::optional<PdfSignatureReader> reader;
        if (revisions)
            reader.emplace(pdf, *revisions);
        else
            reader.emplace(pdf);
        _pageCount = reader->pageCount();
        return reader->formFields();
    } catch (const SignatureException& e) {
        failure = e;
    } catch (const std::exception& e) {
        // Errors without a code of their own get `PDF.READ`, so that `parse` handles one type and
        // can still tell a needed password by its code.
        failure = SignatureException(QStringLiteral("PDF.READ"),
                                     QStringLiteral("PDF not readable: ") + QString::fromUtf8(e.what()));
    }
    return {};
}

// Reads the fields with the object table rebuilt: first through a reader made from the revisions,
// and when there is none, from bytes written with the rebuilt table. It needs `_revisions` and
// overwrites `_pageCount`, which `parse` puts back when it turns the result down.
template <typename Record>
std::vector<PdfFormField> DocumentPadesOf<Record>::readRebuiltFields(
    std::optional<SignatureException>& failure) {
    if (const std::unique_ptr<PdfSignatureReader> reader = PdfSignatureReader::rebuilt(*_revisions)) {
        failure.reset();
        _pageCount = reader->pageCount();
        return reader->formFields();
    }
    return readFields(_revisions->withRebuiltTable(), failure);
}

// Built at first use from the ranges of the listed signatures and kept until `parse` clears it.
// Only byte ranges of four numbers starting at 0 are taken, since the stored triple leaves that 0
// out.
template <typename Record>
SignedRangeDigests& DocumentPadesOf<Record>::rangeDigests() {
    if (!_rangeDigests) {
        std::vector<SignedRangeDigests::Ranges> all;
        for (const Record& each : signatures)
            if (each.byteRange.size() == 4 && each.byteRange[0] == 0)
                all.push_back({each.byteRange[1], each.byteRange[2], each.byteRange[3]});
        _rangeDigests = std::make_unique<SignedRangeDigests>(bytes, std::move(all));
    }
    return *_rangeDigests;
}

// Tells whether a signer's signature value already stands in a listed signature whose signed bytes
// end before `end`. Such a value was taken over from the earlier signature rather than made for
// the later one.
template <typename Record>
bool DocumentPadesOf<Record>::copiesEarlierSignature(const Pkcs7& pkcs7, qint64 end) {
    if (!_signatureValues) {
        std::map<QByteArray, qint64> values;
        for (const Record& each : signatures) {
            const std::vector<qint64>& range = each.byteRange;
            // Tested before the sum below, so that the end of the second range can neither
            // overflow nor lie beyond the file.
            if (range.size() != 4 || range[2] < 0 || range[3] < 0 || range[2] > bytes.size() ||
                range[3] > bytes.size() - range[2])
                continue;
            try {
                for (const Pkcs7SignerInfo& signer : Pkcs7::fromDer(each.cms).signersInfo()) {
                    const auto [known, added] = values.emplace(signer.signature(), range[2] + range[3]);
                    // The smallest end is kept for a value met more than once: with ends at 5000
                    // and 9000, 5000 stays.
                    if (!added) known->second = std::min(known->second, range[2] + range[3]);
                }
            } catch (const std::exception&) {
                // A CMS that cannot be read carries no signature value to copy.
            }
        }
        _signatureValues = std::move(values);
    }
    for (const Pkcs7SignerInfo& signer : pkcs7.signersInfo()) {
        const auto known = _signatureValues->find(signer.signature());
        // Strictly smaller, so a signature does not count as a copy of itself: a value stored with
        // end 5000 is a copy for an `end` of 9000, not for 5000.
        if (known != _signatureValues->end() && known->second < end) return true;
    }
    return false;
}

// Answers the revisions when they ask what a value is: a time-stamp or a signature that holds over
// its own byte range, or none of these. Doubt or an unreadable envelope gives `none`.
template <typename Record>
PdfValueKind DocumentPadesOf<Record>::laterValueKind(const PdfGivenValue& value) {
    const auto& r = value.byteRange;
    const qint64 size = bytes.size();
    if (r[0] != 0 || r[1] > size || r[2] < r[1] || r[2] > size || r[3] > size - r[2])
        return PdfValueKind::none;
    const QByteArrayView file(bytes);
    // The gap must be the value's own /Contents: then the byte range tells the value.
    if (!isPdfHexStringOf(file.sliced(r[1], r[2] - r[1]), value.contents)) return PdfValueKind::none;
    // A range listed in `unsignedOwnValues` counts as a signature before any envelope is read. It
    // is looked up ahead of the stored answers, so a range added to the list later is still
    // noticed.
    if (std::find(unsignedOwnValues.begin(), unsignedOwnValues.end(), r) != unsignedOwnValues.end())
        return PdfValueKind::signature;
    // The claim to be a time-stamp belongs to the key, because the same range can be judged
    // differently with and without it.
    const auto key = std::make_pair(r, value.callsItselfTimestamp);
    if (const auto known = _laterValues.find(key); known != _laterValues.end()) return known->second;
    PdfValueKind kind = PdfValueKind::none;
    try {
        const Pkcs7 pkcs7 = Pkcs7::fromDer(value.contents);
        const SignedRangeDigests::Ranges ranges{r[1], r[2], r[3]};
        SignedContent content(
            {file.sliced(0, r[1]), file.sliced(r[2], r[3])},
            [this, ranges](HashAlgorithm algorithm) { return rangeDigests().digest(algorithm, ranges); });
        const std::optional<TimeStampToken> token = timestampTokenOf(pkcs7, value.callsItselfTimestamp);
        // A token counts only when its whole check is `verified`; otherwise the value may still
        // pass as an ordinary signature. There the test for signers is needed, because
        // `signersVerdict` starts from `verified` and would accept an empty list, and a signature
        // value copied from an earlier signature is turned down.
        if (token && timestampVerdict(pkcs7, *token, content) == SignerVerdict::verified) {
            kind = PdfValueKind::timestamp;
        } else if (!pkcs7.signersInfo().empty() &&
                   signersVerdict(pkcs7, content) == SignerVerdict::verified &&
                   !copiesEarlierSignature(pkcs7, r[2] + r[3])) {
            kind = PdfValueKind::signature;
        }
    } catch (const std::exception&) {
        kind = PdfValueKind::none;
    }
    // A `none` is stored as well, so a value that could not be read is not parsed again.
    _laterValues.emplace(key, kind);
    return kind;
}

// Rebuilds everything from `bytes`: it clears what the last run stored, reads the fields, reads
// them again with a rebuilt object table where needed, and makes one record for each signed field.
// The signatures are only listed here; `validateSignature` checks them.
template <typename Record>
void DocumentPadesOf<Record>::parse() {
    constexpr bool hasReason = std::is_same_v<Record, process::SignaturePades>;
    if (_processLines) VLOG_FINE(_logger, QStringLiteral("ANALYZING.PARSER.PADES.1: "));
    signatures.clear();
    _readFailure.reset();
    // These hold answers about the former bytes and signatures, so they are dropped before the new
    // revisions can ask `laterValueKind` anything.
    _rangeDigests.reset();
    _laterValues.clear();
    _signatureValues.reset();
    _revisions = std::make_unique<PdfRevisions>(bytes);
    _revisions->setValueCheck([this](const PdfGivenValue& value) { return laterValueKind(value); });
    std::optional<SignatureException> failure;
    std::vector<PdfFormField> fields = readFields(bytes, failure, _revisions.get());
    // Saved because each further reading overwrites `_pageCount`; the count has to match the
    // fields finally kept.
    const int pageCount = _pageCount;
    // A reader that cannot open the file, or lists fewer signatures than the file writes, may have met a
    // damaged object table: the file is read again with the table rebuilt from the objects it holds. So is a
    // file whose cross-reference chain no viewer can follow: each viewer rebuilds its table, and the fields
    // are where they then find them, whatever a reader that reads such a file its own way found.
    const int listed = signedFieldCount(fields);
    // A rebuilt table does not supply a password, so this failure is reported as it is.
    const bool passwordNeeded = failure && failure->code() == QLatin1String("PDF.PASSWORD");
    const bool rebuiltByViewers = !passwordNeeded && _revisions->rebuiltByViewers();
    // Fewer signed fields than byte ranges is only a hint, such as two fields where the file
    // writes three ranges. The count of signed fields in the rebuilt table then decides whether a
    // second reading is worthwhile.
    if (!passwordNeeded && (failure || rebuiltByViewers || listed < PdfRevisions::byteRangeCount(bytes))) {
        const int held = _revisions->rebuiltSignedFieldCount();
        if (held > listed || failure || rebuiltByViewers) {
            std::optional<SignatureException> rebuiltFailure;
            std::vector<PdfFormField> rebuilt = readRebuiltFields(rebuiltFailure);
            const int readable = signedFieldCount(rebuilt);
            // The rebuilt reading replaces the first only if it loses none of the signatures held.
            // With one listed and three held, three readable ones are accepted.
            if (!rebuiltFailure && readable >= held) {
                _logger.info(QStringLiteral("PDF read with its object table rebuilt: ") +
                             QString::number(readable) + QStringLiteral(" signatures"));
                fields = std::move(rebuilt);
                failure.reset();
            } else if (held > listed) {
                // Signatures are known to be there but cannot all be read, so the file is refused
                // instead of showing a part of them. With one listed, three held and two readable,
                // the message says 3 signatures, 2 readable.
                _pageCount = pageCount;
                failure = SignatureException(
                    QStringLiteral("PDF.READ"),
                    QStringLiteral("The PDF is damaged: it holds %1 signatures, %2 readable")
                        .arg(held)
                        .arg(std::max(listed, readable)));
            }
        }
    } else if (!failure && placedSignedFieldCount(fields) < listed) {
        // A signed field on no page: the object table its chain gives may name objects where the file does
        // not hold them (viewers then rebuild the table from the objects the file holds, and find the page).
        std::optional<SignatureException> rebuiltFailure;
        std::vector<PdfFormField> rebuilt = readRebuiltFields(rebuiltFailure);
        // Taken only when no signature is lost and more of them are on a page; otherwise the first
        // reading stays, together with its page count.
        if (!rebuiltFailure && signedFieldCount(rebuilt) >= listed &&
            placedSignedFieldCount(rebuilt) > placedSignedFieldCount(fields)) {
            _logger.info(
                QStringLiteral("PDF read with its object table rebuilt: its signed fields on their pages"));
            fields = std::move(rebuilt);
        } else {
            _pageCount = pageCount;
        }
    }
    if (failure) {
        _logger.severe(QStringLiteral("PDF not analysed: ") + failure->message());
        // Leaves `signatures` empty, so this stored failure is what tells an unreadable file from
        // one without signatures.
        _readFailure = failure;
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
        // An empty signature field is still waiting to be signed and gets no record.
        if (!field.value) continue;
        if (_processLines) VLOG_FINE(_logger, QStringLiteral("ANALYZING.PARSER.PADES.5: "));
        Record record;
        record.isSigned = true;
        record.name = field.name;
        record.page = field.page;
        if (field.box) {
            record.left = field.box->left;
            record.top = field.box->top;
            record.right = field.box->right;
            record.bottom = field.box->bottom;
        }
        const PdfSignatureValue& value = *field.value;
        record.signerName = value.name.value_or(QString());
        if constexpr (hasReason) record.reason = value.reason.value_or(QString());
        // Missing entries become empty values instead of dropping the record: the signature stays
        // listed, and `validateSignature` refuses it with the reason.
        record.byteRange = value.byteRange.value_or(std::vector<qint64>());
        record.cms = value.contents.value_or(QByteArray());
        // An invalid date marks a signature dictionary without a readable /M.
        record.signingDate = value.signingDate.value_or(QDateTime());
        // This is only what the dictionary claims; whether a time-stamp token is really there is
        // found out by `timestampTokenOf`.
        record.isTimestamp = callsItselfTimestamp(value.type.value_or(QString()).toStdString(),
                                                  value.subFilter.value_or(QString()).toStdString());
        record.dictionary = value.location;
        if (_processLines)
            VLOG_FINE(_logger,
                      QStringLiteral("ANALYZING.PARSER.PADES.6: ") + QString::number(signatures.size()));
        signatures.push_back(std::move(record));
        if (_processLines)
            VLOG_FINE(_logger,
                      QStringLiteral("ANALYZING.PARSER.PADES.7: ") + QString::number(signatures.size()));
    }
    if (_processLines) VLOG_FINE(_logger, QStringLiteral("ANALYZING.PARSER.PADES.9: "));
    // The revisions' judge learns which signature certifies the document first.
    std::vector<PdfSignatureAt> withRanges;
    // Passes on the end of each signature's signed bytes with its dictionary: 0, 100, 300, 700
    // ends at 1000. Signatures without a location, or with ranges outside the file, are left out,
    // which also keeps the sum from overflowing.
    for (const Record& record : signatures) {
        const std::vector<qint64>& range = record.byteRange;
        if (record.dictionary && range.size() == 4 && range[2] >= 0 && range[3] >= 0 &&
            range[2] <= bytes.size() && range[3] <= bytes.size() - range[2])
            withRanges.push_back({range[2] + range[3], *record.dictionary});
    }
    _revisions->setSignatures(std::move(withRanges));
}

// Returns the two signed parts as views into `bytes`, which must not change while they are used.
// In a file of 1000 bytes, 0, 100, 300, 700 gives bytes 0 to 100 and 300 to 1000, and the 200
// between must be the signature's own contents. Anything else raises.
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
    // Also keeps the length of the gap, sliced below, from being negative.
    if (secondStart < firstEnd) throw failure(QStringLiteral("Signature byte ranges overlap"));
    const QByteArrayView file(bytes);
    // The gap must be this dictionary's own /Contents string where the file holds it, not bytes that merely
    // read the same.
    const std::optional<std::pair<qint64, qint64>> own =
        record.dictionary && _revisions ? _revisions->contentsSpan(*record.dictionary) : std::nullopt;
    // A record without a known dictionary position fails here too, since its gap cannot be matched
    // to a place in the file. Position and decoded bytes must both agree.
    if (!own || own->first != firstEnd || own->second != secondStart ||
        !isPdfHexStringOf(file.sliced(firstEnd, secondStart - firstEnd), record.cms))
        throw failure(QStringLiteral("Signature byte range gap is not the signature's contents"));
    return {file.sliced(0, firstEnd), file.sliced(secondStart, secondLength)};
}

// Gives the position where the signed bytes end, or none when `signedSlices` refuses the ranges,
// so callers need not handle an exception.
template <typename Record>
std::optional<qint64> DocumentPadesOf<Record>::signedLength(const Record& record) const {
    try {
        const auto slices = signedSlices(record);
        return record.byteRange[2] + slices.second.size();
    } catch (const SignatureException&) {
        return std::nullopt;
    }
}

template <typename Record>
void DocumentPadesOf<Record>::logUnsignedAttributes(const Pkcs7SignerInfo& signer) const {
    // Turning the attributes into text is work for the log alone, so it is skipped when neither
    // level is written.
    if (!Logger::isLoggable(Level::Fine) && !Logger::isLoggable(Level::Info)) return;
    for (const Pkcs7Attribute& attribute : signer.unsignedAttributes()) {
        const QString oid = attribute.type.dotted();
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
                // Two elements are the shape of a content info: a type identifier followed by its
                // object.
                if (value.isSequence() && value.size() == 2) {
                    VLOG_INFO(_logger, QStringLiteral("ELEM.IDENTI ") + value.at(0).toOid().dotted());
                    VLOG_INFO(_logger, QStringLiteral("ELEM.OBJECT ") + value.at(1).kindName());
                }
            }
            // The tag is tested before the identifier is read, so a value that starts with
            // something else is passed over instead of raising.
            if (value.isSequence() && value.size() > 0 && value.at(0).isUniversal(asn1tag::objectIdentifier))
                VLOG_INFO(_logger, value.at(0).toOid().dotted());
        }
    }
}

// Checks one record and leaves the result in its signer info and `integrity`. Missing or malformed
// parts raise, whereas a signature that was checked and does not hold returns normally with
// `integrity` false. An unsigned record is left untouched.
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
        // The record shows the first signer only, but the verdict set on it further down covers
        // all signers of the envelope.
        record.setSignerInfo(std::move(signers.front()));
        Pkcs7SignerInfo& signer = record.signerInfo();
        // Stands until the real verdict is known, so that an exception from one of the checks
        // below leaves the signer as failed.
        signer.setVerdict(SignerVerdict::failed);
        try {
            logUnsignedAttributes(signer);
        } catch (const SignatureException&) {
            // Unsigned attributes only reach the log; a damaged one changes nothing.
        }

        const std::optional<TimeStampToken> token = timestampTokenOf(pkcs7, record.isTimestamp);
        // The token's time takes the place of the dictionary's date. This has to come before the
        // date check, so that a time-stamp without a readable date of its own still passes it.
        if (token) record.signingDate = token->time();
        if (record.name.isEmpty()) throw failure(QStringLiteral("Signature field without name"));
        if (record.page < 1) throw failure(QStringLiteral("Signature field without page"));
        if (!record.signingDate.isValid()) throw failure(QStringLiteral("Signature without signing date"));
        // Has to come before the digests: it proves that there are four numbers, that the first is
        // 0 and that the rest fit the file, which the lines below take for granted.
        const auto [first, second] = signedSlices(record);

        const SignedRangeDigests::Ranges ranges{record.byteRange[1], record.byteRange[2],
                                                static_cast<qint64>(second.size())};
        // The digest function takes its result from the pass shared by all signatures; `ranges` is
        // captured by value, and both slices point into `bytes`.
        SignedContent content({first, second}, [this, ranges](HashAlgorithm algorithm) {
            return rangeDigests().digest(algorithm, ranges);
        });
        SignerVerdict verdict =
            token ? timestampVerdict(pkcs7, *token, content) : signersVerdict(pkcs7, content);
        // `notVerified` is examined as well, so a later change turns it into `failed`. A verdict
        // that is already `failed` cannot get worse, and the search is spared.
        if (verdict != SignerVerdict::failed && _revisions) {
            // What the signature covers must not have changed in a later revision, whatever its algorithms.
            const qint64 signedLength = record.byteRange[2] + record.byteRange[3];
            if (const std::optional<PdfLaterChange> change =
                    _revisions->firstChangeAfter(signedLength, record.dictionary)) {
                record.laterChange = change->toString();
                _logger.info(QStringLiteral("CHANGED.AFTER.SIGNING ") + record.name + QLatin1Char('|') +
                             *record.laterChange);
                verdict = SignerVerdict::failed;
            }
        }
        signer.setVerdict(verdict);
        // `notVerified` gives false here too; the signer's verdict keeps the difference between a
        // signature that is wrong and one that could not be checked.
        record.integrity = verdict == SignerVerdict::verified;
        if (record.integrity) {
            // The certificate the check of the record's signer took (the first signer's).
            const std::optional<X509> certificate = pkcs7.signerCertificate(signer);
            if (certificate) record.verifiedCertificate = certificate->der();
        }
    } catch (const SignatureException&) {
        // Clears a true value left by an earlier check of the same record before the error goes
        // on.
        record.integrity = false;
        throw;
    } catch (const std::exception& e) {
        record.integrity = false;
        const QString text = QString::fromUtf8(e.what());
        _logger.severe(text);
        throw failure(text);
    }
}

// The member templates are defined in this source file, so each record type used elsewhere needs
// its instantiation here; without it the program would not link.
template class DocumentPadesOf<SignaturePadesBase>;
template class DocumentPadesOf<process::SignaturePades>;

}  // namespace velmora
