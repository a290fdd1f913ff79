// The writer's check of its own updates, judged by the analysis before anything is asked of the service.
#include "signatures/embedding/pades_update_check.h"

#include <QDateTime>
#include <QImage>
#include <QStringList>
#include <algorithm>
#include <array>
#include <map>

#include "core/localization/errors.h"
#include "signatures/analysis/document_pades.h"
#include "signatures/cms/signature_exception.h"
#include "signatures/pdf/pdf_bytes.h"
#include "signatures/pdf/pdf_revisions.h"
#include "signatures/pdf/pdf_signature_writer.h"
#include "signatures/pdf/pdf_update_source.h"

namespace velmora {

namespace {

using ByteRange = std::array<qint64, 4>;

PAdESRefusal refusalOf(const SignatureException& e) {
    const QString code = e.code();
    if (code == QLatin1String(PdfSignatureWriter::kProtectedCode))
        return {QString::fromLatin1(PAdESUpdateCheck::kProtected), e.message(), {}};
    if (code == QLatin1String(PdfSignatureWriter::kDamagedCode))
        return {QString::fromLatin1(PAdESUpdateCheck::kDamaged), e.message(), {}};
    // A form field that cannot be given an appearance that shows its value.
    if (const auto* field = dynamic_cast<const PdfFieldRefusal*>(&e))
        return {QString::fromLatin1(PAdESUpdateCheck::kField), e.message(), field->field()};
    // A form whose fields would show otherwise once viewers no longer draw them anew.
    if (code == QLatin1String(PdfSignatureWriter::kRedrawnFieldsCode))
        return {QString::fromLatin1(PAdESUpdateCheck::kChanged), e.message(), {}};
    // A page listed more than once in the page tree: the signature would show on each of its places.
    if (code == QLatin1String(PdfSignatureWriter::kRepeatedPageCode))
        return {QString::fromLatin1(PAdESUpdateCheck::kChanged), e.message(), {}};
    return {QString::fromLatin1(PAdESUpdateCheck::kUnreadable), e.message(), {}};
}

// Whether each signature of `pdf` reads intact, in the order the analysis lists them; `own` are the byte
// ranges of the writer's own values, which count as signatures.
std::vector<std::pair<QString, bool>> integrityOf(const QByteArray& pdf, const std::vector<ByteRange>& own) {
    standalone::DocumentPades pades;
    // Lines of an analysis that only checks are not the document's: they are not written.
    pades.holdLog();
    pades.bytes = pdf;
    pades.unsignedOwnValues = own;
    pades.parse();
    std::vector<std::pair<QString, bool>> read;
    for (auto& record : pades.signatures) {
        pollWorkStop();
        try {
            pades.validateSignature(record);
        } catch (const SignatureException&) {
        }
        read.emplace_back(record.name, record.integrity);
    }
    return read;
}

}  // namespace

bool RefusedDocuments::contains(const QString& key) const {
    return std::any_of(_documents.begin(), _documents.end(),
                       [&key](const Document& document) { return document.key == key; });
}

QString RefusedDocuments::text(RefusalReader reader) const {
    QStringList lines;
    for (const Document& document : _documents)
        lines << document.name + QStringLiteral(": ") +
                     MessageErrors::refusal(document.refusal.cause, reader, document.refusal.subject);
    return lines.join(QLatin1Char('\n'));
}

QString RefusedDocuments::logText() const {
    QStringList lines;
    for (const Document& document : _documents)
        lines << document.name + QStringLiteral(": ") + document.refusal.reason;
    return lines.join(QLatin1Char('\n'));
}

std::optional<PAdESRefusal> PAdESUpdateCheck::refusal(const QByteArray& file,
                                                      const std::vector<PAdESField>& fields,
                                                      const WorkStop& stop) {
    const WorkStop::Polled polled(stop);
    return refusal(file, fields);
}

std::optional<PAdESRefusal> PAdESUpdateCheck::refusal(const QByteArray& file,
                                                      const std::vector<PAdESField>& fields) {
    // The document as its readers take it: from its PDF header (bytes before it, a mail's header say, are no
    // part of it), where the offsets of its sections, and of the writer's update, count from.
    const QByteArray document = file.mid(pdfHeaderOffset(file));
    if (document.isEmpty())
        return PAdESRefusal{QString::fromLatin1(kUnreadable), QStringLiteral("The document is empty"), {}};
    if (fields.empty()) return std::nullopt;
    // The updates as they will be written, each left unsigned: the same requests as the signing run's (its
    // appearance images included, which take object numbers), so the same objects under the same numbers.
    PdfSignatureRun run(document, static_cast<int>(fields.size()));
    std::vector<ByteRange> own;
    std::map<QByteArray, QImage> images;
    try {
        for (const PAdESField& field : fields) {
            pollWorkStop();
            auto image = images.find(field.image);
            if (image == images.end())
                image = images
                            .emplace(field.image,
                                     field.image.isEmpty() ? QImage() : QImage::fromData(field.image))
                            .first;
            // Any signer, any time and the least room: they change no object's number (and the program's
            // clock is the window's).
            const PdfSignatureRequest request = pdfSignatureRequest(
                field, image->second, QString(), QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC), 1024);
            const PreparedPdfSignature prepared = run.prepare(request);
            run.keepUnsigned(prepared);
            own.push_back(prepared.byteRange);
        }
    } catch (const SignatureException& e) {
        return refusalOf(e);
    }
    const QByteArray updated = run.takeBytes();

    // Nothing a viewer of the document draws changes beyond the new fields.
    PdfRevisions revisions(updated);
    revisions.setValueCheck([&own](const PdfGivenValue& value) {
        return std::find(own.begin(), own.end(), value.byteRange) != own.end() ? PdfValueKind::signature
                                                                               : PdfValueKind::none;
    });
    if (const std::optional<PdfLaterChange> change = revisions.firstChangeByUpdate(document.size()))
        return PAdESRefusal{
            QString::fromLatin1(kChanged),
            QStringLiteral("Signing would change what the document shows (%1)").arg(change->toString()),
            {}};

    // Every earlier signature reads as it read on the document.
    const std::vector<std::pair<QString, bool>> before = integrityOf(document, {});
    if (before.empty()) return std::nullopt;
    const std::vector<std::pair<QString, bool>> after = integrityOf(updated, own);
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (i < after.size() && after[i] == before[i]) continue;
        if (PdfRevisions(document).certificationLevel() == 1)
            return PAdESRefusal{QString::fromLatin1(kCertified),
                                QStringLiteral("The document is certified with no change allowed: a further "
                                               "signature would break its certification"),
                                {}};
        return PAdESRefusal{
            QString::fromLatin1(kSignatures),
            QStringLiteral("Signing would change how the signature \"%1\" reads").arg(before[i].first),
            before[i].first};
    }
    return std::nullopt;
}

}  // namespace velmora
