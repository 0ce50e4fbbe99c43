// A worker's store of output text. Held in memory here; written out whole in input order.
#pragma once

#include <string>
#include <string_view>

namespace orvan::taxsorter {

class Spool {
 public:
  void write_all(std::string_view bytes) { data_.append(bytes); }
  void clear() { data_.clear(); }
  bool empty() const { return data_.empty(); }
  std::string_view contents() const { return data_; }

 private:
  std::string data_;
};

}  // namespace orvan::taxsorter
