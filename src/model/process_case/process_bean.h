// The case loaded from the process platform for this run.
#pragma once

#include <optional>

#include "model/process_platform/calvix_case.h"

namespace velmora::process {

class ProcessBean {
public:
    static ProcessBean& instance() {
        static ProcessBean bean;
        return bean;
    }

    void loaded(const CalvixCase& loadedCase) {
        calvixCase = loadedCase;
        empty = false;
    }
    void reset() {
        calvixCase.reset();
        empty = true;
    }

    bool empty = true;
    std::optional<CalvixCase> calvixCase;

private:
    ProcessBean() = default;
};

}  // namespace velmora::process
