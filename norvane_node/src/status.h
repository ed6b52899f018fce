#pragma once
#include <string_view>

namespace norvane::node {

// The outcome of a Node-API call as the module names it. The values are those of napi_status;
// any code outside 0..22 is Unknown.
enum class NodeApiStatus {
  Ok = 0,
  InvalidArg = 1,
  ObjectExpected = 2,
  StringExpected = 3,
  NameExpected = 4,
  FunctionExpected = 5,
  NumberExpected = 6,
  BooleanExpected = 7,
  ArrayExpected = 8,
  GenericFailure = 9,
  PendingException = 10,
  Cancelled = 11,
  EscapeCalledTwice = 12,
  HandleScopeMismatch = 13,
  CallbackScopeMismatch = 14,
  QueueFull = 15,
  Closing = 16,
  BigintExpected = 17,
  DateExpected = 18,
  ArrayBufferExpected = 19,
  DetachableArraybufferExpected = 20,
  WouldDeadlock = 21,
  NoExternalBuffersAllowed = 22,
  Unknown = -1,
};

NodeApiStatus node_api_status_from_code(int code);

// The name that becomes the `code` property of a thrown Error, e.g. "NumberExpected".
std::string_view node_api_status_name(NodeApiStatus status);

// The JavaScript type names used in argument messages, by napi_valuetype code; "Unknown" for
// codes that have no name here (BigInt among them).
std::string_view value_type_name(int type_code);

}  // namespace norvane::node
