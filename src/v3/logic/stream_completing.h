// The process completion progress, advanced by the completion's steps (the local save adds "SAVED" per
// stored document).
#pragma once

#include <QString>

namespace velmora::process {

class StreamCompleting {
public:
    // A new run of n steps (at least 1).
    void init(int n);
    // One step: the trace line "STREAM.SIGNING.2 <label>|<steps>|<step>|<old>|<new>"; the progress stays
    // at 1 once reached.
    void percentStep(const QString& label);

    int steps = 10;
    double percent = 0;
    double step = 0.05;
};

}  // namespace velmora::process
