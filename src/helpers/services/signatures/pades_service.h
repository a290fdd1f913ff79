// PAdES signing of the standalone interface: visible signatures on a document's PDF, signed through the
// remote signing service inside the open signature session.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <vector>

#include "helpers/services/documents/multidoc_document.h"
#include "helpers/services/signatures/pades_signing.h"
#include "omni/bloc/sign_progress_status.h"

namespace velmora::standalone {

class PAdESService : public PAdESSigning {
public:
    // `progress` advances by one step ("PADES") after each field.
    explicit PAdESService(SignProgressStatus& progress);

    // The document's bytes signed with each field in turn, one incremental revision per field; sets the
    // document's signed name ("<name>-signed<ext>") after the last field. The document's bytes are not
    // changed. Fails before anything when the document has no bytes or the signer no certificate
    // (SignatureException "PDF.SIGN"); a remote refusal passes through; a CMS that does not sign the
    // digest sent fails with TarvosException "C.CADES.SIGN". On failure the signed name is untouched.
    QCoro::Task<QByteArray> signFields(MultidocDocument* document, std::vector<PAdESField> fields);

    // The remote signing service's signCADES over the digest, PAdES true.
    QCoro::Task<QByteArray> sign(QByteArray digest) override;

protected:
    [[noreturn]] void refuseSignature(const QString& problem) const override;

private:
    SignProgressStatus& _progress;
};

}  // namespace velmora::standalone
