// The process interface's status board. This first form holds the application status of the start-up.
#pragma once

#include <QString>

namespace velmora::process {

enum class AppV3StateType { none, initializing, initialized, failure };

QString appV3StateTypeName(AppV3StateType type);

class GlobalSigningState {
public:
    static GlobalSigningState& instance();
    static void resetForTests();

    AppV3StateType appStatus = AppV3StateType::none;
};

}  // namespace velmora::process
