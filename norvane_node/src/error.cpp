#include "error.h"

#include "napi_host.h"

namespace norvane::node {

void raise(napi_env env, const NodeApiError& error) {
  const NapiHost& api = napi();
  if (error.status == NodeApiStatus::PendingException) {
    return;
  }
  bool pending = false;
  if (api.napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value exception = nullptr;
    if (api.napi_get_and_clear_last_exception(env, &exception) == napi_ok) {
      api.napi_throw(env, exception);
    }
    return;
  }
  const std::string_view name = node_api_status_name(error.status);
  napi_value code = nullptr;
  napi_value message = nullptr;
  napi_value object = nullptr;
  if (api.napi_create_string_utf8(env, name.data(), name.size(), &code) != napi_ok ||
      api.napi_create_string_utf8(env, error.message.data(), error.message.size(), &message) !=
          napi_ok ||
      api.napi_create_error(env, code, message, &object) != napi_ok) {
    // Nothing left to report with; whatever failed has usually left its own exception pending.
    return;
  }
  api.napi_throw(env, object);
}

napi_value finish(napi_env env, const Result<napi_value>& result) {
  if (result.ok()) {
    return result.value();
  }
  raise(env, result.error());
  return nullptr;
}

}  // namespace norvane::node
