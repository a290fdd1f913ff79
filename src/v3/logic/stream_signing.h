// The process signing progress: where the local save reports the end of its work.
#pragma once

#include <QString>

namespace velmora::process {

enum class SigningStatusType { processing, completed, failed };

class StreamSigning {
public:
    // One step of 0.05: the trace line "ON.PROCESSING.PERCENT <label>|<steps>|0.05|<old>|<new>"; the
    // progress stays at 1 once reached.
    void percentStep(const QString& label);

    int steps = 10;
    SigningStatusType status = SigningStatusType::processing;
    double percent = 0;
    double step = 0.05;
};

}  // namespace velmora::process
