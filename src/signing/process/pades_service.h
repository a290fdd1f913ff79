// PAdES signing of the process interface: visible signatures on a case document's PDF, signed through
// the process platform inside the open signature session.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <vector>

#include "model/documents/process/velmora_document.h"
#include "model/progress/process/stream_completing.h"
#include "signatures/embedding/pades_signing.h"

namespace velmora::process {

class PAdESService : public PAdESSigning {
public:
    // `progress` advances by one step ("PADES") after each field.
    explicit PAdESService(StreamCompleting& progress);

    // signDocument for the process signer: the platform's failures pass through; a CMS that does not sign
    // the digest sent fails with CalvixException "A.CALL".
    QCoro::Task<QByteArray> signFields(VelmoraDocument* document, std::vector<PAdESField> fields);

    // The process platform's signCADES over the digest.
    QCoro::Task<QByteArray> sign(QByteArray digest) override;

protected:
    [[noreturn]] void refuseSignature(const QString& problem) const override;

private:
    StreamCompleting& _progress;
};

}  // namespace velmora::process
