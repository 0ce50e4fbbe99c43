#include "inputs.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>
#include <orvan/base/atomic_file.hpp>
#include <orvan/base/error.hpp>
#include <orvan/base/stream.hpp>

#include "../molbench-core/src/command.hpp"
#include "../molbench-core/src/config.hpp"

namespace orvan::molbench {

namespace {
// Empty when the path exists or its status cannot be queried for another reason.
std::string missing_reason(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return {};
  if (errno == ENOENT || errno == ENOTDIR) return std::strerror(errno);
  return {};
}

bool blank_line(const std::string& s) {
  for (char c : s)
    if (!(c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r')) return false;
  return true;
}

// The positional paths with the entries of the global input list.
std::vector<std::string> listed_inputs(const std::vector<std::string>& positional, bool check_list);
}  // namespace

std::vector<std::string> resolve_inputs(const std::vector<std::string>& positional) {
  return resolve_inputs(positional, !config::get().skip_file_check);
}

std::vector<std::string> resolve_inputs(const std::vector<std::string>& positional, bool check_list) {
  for (const auto& p : positional) {
    if (p == "-") continue;
    const std::string r = missing_reason(p);
    if (!r.empty()) throw base::Error("stat " + p + ": " + r);
  }
  return with_input_list(positional, check_list);
}

std::vector<std::string> with_input_list(const std::vector<std::string>& positional, bool check_list) {
  auto list = listed_inputs(positional, check_list);
  declare_inputs(list);
  return list;
}

namespace {
std::vector<std::string> listed_inputs(const std::vector<std::string>& positional, bool check_list) {
  std::vector<std::string> list = positional;
  if (list.empty()) list.push_back("-");
  const Config& c = config::get();
  if (!c.infile_list) return list;
  const std::string& lp = *c.infile_list;
  if (lp != "-") declare_inputs({lp});
  std::string text;
  if (lp == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), {});
    if (std::cin.bad()) throw base::Error("read file list from '-': read error");
  } else {
    // Read once through the shared opener: a device (which may never end) is refused by name.
    try {
      text = base::read_file(lp);
    } catch (const base::InputError& e) {
      throw base::Error("read file list from '" + lp + "': " + open_failure_text(lp, e));
    } catch (const base::Error& e) {
      throw base::Error("read file list from '" + lp + "': " + std::string(e.what()));
    }
  }
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!blank_line(line)) entries.push_back(line);
    start = end + 1;
  }
  if (check_list) {
    for (const auto& e : entries) {
      if (e == "-") continue;
      const std::string r = missing_reason(e);
      if (!r.empty()) throw base::Error("check file '" + e + "': stat " + e + ": " + r);
    }
  }
  if (entries.empty()) {
    config::warn("no files found in file list: " + lp);
    return list;
  }
  if (list.size() == 1 && list[0] == "-") return entries;
  list.insert(list.end(), entries.begin(), entries.end());
  return list;
}
}  // namespace

std::unique_ptr<LineReader> open_one(const std::string& path, base::InputReads reads) {
  std::unique_ptr<LineReader> r;
  try {
    r = open_reader(path, reads);
  } catch (const base::Error& e) {
    throw base::Error("fastx: " + e.top());
  }
  check_fastx_start(*r);
  return r;
}

void check_fastx_start(LineReader& r) {
  std::size_t feeds = 0;
  for (;;) {
    const auto b = r.peek();
    if (!b) return;
    if (*b == '\n') {
      if (++feeds > 10240) throw base::Error("fastx: invalid FASTA/Q format");
      r.skip();
      continue;
    }
    if (*b == '>' || *b == '@') return;
    throw base::Error("fastx: invalid FASTA/Q format");
  }
}

std::vector<std::unique_ptr<LineReader>> open_inputs(const std::vector<std::string>& positional) {
  std::vector<std::unique_ptr<LineReader>> readers;
  for (const auto& in : resolve_inputs(positional)) readers.push_back(open_one(in));
  return readers;
}

}  // namespace orvan::molbench
