// The process signing progress: where the local save reports the end of its work. It is not polled:
// the documents' loading poller reads its status.
#pragma once

#include <QString>

#include "model/progress/process/global_signing_state.h"

namespace velmora::process {

class StreamSigning {
public:
    // One step of 0.05: the trace line "ON.PROCESSING.PERCENT <label>|<steps>|0.05|<old>|<new>"; the
    // progress never passes 1.
    void percentStep(const QString& label);
    // Back to processing at 0 %, at the start of every signing run and of every upload, so that one
    // failed local save does not fail every later document load.
    void reset();

    int steps = 10;
    SigningStatusType status = SigningStatusType::processing;
    double percent = 0;
    double step = 0.05;
};

}  // namespace velmora::process
