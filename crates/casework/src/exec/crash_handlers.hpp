// The process's crash handlers: fatal signals or exceptions, and std::terminate.
#pragma once

namespace casework::exec {

// Installs, once per process, the handlers that turn a crash of a case thread
// into a recorded fault (os/fault.hpp): fatal signals or structured
// exceptions, abort(), and std::terminate.
void install_crash_handlers();

}  // namespace casework::exec
