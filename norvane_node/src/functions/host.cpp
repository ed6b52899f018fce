#include "functions/collected.h"
#include "functions/functions.h"

namespace norvane::node {
namespace {

JsHostInfo to_js_form(HostInfo info) {
  JsHostInfo js;
  js.hostName = std::move(info.hostName);
  js.osName = std::move(info.osName);
  js.osVersion = std::move(info.osVersion);
  js.osType = std::move(info.osType);
  js.arch = std::move(info.arch);
  js.bootTime = info.bootTime;
  // Low 32 bits: wraps only after about 136 years without a reboot.
  js.uptime = static_cast<uint32_t>(info.uptime);
  return js;
}

}  // namespace

JsHostInfo collect_host_form() {
  return to_js_form(collect_host_info());
}

napi_value get_host_info(napi_env env, napi_callback_info /*info*/) {
  return guarded(env, [&] { return finish(env, convert_form(env, collect_host_form())); });
}

}  // namespace norvane::node
