// The direct-form writer: values appended to a text in the pretty layout (line feeds and a
// two-space indent per level) or the compact layout (no white space at all).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/json.hpp"

namespace orvan::engine::json {

class JsonWriter {
 public:
  // Appends to `out`, which must outlive the writer.
  JsonWriter(std::string& out, Layout layout) : out_(out), pretty_(layout == Layout::pretty) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view k);

  void null_value();
  void bool_value(bool v);
  void u64_value(std::uint64_t v);
  void i64_value(std::int64_t v);
  void f64_value(double v);  // not finite: null
  void string_value(std::string_view v);

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void newline_indent(std::size_t depth);

  std::string& out_;
  bool pretty_;
  struct Frame {
    bool object;
    bool empty = true;
  };
  std::vector<Frame> stack_;
  bool after_key_ = false;
};

}  // namespace orvan::engine::json
