#pragma once
#include <js_native_api_types.h>

#include <string_view>

namespace norvane::node {

// Every napi_status the module names: the name, which becomes the `code` property of a thrown
// Error, and Node-API's own constant, which is its value. Codes the list leaves out (those added
// to Node-API after this list was written) are Unknown.
#define NORVANE_NODE_API_STATUSES(X)                                     \
  X(Ok, napi_ok)                                                         \
  X(InvalidArg, napi_invalid_arg)                                        \
  X(ObjectExpected, napi_object_expected)                                \
  X(StringExpected, napi_string_expected)                                \
  X(NameExpected, napi_name_expected)                                    \
  X(FunctionExpected, napi_function_expected)                            \
  X(NumberExpected, napi_number_expected)                                \
  X(BooleanExpected, napi_boolean_expected)                              \
  X(ArrayExpected, napi_array_expected)                                  \
  X(GenericFailure, napi_generic_failure)                                \
  X(PendingException, napi_pending_exception)                            \
  X(Cancelled, napi_cancelled)                                           \
  X(EscapeCalledTwice, napi_escape_called_twice)                         \
  X(HandleScopeMismatch, napi_handle_scope_mismatch)                     \
  X(CallbackScopeMismatch, napi_callback_scope_mismatch)                 \
  X(QueueFull, napi_queue_full)                                          \
  X(Closing, napi_closing)                                               \
  X(BigintExpected, napi_bigint_expected)                                \
  X(DateExpected, napi_date_expected)                                    \
  X(ArrayBufferExpected, napi_arraybuffer_expected)                      \
  X(DetachableArraybufferExpected, napi_detachable_arraybuffer_expected) \
  X(WouldDeadlock, napi_would_deadlock)                                  \
  X(NoExternalBuffersAllowed, napi_no_external_buffers_allowed)

// The outcome of a Node-API call as the module names it. Left unformatted: the formatter would
// indent the enumerator after the macro as a continuation of it.
// clang-format off
enum class NodeApiStatus {
#define NORVANE_STATUS_ENUMERATOR(name, constant) name = constant,
  NORVANE_NODE_API_STATUSES(NORVANE_STATUS_ENUMERATOR)
#undef NORVANE_STATUS_ENUMERATOR
  Unknown = -1,
};
// clang-format on

NodeApiStatus node_api_status_from_code(int code);

// The name that becomes the `code` property of a thrown Error, e.g. "NumberExpected".
std::string_view node_api_status_name(NodeApiStatus status);

// The JavaScript type names used in argument messages, by napi_valuetype code; "Unknown" for
// codes that have no name here (BigInt among them).
std::string_view value_type_name(int type_code);

}  // namespace norvane::node
