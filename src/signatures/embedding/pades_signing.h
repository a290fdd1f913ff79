// The PAdES signing run shared by the two interfaces' PAdESService: each field of the list becomes one
// incremental revision of the PDF, signed remotely over the SHA-256 digest of its byte ranges. The twins
// supply the remote signature, the refusal of a CMS that does not sign the digest sent, the signer and
// the progress record; signDocument is their common signFields over those.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <vector>

#include "core/logging/logger.h"
#include "signatures/asn1/asn1_common.h"
#include "signatures/cms/signature_exception.h"
#include "signatures/embedding/pades_field.h"
#include "signatures/x509/x509.h"

namespace velmora {

struct PreparedPdfSignature;

class PAdESSigning {
public:
    virtual ~PAdESSigning() = default;

    // The digest the byte ranges are hashed with.
    static HashAlgorithm hashAlgorithm() { return HashAlgorithm::sha256; }
    // Bytes reserved in /Contents for the CMS of one field. The account's chain tells only part of what a
    // service returns: it commonly adds the issuers up to a root, may sign with a key up to RSA 4096 and
    // adds signed attributes of its own (a policy, a commitment type, algorithm protection). The room takes
    // the chain, three more issuers of the largest size in it (at least kLargestIssuer), the signature of
    // the largest key and the envelope with those attributes, never less than kLeastSignatureRoom (also
    // when no chain is known); then room for a time-stamp token, which a service may add whether asked
    // or not, so that one request suffices either way; and room for long-term-validation data when asked.
    static int reservedSize(const std::vector<X509>& chain, bool ltv);
    static constexpr qsizetype kLeastSignatureRoom = 16384;
    static constexpr int kAddedIssuers = 3;
    // A certificate with an RSA 4096 key, a long name and the extensions of a qualified issuer (policies
    // with their addresses, revocation and issuer addresses): about 2.5 KB.
    static constexpr qsizetype kLargestIssuer = 2560;
    // An RSA 4096 signature and its encoding.
    static constexpr qsizetype kLargestSignature = 512 + 16;
    // ContentInfo, SignedData and the signer info's fixed members, and the signed attributes a service
    // sets: content type, signing time, message digest, signing certificate, algorithm protection, a
    // signature policy with its hash and address, a commitment type; with room to spare.
    static constexpr qsizetype kEnvelopeAndAttributes = 2048;
    // A time-stamp token in the signer's unsigned attributes: its own envelope and signed attributes, the
    // time-stamp information (policy, imprint, serial number, time, nonce, the authority's name), the
    // authority's RSA 4096 signature and a chain of four certificates of the largest size; with room to
    // spare.
    static constexpr qsizetype kTimestampRoom = 16384;
    static_assert(kTimestampRoom >= 4 * kLargestIssuer + kLargestSignature + kEnvelopeAndAttributes + 1024);
    // The least room of all: a CMS of the least signature room with a time-stamp token.
    static constexpr qsizetype kLeastRoom = kLeastSignatureRoom + kTimestampRoom;
    static constexpr int kValidationDataRoom = 65536;
    // Added to the size of a CMS that did not fit when its field is prepared again: the second answer of
    // the same service differs by a time, a nonce, a serial number.
    static constexpr qsizetype kRetryMargin = 4096;

    // The remote CMS over `digest`, asked with the time-stamp and long-term-validation flags of the field
    // being saved.
    virtual QCoro::Task<QByteArray> sign(QByteArray digest) = 0;

    bool timestamp() const { return _timestamp; }
    bool ltv() const { return _ltv; }

protected:
    explicit PAdESSigning(const QString& loggerName) : _logger(loggerName) {}

    // Signs the fields one after the other on `bytes` and gives the signed bytes; `step` runs after each
    // field. `chain` is the signer's certificate chain, which sizes the room for each CMS. A CMS that fails
    // the digest check goes to refuseSignature. A CMS larger than its room: the field is prepared again
    // with room for it and the service asked once more in the same session; when that one does not fit
    // either, the run fails (SignatureException "PDF.SIGN", both sizes logged). Nothing of a failed run
    // is kept. The work on the document runs on the pool, a step at a time (see signAll's body): the
    // calling thread's share of each field does not grow with the document.
    QCoro::Task<QByteArray> signAll(QByteArray bytes, std::vector<PAdESField> fields, QString signedName,
                                    std::vector<X509> chain, std::function<void()> step);
    [[noreturn]] virtual void refuseSignature(const QString& problem) const = 0;

    // The twins' signFields: the document's bytes signed with each field in turn, one incremental revision
    // per field, for `signer` (the interface's record of the signer: its certificate chain, given name
    // and surname), `progress` stepping ("PADES") after each field; sets the document's signed name after
    // the last field and leaves its bytes unchanged. Fails before anything when the document has no bytes
    // or the signer no certificate (SignatureException "PDF.SIGN"); on failure the signed name is
    // untouched.
    template <typename Document, typename SignerRecord, typename Progress>
    QCoro::Task<QByteArray> signDocument(Document* document, const SignerRecord& signer, Progress& progress,
                                         std::vector<PAdESField> fields) {
        if (signer.certificate.certificates.empty())
            throw SignatureException(QStringLiteral("PDF.SIGN"),
                                     QStringLiteral("The signer has no certificate"));
        if (!document->bytes)
            throw SignatureException(QStringLiteral("PDF.SIGN"),
                                     QStringLiteral("The document has no content"));
        const QString signedName = signer.givenName + QLatin1Char(' ') + signer.surname;
        std::vector<X509> chain;
        for (const auto& certificate : signer.certificate.certificates) chain.push_back(certificate.x509);
        auto run = signAll(*document->bytes, std::move(fields), signedName, std::move(chain),
                           [&progress] { progress.percentStep(QStringLiteral("PADES")); });
        QByteArray signedBytes = co_await std::move(run);
        document->signedName = document->getSignedPdfName();
        co_return signedBytes;
    }

    Logger _logger;

private:
    // The service's CMS over the prepared field's digest, asked with the field's flags and checked
    // against that digest.
    QCoro::Task<QByteArray> remoteSignature(const PreparedPdfSignature& prepared, const PAdESField& field);

    bool _timestamp = false;
    bool _ltv = false;
};

}  // namespace velmora
