#include "monitor/process_detail_form.h"

#include "monitor/sample_form.h"

namespace norvane::ext {

JsProcessDetail to_js_form(const monitor::ProcessDetailSample& d) {
  // The snapshot's figures go through the process entry's own form, so that both say the same.
  const JsProcess entry = to_js_form(d.figures);
  JsProcessDetail js;
  js.pid = entry.pid;
  js.commandLine = d.opened.command_line;
  js.executablePath = d.opened.executable_path;
  js.user = d.opened.user;
  js.domain = d.opened.domain;
  if (d.opened.priority_class) {
    js.priorityClass = priority_class_name(*d.opened.priority_class);
  }
  js.startTime = entry.startTime;
  js.pageFaults = entry.pageFaults;
  js.privateBytes = entry.privateBytes;
  js.readBytes = entry.readBytes;
  js.writeBytes = entry.writeBytes;
  js.readOperations = entry.readOperations;
  js.writeOperations = entry.writeOperations;
  js.otherOperations = entry.otherOperations;
  js.otherBytes = entry.otherBytes;
  js.handles = entry.handles;
  js.threads = entry.threads;
  // Whatever the reason (refused, or the idle process, which nobody may open): only the
  // snapshot's figures are there.
  js.accessDenied = !d.opened.opened;
  return js;
}

}  // namespace norvane::ext
