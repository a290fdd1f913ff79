// Reading the envelopes and signers of a .p7m file, checking each signer, extracting a level's content.
#include "signatures/analysis/document_cades.h"

#include <exception>
#include <stdexcept>

#include "signatures/cms/signature_exception.h"

namespace velmora {

namespace {

// Callers catch by `std::exception`, so the cast looks for a code the exception may still carry. A
// coded one reads as code, hyphen and message, for example `000-SE-Envelope without content`; any
// other gives its `what()` text.
QString failureText(const std::exception& e) {
    if (const auto* coded = dynamic_cast<const CodedException*>(&e))
        return coded->code() + QLatin1Char('-') + coded->message();
    return QString::fromUtf8(e.what());
}

}  // namespace

const Pkcs7& DocumentCadesBase::pkcs7() const {
    if (_envelopes.empty()) throw std::logic_error("pkcs7 read before it was set");
    return _envelopes.front();
}

Pkcs7 DocumentCadesBase::outerEnvelope(const QByteArray& bytes) {
    return Pkcs7::fromBytes(bytes);
}

Pkcs7 DocumentCadesBase::innerEnvelope(const Pkcs7& outer) {
    return outer.encapsulatedEnvelope();
}

void DocumentCadesBase::levelLine(const char* tag) const {
    if (_levelLines) VLOG_FINE(_logger, QString::fromLatin1(tag) + QString::number(levels));
}

// Adds one record for each element of the envelope's signer set, stamped with the current
// `levels`; `analyze` therefore has to set `levels` before it calls this. An envelope without a
// signer set adds nothing and is not an error.
void DocumentCadesBase::appendSigners(const Pkcs7& envelope) {
    const EnvelopeCertificates certificates = envelope.certificates();
    const std::optional<Asn1Object>& set = envelope.signerInfosSet();
    if (!set) return;
    signatures.reserve(signatures.size() + set->elements().size());
    for (const Asn1Object& element : set->elements()) {
        // The tags differ for the outermost level and the nested ones, so the log tells which pass
        // of `analyze` the signer came from.
        levelLine(levels == 1 ? "P7M.LEVELS.02: " : "P7M.LEVELS.08: ");
        SignatureCades record;
        record.level = levels;
        record.certificates = certificates;
        try {
            record.setSignerInfo(Pkcs7SignerInfo(element));
        } catch (const SignatureException& e) {
            // The signer keeps its record without a signer info: its check fails, the others go on.
            _logger.severe(QStringLiteral("Unreadable signer info at level ") + QString::number(levels) +
                           QStringLiteral(": ") + e.message());
        }
        signatures.push_back(std::move(record));
        levelLine(levels == 1 ? "P7M.LEVELS.03: " : "P7M.LEVELS.09: ");
    }
}

// Starts from an empty state, so it can be run again after `bytes` changes. The outermost envelope
// is read first; then the content of the last envelope is opened again and again until it is no
// envelope any more.
void DocumentCadesBase::analyze() {
    signatures.clear();
    _envelopes.clear();
    levels = 0;
    levelLine("P7M.LEVELS.01: ");
    try {
        _envelopes.push_back(outerEnvelope(bytes));
        // Set before the signers are added, because each record copies its level from here.
        levels = 1;
        appendSigners(_envelopes.front());
    } catch (const std::exception& e) {
        _logger.severe(QStringLiteral("P7M not analysed: ") + failureText(e));
        levelLine("P7M.LEVELS.04: ");
        // Only an unreadable outermost envelope ends the analysis. If the envelope was read and
        // just its signers raised, it is kept and the nested levels are still tried.
        if (_envelopes.empty()) return;
    }
    levelLine("P7M.LEVELS.05: ");
    try {
        // The bound keeps a deeply nested file from running on: with ten inner envelopes, `levels`
        // ends at 11 at most.
        for (int turn = 0; turn < kMaxInnerEnvelopes; ++turn) {
            levelLine("P7M.LEVELS.06: ");
            Pkcs7 inner = innerEnvelope(_envelopes.back());
            _envelopes.push_back(std::move(inner));
            // Goes up together with `_envelopes`, so that level n stays at index n - 1, which
            // `validateSignature` relies on.
            ++levels;
            levelLine("P7M.LEVELS.07: ");
            appendSigners(_envelopes.back());
        }
    } catch (const std::exception& e) {
        // The normal end: the innermost content is the signed document itself, not an envelope.
        VLOG_FINE(_logger, QStringLiteral("P7M.LEVELS.10: ") + QString::number(levels) + QLatin1Char('|') +
                               failureText(e));
    }
    levelLine("P7M.LEVELS: ");
}

void DocumentCadesBase::validateSignature(SignatureCades& record) {
    // Both are set before anything can raise: a signer whose check fails counts as examined and
    // does not keep an `integrity` of true from an earlier call.
    record.examined = true;
    record.integrity = false;
    try {
        if (!record.hasSignerInfo())
            throw SignatureException(QStringLiteral("000-SE"), QStringLiteral("Unreadable signer info"));
        // The level is used as an index just below, so it must lie between 1 and the number of
        // envelopes read. A record of level 3 is refused when `analyze` found only two envelopes.
        if (record.level < 1 || record.level > static_cast<int>(_envelopes.size()))
            throw SignatureException(QStringLiteral("000-SE"), QStringLiteral("Signer of an unknown level"));
        const Pkcs7& envelope = _envelopes[static_cast<std::size_t>(record.level - 1)];
        envelope.verifySignerInfo(record.signerInfo(), record.certificates);
        // The verdict is read from the signer info rather than assumed from a call that came back
        // without raising.
        record.integrity = record.signerInfo().verified();
        if (record.integrity) {
            const std::optional<X509> certificate = envelope.signerCertificate(record.signerInfo());
            if (certificate) record.verifiedCertificate = certificate->der();
        }
    } catch (const SignatureException& e) {
        _logger.severe(e.code() + QLatin1Char('-') + e.message());
        // Passed on with its own code; the handler below gives other exceptions the code `000-SE`,
        // so callers have one exception type to catch.
        throw;
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        _logger.severe(text);
        throw SignatureException(QStringLiteral("000-SE"), text);
    }
}

namespace standalone {

// Reads the envelopes again from `bytes` instead of using those `analyze` stored, so it does not
// need `analyze` to have run.
std::optional<QByteArray> DocumentCades::extractLevel(int level) const {
    if (level < 1) return std::nullopt;
    try {
        Pkcs7 envelope = outerEnvelope(bytes);
        // Level 1 skips the loop; level 3 goes inwards twice. A level deeper than the file raises
        // inside the loop and ends as no content.
        for (int current = 1; current < level; ++current) envelope = envelope.encapsulatedEnvelope();
        const std::optional<QByteArray> content = envelope.encapsulatedContent();
        if (!content)
            throw SignatureException(QStringLiteral("000-SE"), QStringLiteral("Envelope without content"));
        return content;
    } catch (const std::exception& e) {
        _logger.severe(QStringLiteral("P7M level ") + QString::number(level) +
                       QStringLiteral(" not extracted: ") + failureText(e));
        return std::nullopt;
    }
}

}  // namespace standalone

}  // namespace velmora
