// The standalone document services' façade: progress records and reset.
#include "helpers/services/documents/multidoc_service.h"

#include "helpers/services/signatures/documents_signatures.h"

namespace velmora::standalone {

// Creates the one service on first use and links its progress records: the upload record asks the
// signing record, at the moment of the call, whether signing failed. Dropping the documents is
// handed to DocumentsSignatures and leaves the progress records as they are.
MultidocService& MultidocService::instance() {
    static MultidocService service;
    return service;
}

MultidocService::MultidocService() {
    uploadingStatus.signingFailed = [this] {
        return signProgressStatus.status == SignProgressStatusType::failed;
    };
}

void MultidocService::reset() {
    DocumentsSignatures::instance().reset();
}

void MultidocService::resetForTests() {
    MultidocService& service = instance();
    service.signProgressStatus = SignProgressStatus();
    // Set field by field, because assigning a fresh record would lose the signingFailed callback
    // that only the constructor installs.
    service.uploadingStatus.status = UploadingStatusType::waiting;
    service.uploadingStatus.percent = 0;
    service.uploadingStatus.step = 0.05;
}

}  // namespace velmora::standalone
