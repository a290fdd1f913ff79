// Process found-signature rows.
#include "signatures/analysis/process/document_signature.h"

#include "core/logging/logger.h"
#include "signatures/analysis/process/documents_signatures.h"

namespace velmora::process {

namespace {

// Answers who made a found signature from the status entries cached in the DocumentsSignatures
// singleton. A row holds no entry itself: each call searches the cache again, so its result can
// change once the analysis has stored an answer. A missing match gives an empty entry or an empty
// name, not an error.
const Logger& logger() {
    static const Logger instance(loggerName15(QStringLiteral("DocumentSignature")));
    return instance;
}

QString orNull(const std::optional<QString>& text) {
    return text ? *text : QStringLiteral("null");
}

}  // namespace

CertChain DocumentSignature::getCert() const {
    return findChainEntry(DocumentsSignatures::instance().certs, *this, serial).value_or(CertChain());
}

QString DocumentSignature::getSignerName() const {
    VLOG_FINE(logger(), QStringLiteral("ANALYZING.SIGNER.1"));
    QString name;
    for (const Cert& cert : DocumentsSignatures::instance().certs) {
        // The break further down leaves only the inner loop; this check ends the outer one once a
        // name is found.
        if (!name.isEmpty()) break;
        VLOG_FINE(logger(), QStringLiteral("ANALYZING.SIGNER.2 ") + serial);
        if (!answersFor(cert, *this)) {
            VLOG_FINE(logger(), QStringLiteral("ANALYZING.SIGNER.9 ") + cert.serial);
            continue;
        }
        VLOG_FINE(logger(), QStringLiteral("ANALYZING.SIGNER.3 ") + cert.serial);
        for (const CertChain& entry : cert.chain) {
            VLOG_FINE(logger(), QStringLiteral("ANALYZING.SIGNER.4"));
            // Serials are compared as text, so "10" and "010" differ; an entry without a serial
            // never matches.
            if (!entry.serialNumber || *entry.serialNumber != serial) {
                VLOG_FINE(logger(), QStringLiteral("ANALYZING.SIGNER.8"));
                continue;
            }
            VLOG_FINE(logger(), QStringLiteral("ANALYZING.SIGNER.5|") + orNull(entry.serialNumber) + "|" +
                                    orNull(entry.givenName) + "|" + orNull(entry.surName) + "|" +
                                    orNull(entry.commonName) + "|");
            // A matching entry may still give no name; the search then goes on with the later
            // entries and certificates.
            name = signerNameOf(entry);
            if (!name.isEmpty()) {
                // Chooses only the log tag, 7 when given name and surname are both filled, else 6;
                // the returned name does not depend on it.
                const bool fullName = entry.givenName && !entry.givenName->isEmpty() && entry.surName &&
                                      !entry.surName->isEmpty();
                VLOG_FINE(logger(), fullName ? QStringLiteral("ANALYZING.SIGNER.7")
                                             : QStringLiteral("ANALYZING.SIGNER.6"));
                VLOG_FINE(logger(), QStringLiteral("ANALYZING.SIGNER.10"));
                break;
            }
        }
    }
    VLOG_FINE(logger(), QStringLiteral("ANALYZING.SIGNER.11 ") + name + " ");
    return name;
}

}  // namespace velmora::process
