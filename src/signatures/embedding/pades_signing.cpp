// The shared PAdES signing run.
#include "signatures/embedding/pades_signing.h"

#include <QImage>
#include <map>
#include <memory>
#include <utility>

#include "core/utils/clock.h"
#include "core/utils/off_thread.h"
#include "signatures/cms/cms_digest_check.h"
#include "signatures/cms/signature_exception.h"
#include "signatures/pdf/pdf_signature_writer.h"

namespace velmora {

int PAdESSigning::reservedSize(const std::vector<X509>& chain, bool ltv) {
    qsizetype size = 0;
    if (!chain.empty()) {
        qsizetype certificates = 0;
        qsizetype largest = 0;
        qsizetype issuer = 0;
        qsizetype signature = 0;
        for (const X509& certificate : chain) {
            const qsizetype der = certificate.der().size();
            certificates += der;
            largest = std::max(largest, der);
            issuer = std::max(issuer, certificate.issuerName().encodedLength());
            // A signature is no longer than its public key (RSA), or a few bytes longer (ECDSA).
            signature = std::max<qsizetype>(signature, certificate.publicKeyBytes().size() + 16);
        }
        // The chain as the account lists it, the issuers a service adds up to a root (each as large as
        // the largest certificate seen, and at least as one with an RSA 4096 key), the issuer's name twice
        // (signer identifier and signing certificate), the signature and the rest of the envelope.
        size = certificates + kAddedIssuers * std::max(largest, kLargestIssuer) + 2 * issuer +
               std::max(signature, kLargestSignature) + kEnvelopeAndAttributes;
    }
    return static_cast<int>(std::max(size, kLeastSignatureRoom) + kTimestampRoom) +
           (ltv ? kValidationDataRoom : 0);
}

QCoro::Task<QByteArray> PAdESSigning::signAll(QByteArray bytes, std::vector<PAdESField> fields,
                                              QString signedName, std::vector<X509> chain,
                                              std::function<void()> step) {
    // One copy of the document for the whole run, and each appearance image decoded once: fields with the
    // same image bytes get the same QImage, which the run compresses once.
    // The run's work on the document (preparing a field: reading the document, writing its update, hashing
    // what it adds; embedding; dropping) grows with the document: it runs on the pool, one step at a time,
    // while this coroutine waits for it; so the window's thread does the same small share per field whatever
    // the document's size. The run is shared with the step's work, and only one of the two touches it at a
    // time: this thread only between the steps. Should this coroutine end while a step runs, the step keeps
    // the run alive until it is done.
    const auto run = std::make_shared<PdfSignatureRun>(std::move(bytes), static_cast<int>(fields.size()));
    std::map<QByteArray, QImage> images;
    for (const PAdESField& field : fields) {
        QImage image;
        if (!field.image.isEmpty()) {
            auto known = images.find(field.image);
            if (known == images.end()) {
                // Decoded, converted and compressed on the pool (tens of milliseconds for a large
                // appearance), so the window goes on meanwhile; prepare() finds the image done.
                auto decoding = offThread([png = field.image] {
                    const QImage image = QImage::fromData(png);
                    return std::pair(image, image.isNull() ? PdfSignatureRun::EncodedImage()
                                                           : PdfSignatureRun::encodeImage(image));
                });
                std::pair<QImage, PdfSignatureRun::EncodedImage> decoded = co_await std::move(decoding);
                if (!decoded.first.isNull()) run->addEncoded(decoded.first, std::move(decoded.second));
                known = images.emplace(field.image, decoded.first).first;
            }
            image = known->second;
        }
        // The time is read here, where the clock lives; the pool's step takes it with the request.
        PdfSignatureRequest request = pdfSignatureRequest(field, image, signedName, Clock::instance().now(),
                                                          reservedSize(chain, field.ltv));

        auto preparing = offThread([run, request] { return run->prepare(request); });
        PreparedPdfSignature prepared = co_await std::move(preparing);
        auto asking = remoteSignature(prepared, field);
        QByteArray cms = co_await std::move(asking);
        if (cms.size() > prepared.capacity()) {
            // Larger than any room the chain suggests (a service that adds more than foreseen). The session
            // is still open: the field is prepared again with room for what this service answers, and the
            // service is asked once more, over the new digest.
            VLOG_INFO(_logger,
                      QStringLiteral("PADES.SIGN.ROOM ") + prepared.fieldName +
                          QStringLiteral(": the signature (%1 bytes) does not fit the space reserved "
                                         "for it (%2 bytes); prepared again with room for it")
                              .arg(cms.size())
                              .arg(prepared.capacity()));
            request.reservedSize = static_cast<int>(cms.size() + cms.size() / 4 + kRetryMargin);
            auto preparingAgain = offThread([run, dropped = std::move(prepared), request] {
                run->discard(dropped);
                return run->prepare(request);
            });
            prepared = co_await std::move(preparingAgain);
            auto askingAgain = remoteSignature(prepared, field);
            cms = co_await std::move(askingAgain);
            if (cms.size() > prepared.capacity()) {
                const QString problem =
                    QStringLiteral(
                        "The signature (%1 bytes) does not fit the space reserved for it (%2 bytes)")
                        .arg(cms.size())
                        .arg(prepared.capacity());
                VLOG_SEVERE(_logger, QStringLiteral("PADES.SIGN ") + prepared.fieldName +
                                         QStringLiteral(": ") + problem);
                throw SignatureException(QStringLiteral("PDF.SIGN"), problem);
            }
        }
        auto embedding = offThread([run, prepared = std::move(prepared), cms = std::move(cms)] {
            run->embed(prepared, cms);
            return true;
        });
        co_await std::move(embedding);
        if (step) step();
    }
    co_return run->takeBytes();
}

QCoro::Task<QByteArray> PAdESSigning::remoteSignature(const PreparedPdfSignature& prepared,
                                                      const PAdESField& field) {
    _timestamp = field.timestamp;
    _ltv = field.ltv;
    auto remote = sign(prepared.digest);
    QByteArray cms = co_await std::move(remote);
    if (const auto problem = CmsDigestCheck::problem(cms, prepared.digest)) {
        VLOG_SEVERE(_logger,
                    QStringLiteral("PADES.SIGN ") + prepared.fieldName + QStringLiteral(": ") + *problem);
        refuseSignature(*problem);
    }
    co_return cms;
}

}  // namespace velmora
