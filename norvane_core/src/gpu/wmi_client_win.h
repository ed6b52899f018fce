#pragma once
// The WMI client of the GPU detection: COM for the calling thread, a connection to a namespace,
// and the video controller query. Windows only.
#include <windows.h>
#include <wbemidl.h>

#include <optional>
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
// Releasing the connection releases both. Only a WmiSequenceLock makes one.
class WmiConnection {
 public:
  IWbemServices* services() const { return services_.get(); }
  IWbemContext* context() const { return context_.get(); }

 private:
  friend class WmiSequenceLock;
  WmiConnection() = default;
  ComPtr<IWbemServices> services_;
  ComPtr<IWbemContext> context_;
};

// Lets one thread of the process at a time through the WMI sequence, from connecting to a
// namespace until every COM object of the query has been released. Wine's in-process WMI provider
// keeps one table per class for the whole process and empties and refills it on every query while
// the rows of other queries still read from it, so concurrent queries corrupt its heap. Taken on
// Windows too, so that there is one code path; there concurrent callers merely take turns.
//
// The order is kept by the types: a connection is made only through a lock that is already held,
// and it belongs to that lock, which releases it before letting the next thread in. So neither
// "connect, then lock" nor "unlock, then release the connection" can be written.
class WmiSequenceLock {
 public:
  WmiSequenceLock();  // waits until no other thread is in the sequence
  ~WmiSequenceLock() = default;
  WmiSequenceLock(const WmiSequenceLock&) = delete;
  WmiSequenceLock& operator=(const WmiSequenceLock&) = delete;

  // Connects to a namespace, replacing this lock's earlier connection if any. The connection
  // stays valid until the lock goes.
  Outcome<const WmiConnection*> connect_namespace(std::string_view name);

 private:
  // The lock itself, declared before the connection so that it is destroyed after it.
  struct Held {
    Held();
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
  };
  Held held_;
  std::optional<WmiConnection> connection_;
};

// Every row of the query in WMI's delivery order; one row that cannot be read fails the query.
Outcome<std::vector<VideoControllerRow>> query_video_controllers(const WmiConnection& connection,
                                                                 std::string_view query);

}  // namespace norvane::gpu
