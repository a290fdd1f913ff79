// Process-wide values that start-up sets and the rest of the program reads.
#pragma once

#include <QString>
#include <optional>

namespace velmora {

// Sent as "experience" in remote requests: "v2" at start, "v3" once launch parameters were given.
extern QString experience;

// A file the program was asked to open ("" when none waits); the open-with watchers clear it.
extern QString openAsPath;

// The embedded-browser environment of the organisation sign-in: its user-data folder, inside the data
// folder and readable by the user only. The sign-in page makes its browser profile over this folder when
// it opens (starting the browser engine at start-up would start its helper processes for nothing).
struct WebViewEnvironment {
    QString userDataFolder;
};
// Set at start only when the organisation sign-in is enabled.
extern std::optional<WebViewEnvironment> webViewEnvironment;

}  // namespace velmora
