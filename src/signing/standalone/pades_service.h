// PAdES signing of the standalone interface: visible signatures on a document's PDF, signed through the
// remote signing service inside the open signature session.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <vector>

#include "model/documents/standalone/multidoc_document.h"
#include "model/progress/standalone/sign_progress_status.h"
#include "signatures/embedding/pades_signing.h"

namespace velmora::standalone {

class PAdESService : public PAdESSigning {
public:
    // `progress` advances by one step ("PADES") after each field.
    explicit PAdESService(SignProgressStatus& progress);

    // signDocument for the standalone signer (signed name "<name>-signed<ext>"): a remote refusal passes
    // through; a CMS that does not sign the digest sent fails with TarvosException "C.PADES.SIGN".
    QCoro::Task<QByteArray> signFields(MultidocDocument* document, std::vector<PAdESField> fields);

    // The remote signing service's signCADES over the digest, PAdES true.
    QCoro::Task<QByteArray> sign(QByteArray digest) override;

protected:
    [[noreturn]] void refuseSignature(const QString& problem) const override;

private:
    SignProgressStatus& _progress;
};

}  // namespace velmora::standalone
