// Run driver: readable-file filter, per-file tasks (pooled when several), CASAVA groups, stdin.
#include "orvan/readlens/driver.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "orvan/base/error.hpp"
#include "orvan/base/output_set.hpp"
#include "orvan/base/stream.hpp"
#include "orvan/base/utf8.hpp"
#include "orvan/readlens/report.hpp"

namespace orvan::readlens {
namespace fs = std::filesystem;
using base::Error;

namespace {

void err_line(const std::string& text) { std::fputs(text.c_str(), stderr); }

fs::path output_folder(const ReadLensConfig& config, const fs::path& input) {
  if (config.output_dir) return *config.output_dir;
  fs::path parent = input.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

fs::path make_report_folder(const fs::path& out, const std::string& base) {
  fs::path folder = out / (base + "_readlens");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw Error(ec.message()).context("Cannot create output directory: " + folder.string());
  return folder;
}

void delete_archive(const fs::path& out, const std::string& base) {
  const fs::path zip = out / (base + "_readlens.zip");
  std::error_code ec;
  if (!fs::exists(zip, ec)) return;
  if (!fs::remove(zip, ec) && ec) throw Error(ec.message()).context("Failed to delete ZIP: " + zip.string());
}

// Returns true on success; prints the failure otherwise.
bool process_file(const ReadLensConfig& config, const ModuleLimits& limits, const fs::path& path) {
  std::unique_ptr<SequenceReader> reader;
  try {
    reader = read_ahead(open_sequence_file(path, config.casava));
  } catch (const Error& e) {
    err_line("Failed to process " + path.string() + "\n" + e.chain() + "\n");
    return false;
  }
  const std::string name = reader->name();
  try {
    if (!config.quiet) err_line("Started analysis of " + name + "\n");
    ModuleList modules = create_module_list(limits, config.kmer_size, config.nogroup, config.expgroup);
    run_analysis(*reader, modules, config);
    reader.reset();  // the input is closed before any report file is written
    if (!config.quiet) std::fputs(("Analysis complete for " + name + "\n").c_str(), stdout);
    const fs::path out = output_folder(config, path);
    const std::string base = output_basename(path);
    const fs::path folder = make_report_folder(out, base);
    generate(name, modules, folder);
    if (config.delete_archive) delete_archive(out, base);
    if (!config.quiet) err_line("Report written to " + folder.string() + "\n");
  } catch (const Error& e) {
    err_line("Failed to process file " + name + "\n" + e.chain() + "\n");
    return false;
  } catch (const std::exception& e) {
    err_line("Failed to process file " + name + "\n" + e.what() + "\n");
    return false;
  }
  return true;
}

// Several files read one after another as one stream.
class SequenceFileGroup final : public SequenceReader {
 public:
  SequenceFileGroup(std::vector<fs::path> paths, std::string name, bool casava)
      : paths_(std::move(paths)), name_(std::move(name)), casava_(casava) {
    std::reverse(paths_.begin(), paths_.end());
    if (!paths_.empty()) {
      current_ = open_sequence_file(paths_.back(), casava_);
      paths_.pop_back();
    }
  }
  bool next(Sequence& out) override {
    while (current_) {
      if (current_->next(out)) return true;
      if (paths_.empty()) {
        current_.reset();
        return false;
      }
      auto opened = open_sequence_file(paths_.back(), casava_);  // on failure the exhausted reader stays
      paths_.pop_back();
      current_ = std::move(opened);
    }
    return false;
  }
  std::string name() const override { return name_; }

 private:
  std::vector<fs::path> paths_;
  std::string name_;
  bool casava_;
  std::unique_ptr<SequenceReader> current_;
};

std::string group_name(const std::vector<fs::path>& paths) {
  std::string fname = paths.front().filename().string();
  if (fname.empty() || !base::utf8::is_valid(fname)) return "unknown";
  return casava_basename(fname).value_or(fname);
}

void process_group(const ReadLensConfig& config, const ModuleLimits& limits, const std::vector<fs::path>& paths) {
  const std::string name = group_name(paths);
  if (!config.quiet)
    err_line("Processing CASAVA group '" + name + "' (" + std::to_string(paths.size()) + " file(s))\n");
  const auto group = read_ahead(std::make_unique<SequenceFileGroup>(paths, name, true));
  ModuleList modules = create_module_list(limits, config.kmer_size, config.nogroup, config.expgroup);
  run_analysis(*group, modules, config);
  const fs::path out = output_folder(config, paths.front());
  const std::string base = output_basename_str(name);
  const fs::path folder = make_report_folder(out, base);
  generate(name, modules, folder);
  if (config.delete_archive) delete_archive(out, base);
  if (!config.quiet) err_line("Report written to " + folder.string() + "\n");
  if (!config.quiet) err_line("Analysis complete for group '" + name + "'\n");
}

// Two inputs whose reports would carry the same names in the same folder (d1/x.fq and d2/x.fq
// into one --outdir, or x.bam beside x.sam) would overwrite each other, or interleave their
// writes when run side by side: the run is refused before any analysis.
void refuse_shared_report_names(const std::vector<std::pair<fs::path, std::string>>& reports,
                                const std::vector<std::string>& labels) {
  std::map<std::pair<std::string, std::string>, std::size_t> seen;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    std::error_code ec;
    fs::path folder = fs::weakly_canonical(fs::absolute(reports[i].first), ec);
    if (ec) folder = fs::absolute(reports[i].first).lexically_normal();
    const auto [at, fresh] = seen.emplace(std::make_pair(folder.string(), reports[i].second), i);
    if (fresh) continue;
    throw Error("'" + labels[at->second] + "' and '" + labels[i] + "' would both write the report " +
                (reports[i].first / (reports[i].second + "_readlens")).string() +
                ": give them different names or output folders");
  }
}

// A report's files (its page, its zip and everything in its folder) must not be one of the
// inputs (a read file or the limits file, under its own name or a link): refused before any
// analysis, so that nothing is read from a file the run then replaces.
void refuse_reports_over_inputs(const std::vector<std::pair<fs::path, std::string>>& reports,
                                const std::vector<fs::path>& reads, const ReadLensConfig& config) {
  std::vector<fs::path> inputs = reads;
  if (config.limits_file) inputs.push_back(*config.limits_file);
  std::vector<fs::path> files, folders;
  for (const auto& [out, base] : reports) {
    files.push_back(out / (base + "_readlens.html"));
    files.push_back(out / (base + "_readlens.zip"));
    folders.push_back(out / (base + "_readlens"));
  }
  base::refuse_outputs_over_inputs(inputs, files);
  base::refuse_inputs_in_folders(inputs, folders);
}

}  // namespace

namespace {

// Every `step`-th module from `first` takes the batch's records, one module at a time; each
// module still sees every record in input order.
void analyse(const std::vector<Sequence>& batch, std::size_t n, ModuleList& modules, std::size_t first,
             std::size_t step) {
  for (std::size_t k = first; k < modules.size(); k += step) {
    QcModule& m = *modules[k];
    const bool skip_filtered = m.ignore_filtered_sequences();
    for (std::size_t i = 0; i < n; ++i)
      if (!(batch[i].filtered && skip_filtered)) m.process_sequence(batch[i]);
  }
}

// A second thread that runs the odd-numbered modules on each batch while the caller runs the
// even-numbered ones: the modules' work is the longest serial part of one input.
class ModuleHelper {
 public:
  ModuleHelper(const std::vector<Sequence>& batch, ModuleList& modules) : batch_(batch), modules_(modules) {
    thread_ = std::thread([this] { work(); });
  }
  ~ModuleHelper() {
    {
      std::lock_guard guard(lock_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  ModuleHelper(const ModuleHelper&) = delete;
  ModuleHelper& operator=(const ModuleHelper&) = delete;

  void start(std::size_t n) {
    {
      std::lock_guard guard(lock_);
      n_ = n;
      ++asked_;
    }
    changed_.notify_all();
  }
  void finish() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return done_ == asked_; });
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  void work() {
    std::unique_lock guard(lock_);
    for (;;) {
      changed_.wait(guard, [this] { return stop_ || done_ != asked_; });
      if (done_ == asked_) return;  // stopped
      const std::size_t n = n_;
      guard.unlock();
      std::exception_ptr error;
      try {
        analyse(batch_, n, modules_, 1, 2);
      } catch (...) {
        error = std::current_exception();
      }
      guard.lock();
      if (error && !error_) error_ = error;
      done_ = asked_;
      changed_.notify_all();
    }
  }

  const std::vector<Sequence>& batch_;
  ModuleList& modules_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::size_t n_ = 0;
  std::uint64_t asked_ = 0, done_ = 0;
  bool stop_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

constexpr std::size_t kAnalysisBatch = 512;

}  // namespace

void run_analysis(SequenceReader& reader, ModuleList& modules, const ReadLensConfig& config) {
  const std::string name = reader.name();
  for (auto& m : modules) {
    m->reset();
    m->set_file_name(name);
  }
  std::uint64_t counter = 0;
  unsigned last = 0;
  std::vector<Sequence> batch(kAnalysisBatch);
  std::unique_ptr<ModuleHelper> helper;
  if (modules.size() > 1) {
    try {
      helper = std::make_unique<ModuleHelper>(batch, modules);
    } catch (const std::system_error&) {
      // no second thread to be had: the caller runs every module
    }
  }
  std::exception_ptr read_error;
  for (bool end = false; !end;) {
    std::size_t n = 0;
    try {
      while (n < batch.size()) {
        if (!reader.next(batch[n])) {
          end = true;
          break;
        }
        ++counter;
        if (config.min_length != 0 && batch[n].sequence.size() < config.min_length) continue;
        ++n;
        if (!config.quiet && counter % 1000 == 0) {
          const double p = std::clamp(static_cast<double>(counter) / 1000000.0 * 100.0, 0.0, 100.0);
          const auto pi = static_cast<unsigned>(p);
          if (pi >= last + 5) {
            err_line("\r" + name + ": processed " + std::to_string(counter) + " sequences");
            last = pi - pi % 5;
          }
        }
      }
    } catch (...) {
      read_error = std::current_exception();  // the records before the failure are still analysed
      end = true;
    }
    if (n == 0) continue;
    if (helper) {
      helper->start(n);
      std::exception_ptr own;
      try {
        analyse(batch, n, modules, 0, 2);
      } catch (...) {
        own = std::current_exception();
      }
      helper->finish();
      if (own) std::rethrow_exception(own);
    } else {
      analyse(batch, n, modules, 0, 1);
    }
  }
  if (read_error) std::rethrow_exception(read_error);
  if (!config.quiet) err_line("\r" + name + ": processed " + std::to_string(counter) + " sequences total\n");
}

namespace {
// A special file is not opened to see that it can be read: a FIFO is read once, as a stream, and
// opening it would wait for its writer and lose what came before the real opening; opening a
// device can act on it (its reader refuses it by name).
bool is_special(const fs::path& p) { return base::special_file(p) != base::SpecialFile::none; }
}  // namespace

bool run(const ReadLensConfig& config, const std::vector<fs::path>& files) {
  std::vector<fs::path> readable;
  // A named input that cannot be read is a failed input: the others are still analysed, but the run
  // must not end as a success (a lone missing input would otherwise report nothing done with status 0).
  bool skipped = false;
  for (const auto& p : files) {
    if (is_special(p) ? ::access(p.c_str(), R_OK) == 0 : static_cast<bool>(std::ifstream(p, std::ios::binary))) {
      readable.push_back(p);
    } else {
      err_line("Skipping '" + p.string() + "' which didn't exist, or couldn't be read\n");
      skipped = true;
    }
  }
  const ModuleLimits limits = ModuleLimits::load(config.limits_file);
  if (config.casava) {
    auto groups = casava_groups(readable);
    std::vector<std::pair<fs::path, std::string>> reports;
    std::vector<std::string> labels;
    for (const auto& g : groups) {
      reports.emplace_back(output_folder(config, g.front()), output_basename_str(group_name(g)));
      labels.push_back(g.front().string());
    }
    refuse_shared_report_names(reports, labels);
    refuse_reports_over_inputs(reports, readable, config);
    if (!config.quiet)
      err_line("CASAVA mode: " + std::to_string(groups.size()) + " group(s) from " + std::to_string(readable.size()) +
               " file(s)\n");
    for (const auto& g : groups) process_group(config, limits, g);
    return skipped;
  }
  {
    std::vector<std::pair<fs::path, std::string>> reports;
    std::vector<std::string> labels;
    for (const auto& p : readable) {
      reports.emplace_back(output_folder(config, p), output_basename(p));
      labels.push_back(p.string());
    }
    refuse_shared_report_names(reports, labels);
    refuse_reports_over_inputs(reports, readable, config);
  }
  if (readable.size() < 2 || config.threads < 2) {
    bool failed = skipped;
    for (const auto& p : readable) failed |= !process_file(config, limits, p);
    return failed;
  }
  // A pool of exactly the configured number of workers; each takes the next whole input.
  std::atomic<unsigned> failures{0};
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < readable.size();)
      if (!process_file(config, limits, readable[i])) failures.fetch_add(1);
  };
  std::vector<std::thread> pool;
  try {
    for (unsigned t = 0; t < config.threads; ++t) pool.emplace_back(worker);
  } catch (const std::system_error& e) {
    next.store(readable.size());  // the workers already started find nothing left to take
    for (auto& th : pool) th.join();
    throw Error(e.what()).context("Failed to create thread pool");
  }
  for (auto& th : pool) th.join();
  return skipped || failures.load() > 0;
}

void run_stdin(const ReadLensConfig& config) {
  refuse_reports_over_inputs({{config.output_dir.value_or(fs::path(".")), "stdin"}}, {"-"}, config);
  const ModuleLimits limits = ModuleLimits::load(config.limits_file);
  auto reader = read_ahead(fastq_from_stdin(config.casava));
  const std::string name = reader->name();
  ModuleList modules = create_module_list(limits, config.kmer_size, config.nogroup, config.expgroup);
  run_analysis(*reader, modules, config);
  reader.reset();
  const fs::path out = config.output_dir.value_or(fs::path("."));
  const fs::path folder = make_report_folder(out, "stdin");
  generate(name, modules, folder);
  if (!config.quiet) err_line("Report written to " + folder.string() + "\n");
}

}  // namespace orvan::readlens
