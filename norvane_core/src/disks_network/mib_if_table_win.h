#pragma once
// The owner of a GetIfTable2 table. Windows only.
#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>

namespace norvane::win {

// GetIfTable2 allocates the table; only FreeMibTable may release it.
class MibIfTable {
 public:
  MibIfTable() = default;
  ~MibIfTable() {
    if (table_ != nullptr) {
      FreeMibTable(table_);
    }
  }
  MibIfTable(const MibIfTable&) = delete;
  MibIfTable& operator=(const MibIfTable&) = delete;
  PMIB_IF_TABLE2* receive() { return &table_; }
  const MIB_IF_TABLE2* get() const { return table_; }

 private:
  PMIB_IF_TABLE2 table_ = nullptr;
};

}  // namespace norvane::win
