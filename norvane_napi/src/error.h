#pragma once
// Failures on their way to JavaScript. Inside the binding a failure is a value (NodeApiError),
// never a C++ exception: nothing may unwind through a Node-API callback.
#include <js_native_api_types.h>

#include <exception>
#include <string>
#include <utility>

#include "common/outcome.h"
#include "status.h"

namespace norvane::node {

struct NodeApiError {
  NodeApiStatus status = NodeApiStatus::GenericFailure;
  std::string message;
};

inline NodeApiError node_api_error(napi_status status, std::string message) {
  return {node_api_status_from_code(static_cast<int>(status)), std::move(message)};
}

// A value or the failure that prevented it.
template <typename T>
using Result = Outcome<T, NodeApiError>;

// Raises the error in JavaScript. An exception already pending always wins: with a status of
// PendingException nothing is thrown, and a pending exception is rethrown instead of ours, so the
// caller sees the first error of the call.
void raise(napi_env env, const NodeApiError& error);

// What raise would throw, as a value, for callers that reject a Promise instead of throwing: the
// pending exception (taken, so that none is left pending), or else an Error with the status name
// as `code`. Null only when not even that could be made.
napi_value error_value(napi_env env, const NodeApiError& error);

// The end of every function body: the value, or the error raised and no value.
napi_value finish(napi_env env, const Result<napi_value>& result);

// Runs a function body so that no C++ exception (out of memory while a collector builds its
// record) unwinds into the host: it becomes a GenericFailure error in JavaScript instead.
template <typename Body>
napi_value guarded(napi_env env, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    raise(env, NodeApiError{NodeApiStatus::GenericFailure, e.what()});
    return nullptr;
  }
}

}  // namespace norvane::node
