#include "convert.h"
#include "disks_network/network_text.h"
#include "functions/collected.h"
#include "functions/functions.h"
#include "functions/network_form.h"

namespace norvane::node {

JsNetworkInfo to_js_form(NetworkInfo info) {
  JsNetworkInfo js;
  js.name = std::move(info.name);
  js.ipInfo.reserve(info.ipInfo.size());
  for (const AddressEntry& entry : info.ipInfo) {
    js.ipInfo.push_back({ip_address_text(entry.address), entry.prefixLength});
  }
  js.upload = info.upload;
  js.download = info.download;
  js.macAddr = mac_text(info.macAddr);
  return js;
}

std::vector<JsNetworkInfo> to_js_form(std::vector<NetworkInfo> infos) {
  std::vector<JsNetworkInfo> js;
  js.reserve(infos.size());
  for (NetworkInfo& info : infos) {
    js.push_back(to_js_form(std::move(info)));
  }
  return js;
}

std::vector<JsNetworkInfo> collect_network_form() {
  return to_js_form(collect_network_info());
}

FirstReading<JsNetworkInfo> read_current_network_form_first() {
  return mapped(read_current_network_first(),
                [](NetworkInfo info) { return to_js_form(std::move(info)); });
}

JsNetworkInfo collect_current_network_form() {
  return across_window(read_current_network_form_first());
}

napi_value get_network_info(napi_env env, napi_callback_info /*info*/) {
  return guarded(env, [&] { return finish(env, convert_form(env, collect_network_form())); });
}

napi_value get_current_network(napi_env env, napi_callback_info /*info*/) {
  return guarded(env,
                 [&] { return finish(env, convert_form(env, collect_current_network_form())); });
}

}  // namespace norvane::node
