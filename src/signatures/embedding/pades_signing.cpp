// The shared PAdES signing run.
#include "signatures/embedding/pades_signing.h"

#include <QImage>
#include <map>
#include <utility>

#include "core/utils/clock.h"
#include "core/utils/off_thread_raising.h"
#include "signatures/cms/cms_digest_check.h"
#include "signatures/cms/signature_exception.h"
#include "signatures/pdf/pdf_signature_writer.h"

namespace velmora {

int PAdESSigning::reservedSize(const std::vector<X509>& chain, bool timestamp, bool ltv) {
    // The CMS: ContentInfo, SignedData and its fixed members, the signer info's fixed members and its
    // signed attributes (content type, signing time, message digest, signing certificate) take about 330
    // bytes besides the names, serial numbers and keys counted below. The margin takes algorithm
    // parameters (RSASSA-PSS), an algorithm-protection attribute or what a service adds beyond (a policy,
    // a commitment type), about 100 bytes each.
    constexpr qsizetype kEnvelopeAndAttributes = 384;
    constexpr qsizetype kMargin = 256;
    qsizetype size = 16384;
    if (!chain.empty()) {
        qsizetype certificates = 0;
        qsizetype issuer = 0;
        qsizetype signature = 0;
        for (const X509& certificate : chain) {
            certificates += certificate.der().size();
            issuer = std::max(issuer, certificate.issuerName().encodedLength());
            // A signature is no longer than its public key (RSA), or a few bytes longer (ECDSA).
            signature = std::max<qsizetype>(signature, certificate.publicKeyBytes().size() + 16);
        }
        size = certificates + 2 * issuer + signature + kEnvelopeAndAttributes + kMargin;
    }
    return static_cast<int>(size) + (timestamp ? 16384 : 0) + (ltv ? 65536 : 0);
}

QCoro::Task<QByteArray> PAdESSigning::signAll(QByteArray bytes, std::vector<PAdESField> fields,
                                              QString signedName, std::vector<X509> chain,
                                              std::function<void()> step) {
    // One copy of the document for the whole run, and each appearance image decoded once: fields with the
    // same image bytes get the same QImage, which the run compresses once.
    PdfSignatureRun run(std::move(bytes), static_cast<int>(fields.size()));
    std::map<QByteArray, QImage> images;
    // The largest CMS answered in this run, by the time-stamp and long-term-validation flags asked.
    std::map<std::pair<bool, bool>, int> answered;
    for (const PAdESField& field : fields) {
        PdfSignatureRequest request;
        request.pageIndex = field.page - 1;
        request.rotation = static_cast<int>(field.rotation);
        request.fieldName = field.name;
        if (!field.image.isEmpty()) {
            auto known = images.find(field.image);
            if (known == images.end()) {
                // Decoded, converted and compressed on the pool (tens of milliseconds for a large
                // appearance), so the window goes on meanwhile; prepare() finds the image done.
                auto decoding = offThreadRaising([png = field.image] {
                    const QImage image = QImage::fromData(png);
                    return std::pair(image, image.isNull() ? PdfSignatureRun::EncodedImage()
                                                           : PdfSignatureRun::encodeImage(image));
                });
                std::pair<QImage, PdfSignatureRun::EncodedImage> decoded = co_await std::move(decoding);
                if (!decoded.first.isNull()) run.addEncoded(decoded.first, std::move(decoded.second));
                known = images.emplace(field.image, decoded.first).first;
            }
            request.image = known->second;
            if (request.image.isNull())
                throw SignatureException(QStringLiteral("PDF.SIGN"),
                                         QStringLiteral("The appearance image cannot be read"));
        }
        request.x = field.x;
        request.y = field.y;
        request.w = field.w;
        request.h = field.h;
        request.signedName = signedName;
        request.reason = field.reason;
        request.signingTime = Clock::instance().now();
        request.reservedSize = reservedSize(chain, field.timestamp, field.ltv);
        // A CMS of the same service for the same flags earlier in this run tells its size (its time-stamp
        // token and validation data included) better than the estimate: the next one differs by a few
        // bytes at most (a serial number, a time, a nonce).
        const auto seen = answered.find({field.timestamp, field.ltv});
        if (seen != answered.end())
            request.reservedSize = std::min(request.reservedSize, seen->second + seen->second / 8 + 512);

        const PreparedPdfSignature prepared = run.prepare(request);
        _timestamp = field.timestamp;
        _ltv = field.ltv;
        auto remote = sign(prepared.digest);
        const QByteArray cms = co_await std::move(remote);
        if (const auto problem = CmsDigestCheck::problem(cms, prepared.digest)) {
            VLOG_SEVERE(_logger,
                        QStringLiteral("PADES.SIGN ") + prepared.fieldName + QStringLiteral(": ") + *problem);
            refuseSignature(*problem);
        }
        run.embed(prepared, cms);
        int& largest = answered[{field.timestamp, field.ltv}];
        largest = std::max(largest, static_cast<int>(cms.size()));
        if (step) step();
    }
    co_return run.takeBytes();
}

}  // namespace velmora
