#pragma once
// Whether this process runs under Wine rather than Windows. Used only to step around the few Wine
// entry points that exist as stubs which end the process when called. Windows only.
namespace norvane::win {

// True when ntdll exports wine_get_version, which only Wine's ntdll does.
bool running_under_wine();

}  // namespace norvane::win
