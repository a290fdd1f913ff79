// The process upload: local files the signer picks in the open-file dialog join the case's documents in
// the stack, while a choosing status tells the signing controller's poller that the dialog is open.
#pragma once

#include <QCoroTask>

#include "model/progress/process/global_signing_state.h"

namespace velmora::process {

class UploadService {
public:
    static UploadService& instance();
    // Test seam: back to the state of creation.
    static void resetForTests();

    // Opens the open-file dialog ("Loading...", several files) and adds every picked file to the stack in
    // the dialog's order; the number added. 0 at once while a dialog of this service is open, and 0 when
    // cancelled. `status` stays selecting: the caller ends the choosing with uploadCompleted().
    QCoro::Task<int> pickFile();
    void uploadCompleted() { status = ChoosingStatusType::completed; }

    ChoosingStatusType status = ChoosingStatusType::undefined;

private:
    UploadService() = default;
    bool _picking = false;
};

}  // namespace velmora::process
