#include "error.h"

#include "napi_host.h"

namespace norvane::node {

namespace {

// The pending exception, taken; null when none is pending.
napi_value take_pending_exception(napi_env env) {
  const NapiHost& api = napi();
  bool pending = false;
  napi_value exception = nullptr;
  if (api.napi_is_exception_pending(env, &pending) == napi_ok && pending &&
      api.napi_get_and_clear_last_exception(env, &exception) == napi_ok) {
    return exception;
  }
  return nullptr;
}

// An Error with the status name as `code`; null when one of the steps fails, which has usually
// left its own exception pending.
napi_value error_object(napi_env env, const NodeApiError& error) {
  const NapiHost& api = napi();
  const std::string_view name = node_api_status_name(error.status);
  napi_value code = nullptr;
  napi_value message = nullptr;
  napi_value object = nullptr;
  if (api.napi_create_string_utf8(env, name.data(), name.size(), &code) != napi_ok ||
      api.napi_create_string_utf8(env, error.message.data(), error.message.size(), &message) !=
          napi_ok ||
      api.napi_create_error(env, code, message, &object) != napi_ok) {
    return nullptr;
  }
  return object;
}

}  // namespace

void raise(napi_env env, const NodeApiError& error) {
  const NapiHost& api = napi();
  if (error.status == NodeApiStatus::PendingException) {
    return;
  }
  if (napi_value exception = take_pending_exception(env)) {
    api.napi_throw(env, exception);
    return;
  }
  if (napi_value object = error_object(env, error)) {
    api.napi_throw(env, object);
  }
}

napi_value error_value(napi_env env, const NodeApiError& error) {
  if (napi_value exception = take_pending_exception(env)) {
    return exception;
  }
  if (napi_value object = error_object(env, error)) {
    return object;
  }
  // Whatever made the Error fail left its exception pending: that one is the error now.
  return take_pending_exception(env);
}

napi_value finish(napi_env env, const Result<napi_value>& result) {
  if (result.ok()) {
    return result.value();
  }
  raise(env, result.error());
  return nullptr;
}

}  // namespace norvane::node
