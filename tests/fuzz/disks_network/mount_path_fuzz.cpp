// The mount-path buffer of GetVolumePathNamesForVolumeNameW and the mount texts made from it. The
// buffer is split into its NUL-terminated paths up to the empty one that ends the list (or the end
// of the buffer, when a terminator is missing); each path is shown decoded with every trailing
// backslash removed and nothing else changed. Input: the buffer's UTF-16 units, little-endian.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fuzz_input.h"
#include "common/text.h"
#include "disks_network/disk_compute.h"

using norvane::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const std::u16string units = input.rest_units();

  const std::vector<std::u16string> paths = norvane::split_path_list(units);
  std::u16string joined;
  for (const std::u16string& path : paths) {
    FUZZ_CHECK(!path.empty());
    FUZZ_CHECK(path.find(u'\0') == std::u16string::npos);
    if (!joined.empty()) {
      joined.push_back(u'\0');
    }
    joined += path;
  }
  // The paths are the buffer's beginning, in order; what follows them is the end of the buffer,
  // or a NUL that ends the last path and then the end or the list's empty path.
  FUZZ_CHECK(units.compare(0, joined.size(), joined) == 0);
  const std::u16string_view after = std::u16string_view(units).substr(joined.size());
  if (paths.empty()) {
    FUZZ_CHECK(after.empty() || after[0] == u'\0');
  } else if (!after.empty()) {
    FUZZ_CHECK(after[0] == u'\0');
    FUZZ_CHECK(after.size() == 1 || after[1] == u'\0');
  }

  for (const std::u16string& path : paths) {
    const std::string decoded = norvane::utf16_to_utf8_replacing(path);
    const std::string mount = norvane::mount_text(path);
    FUZZ_CHECK(mount.empty() || mount.back() != '\\');
    FUZZ_CHECK(decoded.compare(0, mount.size(), mount) == 0);
    FUZZ_CHECK(decoded.find_first_not_of('\\', mount.size()) == std::string::npos);
  }
  return 0;
}
