// The standalone event family: every user action and progress report of the standalone interface
// reaches a controller as one event derived from `DashEvent`.
#pragma once

namespace velmora::standalone {

struct DashEvent {
    virtual ~DashEvent() = default;
};

// The root view created the login controller: the first display follows.
struct OnInitializedEvent : DashEvent {};
// Logout from a menu or on session timeout.
struct OnLogoutEvent : DashEvent {};

}  // namespace velmora::standalone
