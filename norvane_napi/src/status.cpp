#include "status.h"

#include <array>
#include <cstddef>

namespace norvane::node {
namespace {

constexpr napi_status kStatusCodes[] = {
#define NORVANE_STATUS_CODE(name, constant) constant,
    NORVANE_NODE_API_STATUSES(NORVANE_STATUS_CODE)
#undef NORVANE_STATUS_CODE
};

constexpr std::string_view kStatusNames[] = {
#define NORVANE_STATUS_NAME(name, constant) #name,
    NORVANE_NODE_API_STATUSES(NORVANE_STATUS_NAME)
#undef NORVANE_STATUS_NAME
};

// The names are looked up by code, so the list must hold the codes 0, 1, 2, ... in order, with
// none left out in between.
constexpr bool codes_are_positions() {
  for (size_t i = 0; i < std::size(kStatusCodes); ++i) {
    if (static_cast<size_t>(kStatusCodes[i]) != i) {
      return false;
    }
  }
  return true;
}
static_assert(codes_are_positions(), "the status list follows napi_status, one entry per code");

// By napi_valuetype code; BigInt (after External) has no name in the messages.
constexpr std::array<std::string_view, 9> kValueTypeNames = {
    "Undefined", "Null", "Boolean", "Number", "String", "Symbol", "Object", "Function", "External",
};
static_assert(napi_undefined == 0 && napi_function == 7 && napi_external == 8,
              "the type names follow napi_valuetype");

bool named(int code) {
  return code >= 0 && code < static_cast<int>(std::size(kStatusNames));
}

}  // namespace

NodeApiStatus node_api_status_from_code(int code) {
  return named(code) ? static_cast<NodeApiStatus>(code) : NodeApiStatus::Unknown;
}

std::string_view node_api_status_name(NodeApiStatus status) {
  const int code = static_cast<int>(status);
  return named(code) ? kStatusNames[static_cast<size_t>(code)] : "Unknown";
}

std::string_view value_type_name(int type_code) {
  if (type_code < 0 || type_code >= static_cast<int>(kValueTypeNames.size())) {
    return "Unknown";
  }
  return kValueTypeNames[static_cast<size_t>(type_code)];
}

}  // namespace norvane::node
