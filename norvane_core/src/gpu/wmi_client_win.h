#pragma once
// The WMI client of the GPU detection: COM for the calling thread, a connection to a namespace,
// and the video controller query. Windows only.
#include <windows.h>
#include <wbemidl.h>

#include <string_view>
#include <vector>

#include "gpu/com_win.h"
#include "gpu/outcome.h"
#include "gpu/video_controller.h"

namespace norvane::gpu {

// Puts the calling thread into the multithreaded apartment and sets the process's COM security.
// Never undone: the host or other code on the thread may rely on COM staying initialised, and a
// later CoInitializeEx on the thread simply counts up.
Outcome<Done> initialize_com();

// The services object of one namespace with the (empty) context object passed to its queries.
// Releasing the connection releases both.
struct WmiConnection {
  ComPtr<IWbemServices> services;
  ComPtr<IWbemContext> context;
};

Outcome<WmiConnection> connect_namespace(std::string_view name);

// Lets one thread of the process at a time through the WMI sequence, from connecting to a
// namespace until every COM object of the query has been released: declare it before the
// connection, so that it is released last. Wine's in-process WMI provider keeps one table per
// class for the whole process and empties and refills it on every query while the rows of other
// queries still read from it, so concurrent queries corrupt its heap. Taken on Windows too, so that
// there is one code path; there concurrent callers merely take turns.
class WmiSequenceLock {
 public:
  WmiSequenceLock();
  ~WmiSequenceLock();
  WmiSequenceLock(const WmiSequenceLock&) = delete;
  WmiSequenceLock& operator=(const WmiSequenceLock&) = delete;
};

// Every row of the query in WMI's delivery order; one row that cannot be read fails the query.
Outcome<std::vector<VideoControllerRow>> query_video_controllers(const WmiConnection& connection,
                                                                 std::string_view query);

}  // namespace norvane::gpu
