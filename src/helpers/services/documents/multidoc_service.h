// The façade of the standalone document services behind the workspace: it owns the three progress
// records the workspace controller polls (signing run, rendering of the opened documents, file picking)
// and drops the open documents when the user logs out.
#pragma once

#include "helpers/utils/logger.h"
#include "omni/bloc/selectiong_status.h"
#include "omni/bloc/sign_progress_status.h"
#include "omni/bloc/uploading_status.h"

namespace velmora::standalone {

class MultidocService {
public:
    static MultidocService& instance();

    // Drops the documents, their fields and the signatures found in them.
    void reset();

    // Test seam: the progress records as at creation.
    static void resetForTests();

    SignProgressStatus signProgressStatus;
    UploadingStatus uploadingStatus;
    SelectiongStatus selectiongStatus;

private:
    MultidocService();
    MultidocService(const MultidocService&) = delete;
    MultidocService& operator=(const MultidocService&) = delete;

    Logger _logger{QStringLiteral("MultidocService")};
};

}  // namespace velmora::standalone
