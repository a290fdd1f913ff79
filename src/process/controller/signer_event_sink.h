// How code without a view (the viewer overlays of the document services) sends an event to the
// current signing controller.
#pragma once

#include <memory>

namespace velmora::process {

class SignerEvent;

class SignerEventSink {
public:
    virtual ~SignerEventSink() = default;
    virtual void add(std::shared_ptr<const SignerEvent> event) = 0;

    // The current signing controller's sink is installed by the controller's side and removed
    // (nullptr) when it goes; nullptr while none is installed.
    static void install(SignerEventSink* sink) { slot() = sink; }
    static SignerEventSink* installed() { return slot(); }

private:
    static SignerEventSink*& slot() {
        static SignerEventSink* sink = nullptr;
        return sink;
    }
};

}  // namespace velmora::process
