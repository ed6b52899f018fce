#include "status.h"

#include <array>

namespace norvane::node {
namespace {

constexpr std::array<std::string_view, 23> kStatusNames = {
    "Ok",
    "InvalidArg",
    "ObjectExpected",
    "StringExpected",
    "NameExpected",
    "FunctionExpected",
    "NumberExpected",
    "BooleanExpected",
    "ArrayExpected",
    "GenericFailure",
    "PendingException",
    "Cancelled",
    "EscapeCalledTwice",
    "HandleScopeMismatch",
    "CallbackScopeMismatch",
    "QueueFull",
    "Closing",
    "BigintExpected",
    "DateExpected",
    "ArrayBufferExpected",
    "DetachableArraybufferExpected",
    "WouldDeadlock",
    "NoExternalBuffersAllowed",
};

constexpr std::array<std::string_view, 9> kValueTypeNames = {
    "Undefined", "Null", "Boolean", "Number", "String", "Symbol", "Object", "Function", "External",
};

}  // namespace

NodeApiStatus node_api_status_from_code(int code) {
  if (code < 0 || code >= static_cast<int>(kStatusNames.size())) {
    return NodeApiStatus::Unknown;
  }
  return static_cast<NodeApiStatus>(code);
}

std::string_view node_api_status_name(NodeApiStatus status) {
  const int code = static_cast<int>(status);
  if (code < 0 || code >= static_cast<int>(kStatusNames.size())) {
    return "Unknown";
  }
  return kStatusNames[static_cast<size_t>(code)];
}

std::string_view value_type_name(int type_code) {
  if (type_code < 0 || type_code >= static_cast<int>(kValueTypeNames.size())) {
    return "Unknown";
  }
  return kValueTypeNames[static_cast<size_t>(type_code)];
}

}  // namespace norvane::node
