// PoDoFo prints its own debug and error messages to the console unless told not to; every use of PoDoFo
// in the program calls this first.
#pragma once

namespace velmora {

// Switches PoDoFo's logging and debug output off (once per process; later calls do nothing).
void switchOffPodofoLogging();

}  // namespace velmora
