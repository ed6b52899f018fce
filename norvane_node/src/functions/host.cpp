#include "convert.h"
#include "functions/functions.h"
#include "host_processor/host_info.h"

namespace norvane::node {
namespace {

struct JsHostInfo {
  std::string hostName;
  std::string osName;
  std::string osVersion;
  std::string osType;
  std::string arch;
  DateTime bootTime;
  uint32_t uptime = 0;

  static constexpr auto fields() {
    return std::make_tuple(NORVANE_FIELD(JsHostInfo, hostName), NORVANE_FIELD(JsHostInfo, osName),
                           NORVANE_FIELD(JsHostInfo, osVersion), NORVANE_FIELD(JsHostInfo, osType),
                           NORVANE_FIELD(JsHostInfo, arch), NORVANE_FIELD(JsHostInfo, bootTime),
                           NORVANE_FIELD(JsHostInfo, uptime));
  }
};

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

napi_value get_host_info(napi_env env, napi_callback_info /*info*/) {
  return guarded(env,
                 [&] { return finish(env, convert_record(env, to_js_form(collect_host_info()))); });
}

}  // namespace norvane::node
