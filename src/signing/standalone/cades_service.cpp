// CAdES signing, standalone interface.
#include "signing/standalone/cades_service.h"

#include <exception>
#include <optional>
#include <stdexcept>

#include "clients/signing_service/standalone/tarvos_client.h"
#include "core/logging/trace_event.h"
#include "core/utils/coded_exception.h"
#include "core/utils/off_thread.h"
#include "model/signing_service/tarvos_exception.h"
#include "signatures/asn1/asn1_common.h"
#include "signatures/cms/cms_digest_check.h"
#include "signatures/cms/pkcs7.h"
#include "signatures/cms/pkcs7_builder.h"

namespace velmora::standalone {

namespace {

// Builds a .p7m envelope around a document's content with a signature obtained remotely. signCAdES
// picks the bytes to sign, hashes them on the pool, sends the digest through remoteSignature,
// checks that the returned CMS signs that digest, and merges its signers with those already
// present in parallel mode. The document and the field are both input and output: bytes, signed
// name and signature type may change on the way. Failures derived from std::exception leave as
// TarvosException, this code marking those that bring none of their own.
const QString kFailure = QStringLiteral("C.CADES.SIGN");

// The envelope the bytes hold, when they are a CMS signed data at all.
std::optional<Pkcs7> envelopeOf(const QByteArray& bytes) {
    // Parsing is the test itself: bytes that are not a CMS make it throw, and the caller sees an
    // empty optional instead of a failure.
    try {
        return Pkcs7::fromBytes(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

CAdESService::CAdESService() : _logger(loggerName15(QStringLiteral("CAdESService"))) {}

// `document` and `field` are raw pointers used again after suspensions, so the caller keeps both
// alive until the task ends.
QCoro::Task<QByteArray> CAdESService::signCAdES(MultidocDocument* document, CAdESField* field) {
    TraceEvent trace(QStringLiteral("SIGN.CADES "));
    trace.append(toString(field->type));
    std::exception_ptr failure;
    QByteArray result;
    try {
        // The envelope held by the document describes its original file; once the bytes come from the
        // temporary signed copy, only those bytes tell which signers the envelope now has.
        std::optional<Pkcs7> envelope = document->pkcs7;
        if (document->existTemporary()) {
            // The copy holds what this envelope must wrap: without it there is nothing right to sign.
            if (!co_await document->useTemporary())
                throw std::runtime_error("The temporary signed copy cannot be read");
            // Replaces the document's envelope even when the copy does not parse as one; a
            // parallel field then falls back to matrioska below.
            envelope = document->bytes ? envelopeOf(*document->bytes) : std::nullopt;
            trace.append(QStringLiteral("|TEMPORARY"));
        }
        if (!document->bytes) throw std::runtime_error("The document has no content");
        const QByteArray bytes = *document->bytes;

        if (field->type == CAdESSignatureType::parallel && !envelope)
            field->type = CAdESSignatureType::matrioska;
        // Read after the fallback above, so a true value guarantees that `envelope` holds a value
        // wherever it is dereferenced below.
        const bool parallel = field->type == CAdESSignatureType::parallel;
        QByteArray content = bytes;
        if (parallel) {
            const std::optional<QByteArray> encapsulated = envelope->encapsulatedContent();
            if (!encapsulated)
                throw std::runtime_error("The envelope is detached: it holds no content to sign");
            // Checked before the remote call, so an envelope that cannot be extended costs no
            // signature; the merge below relies on it too.
            if (!envelope->signerInfosSet()) throw std::runtime_error("The envelope has no signer infos");
            // A parallel signer must sign what the earlier signers signed: for a .p7m holding a
            // PDF, the digest covers the PDF, not the .p7m.
            content = *encapsulated;
        }

        // Hashed and written on the pool: tens of milliseconds for a large content, which the window's
        // thread would otherwise wait for.
        auto hashing =
            offThread([content] { return Digest(HashAlgorithm::sha256).update(content).finish(); });
        const QByteArray digest = co_await std::move(hashing);
        // The 32-byte SHA-256 digest travels as 44 Base64 characters.
        auto call = remoteSignature(QString::fromLatin1(digest.toBase64()), field->timestamp, field->ltv);
        const QByteArray answerDer = co_await std::move(call);
        if (const auto problem = CmsDigestCheck::problem(answerDer, digest))
            throw TarvosException(kFailure, *problem);
        const Pkcs7 answer = Pkcs7::fromDer(answerDer);

        Pkcs7Builder builder;
        builder.setContent(content);
        // The new envelope starts empty, so the earlier signers have to be carried over with their
        // certificates and CRLs or they would be lost. Two existing signers and one in the answer
        // give three.
        if (parallel) {
            for (const X509& certificate : envelope->certificates())
                builder.certificates.push_back(certificate);
            for (const auto& crl : envelope->crls()) builder.crls.push_back(crl);
            builder.addSignerInfoSet(*envelope->signerInfosSet());
        }
        for (const X509& certificate : answer.certificates()) builder.certificates.push_back(certificate);
        for (const auto& crl : answer.crls()) builder.crls.push_back(crl);
        if (!answer.signerInfosSet()) throw std::runtime_error("The remote signature has no signer infos");
        builder.addSignerInfoSet(*answer.signerInfosSet());
        const QString signedName =
            parallel ? document->getSignedP7mParallel() : document->getSignedP7mMatrioska();
        // The builder's parts are copies, shared with nothing the window's thread changes meanwhile.
        auto building = offThread([builder = std::move(builder)] { return builder.build().toDer(); });
        result = co_await std::move(building);
        // Set only after the envelope is built, so a name on the document goes with finished
        // bytes.
        document->signedName = signedName;
        trace.append(QStringLiteral("|SIGNED: ") + document->signedName);
    } catch (const AuthenticationException& e) {
        // Each handler empties the name, so one left by an earlier signing cannot be taken for
        // this one's result.
        document->signedName.clear();
        trace.appendException(e);
        failure = std::make_exception_ptr(TarvosException(e.code(), e.message()));
    } catch (const TarvosException& e) {
        document->signedName.clear();
        trace.appendException(e);
        failure = std::current_exception();
    } catch (const std::exception& e) {
        document->signedName.clear();
        const QString text = QString::fromUtf8(e.what());
        trace.append(QStringLiteral("|EXC.EXC: ") + text);
        VLOG_SEVERE(_logger, QStringLiteral("SIGN.CADES ") + text);
        failure = std::make_exception_ptr(TarvosException(kFailure, text));
    }
    // Handlers store the failure instead of throwing, so success and failure both pass through
    // this one trace call before the task ends.
    trace.traceCall(_logger);
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

// Virtual, so a subclass can supply the CMS from elsewhere; signCAdES checks the answer against
// the digest whatever its source.
QCoro::Task<QByteArray> CAdESService::remoteSignature(QString digestB64, bool timestamp, bool ltv) {
    auto call = TarvosClient::instance().signCADES(digestB64, timestamp, ltv, false);
    co_return co_await std::move(call);
}

}  // namespace velmora::standalone
