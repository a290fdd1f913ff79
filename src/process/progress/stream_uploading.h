// The progress of rendering the stack's documents, and its poller: the loading ends completed once no
// document is left to render, or failed while the last local save of the signing progress failed.
#pragma once

#include <functional>
#include <memory>

#include "core/bloc/poller.h"
#include "model/progress/process/global_signing_state.h"
#include "model/progress/process/stream_signing.h"

namespace velmora::process {

class StreamUploading {
public:
    // `signing` is the signing progress of the same document service; it outlives this record.
    explicit StreamUploading(const StreamSigning& signing) : _signing(signing) {}

    // A new load of n documents (at least 1).
    void init(int n);
    // One document rendered.
    void percentStep();
    // The status brought up to date with the stack.
    UploadingStateType reading();
    // Every 200 ms the reading goes to `subscriber`; stops after completed or failed.
    std::unique_ptr<Poller> check(std::function<void(UploadingStateType)> subscriber);

    UploadingStateType status = UploadingStateType::waiting;
    double percent = 0;
    double step = 0.05;

private:
    const StreamSigning& _signing;
};

}  // namespace velmora::process
