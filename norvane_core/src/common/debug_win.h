#pragma once
// The NORVANE_DEBUG channel: with NORVANE_DEBUG=1 in the environment, a reader whose platform call
// fails writes one line to standard error saying which reading fell back, the failing call and its
// error code; otherwise it writes nothing (the default). The variable is read afresh at each
// failure, from the process's environment block (which process.env writes), so it keeps no state
// and a running program can turn it on or off between calls. Windows only.
#include <cstdint>
#include <string_view>

namespace norvane::win {

bool debug_enabled();

// `reading` names what fell back ("CPU load"), `call` the failing call; `code` is its error code
// or status.
void debug_fallback(std::string_view reading, std::string_view call, uint32_t code);

// For a failure that already carries its text (the GPU detection's steps).
void debug_fallback(std::string_view reading, std::string_view why);

}  // namespace norvane::win
