// CAdES signing of the standalone interface: a document signed into a .p7m envelope with the content
// attached, either around the whole file ("matrioska") or beside the signers of its envelope
// ("parallel"). The remote signing service signs the SHA-256 digest of the content and answers with a
// detached CMS, whose signer, certificates and CRLs move into the new envelope.
#pragma once

#include <QByteArray>
#include <QCoroTask>

#include "core/logging/logger.h"
#include "model/documents/standalone/multidoc_document.h"
#include "signatures/embedding/cades_field.h"

namespace velmora::standalone {

class CAdESService {
public:
    CAdESService();
    virtual ~CAdESService() = default;

    // The bytes of the new .p7m file. First reloads the document's bytes from its temporary signed copy
    // when it has one (the envelope is then read from those bytes). Sets the document's signed name to
    // the new file's name ("<name>.p7m", or "<name>-signed<inner ext>.p7m" in parallel mode), and turns a
    // parallel field into matrioska for a document without an envelope. Fails with TarvosException (a
    // refusal keeps the service's code and message; "C.CADES.SIGN" for anything else, among them a CMS
    // that does not sign the digest sent), after emptying the signed name.
    QCoro::Task<QByteArray> signCAdES(MultidocDocument* document, CAdESField* field);

protected:
    // The remote signing service's signCADES over the Base64 digest, PAdES false: a detached CMS.
    virtual QCoro::Task<QByteArray> remoteSignature(QString digestB64, bool timestamp, bool ltv);

private:
    Logger _logger;
};

}  // namespace velmora::standalone
