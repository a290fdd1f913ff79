// The process completion progress, advanced by the completion's steps (session opened, documents
// analysed and rendered, PAdES fields signed, documents saved), and its poller over the board's
// completion status.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "core/bloc/poller.h"
#include "model/progress/process/global_signing_state.h"

namespace velmora::process {

class StreamCompleting {
public:
    // A new run of n steps (at least 1), starting from the board's completion status.
    void init(int n);
    // One step: the trace line "STREAM.SIGNING.2 <label>|<steps>|<step>|<old>|<new>"; the progress
    // never passes 1.
    void percentStep(const QString& label);
    // The progress from 0 to 1 for the completion dialog's bar.
    double percentStatus();
    // round(percentStatus x 100) and " %".
    QString percentStatusTxt();

    // Every 200 ms the board's completion status goes to `subscriber`; stops after signed, completed
    // or failure. A reading logs "STREAM.SIGNING.1" only when the record changed since the last one.
    std::unique_ptr<Poller> check(std::function<void(CompleteStatusType)> subscriber) const;

    int steps = 10;
    CompleteStatusType status = CompleteStatusType::none;
    double percent = 0;
    double step = 0.05;

private:
    mutable QString _lastReading;
};

}  // namespace velmora::process
