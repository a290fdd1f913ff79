// The signers of a .p7m file: the outermost CMS envelope and the envelopes nested in its content, one
// record per signer with its nesting level, and the check of each signer against the envelope of its own
// level. `DocumentCadesBase` holds what both interfaces share; `standalone::DocumentCades` adds the
// extraction of a level's content, `process::DocumentCades` (signatures/analysis/process/document_cades.h)
// only differs in its logger.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "core/logging/logger.h"
#include "signatures/analysis/signature_abstract.h"
#include "signatures/cms/pkcs7.h"

namespace velmora {

class DocumentCadesBase {
public:
    // At most this many envelopes are read inside the outermost one.
    static constexpr int kMaxInnerEnvelopes = 10;

    // The file's bytes: the outermost ContentInfo as DER (PEM and bare Base64 are read too).
    QByteArray bytes;
    // The signers of every level, outermost level first, each level's signers in stored order.
    std::vector<SignatureCades> signatures;
    // Number of envelopes read (1 = only the outermost).
    int levels = 0;

    // Fills the envelopes, `signatures` and `levels` from `bytes`. Never raises: a file that is not a CMS
    // signed-data envelope is logged at SEVERE and leaves the outermost envelope unset.
    void analyze();

    bool hasPkcs7() const { return !_envelopes.empty(); }
    // The outermost envelope; reading it before `analyze` found one is a logic error (std::logic_error).
    const Pkcs7& pkcs7() const;

    // Checks one signer against the envelope of its own level (candidate certificates from that envelope,
    // trusted certificates the record's own), and sets `examined` and `integrity`. Raises
    // SignatureException when the check fails with an error.
    void validateSignature(SignatureCades& record);

protected:
    // `levelLines`: write the standalone interface's "P7M.LEVELS" lines.
    DocumentCadesBase(const QString& loggerName, bool levelLines)
        : _logger(loggerName), _levelLines(levelLines) {}

    // The envelope inside the content of `outer`; raises when the content is absent or not signed data.
    static Pkcs7 innerEnvelope(const Pkcs7& outer);
    // The outermost envelope of `bytes`.
    static Pkcs7 outerEnvelope(const QByteArray& bytes);

    Logger _logger;

private:
    void appendSigners(const Pkcs7& envelope);
    void levelLine(const char* tag) const;

    bool _levelLines;
    // Envelope of level n at index n - 1.
    std::vector<Pkcs7> _envelopes;
};

namespace standalone {

class DocumentCades : public DocumentCadesBase {
public:
    DocumentCades() : DocumentCadesBase(QStringLiteral("DocumentCades  "), true) {}

    // The content encapsulated by the envelope of `level` (1 = the content of the outermost envelope);
    // none for a level below 1, a level beyond the innermost content, a detached envelope or a damaged
    // file (logged at SEVERE). Never raises.
    std::optional<QByteArray> extractLevel(int level) const;
};

}  // namespace standalone

}  // namespace velmora
