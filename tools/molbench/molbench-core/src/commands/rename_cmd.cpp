#include "rename_cmd.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <orvan/base/error.hpp>
#include <unordered_map>

#include "../../../src/inputs.hpp"
#include "../config.hpp"
#include "../fastx.hpp"
#include "factories.hpp"
#include "head_genome_cmd.hpp"

namespace orvan::molbench {

namespace fs = std::filesystem;

namespace {

void prepare_out_dir(const std::string& dir, bool force, const std::vector<std::string>& inputs) {
  if (dir == "." || dir == "./") return;
  std::error_code ec, ec_dir, ec_cwd;
  fs::path cwd = fs::current_path(ec);
  if (ec) cwd = ".";
  if (fs::weakly_canonical(dir, ec_dir) == fs::weakly_canonical(cwd, ec_cwd) && !ec_dir && !ec_cwd) return;
  try {
    if (!fs::is_directory(dir)) {
      std::error_code made;
      make_output_folder(dir, made);
      if (made) throw base::Error(made.message() + ": " + dir);
    } else if (!fs::is_empty(dir)) {
      if (force) {
        // Emptying a folder that holds an input would destroy it before it is read. What it holds
        // goes once the renamed files are in place: a run that fails leaves it as it was.
        refuse_emptying_folder(dir, inputs);
        empty_output_folder(dir);
      } else {
        config::warn("outdir not empty: " + dir + ", you can use --force to overwrite");
      }
    }
  } catch (const fs::filesystem_error& e) {
    throw base::Error(e.code().message() + ": " + dir);
  }
}

// Writing an output over the input being read would destroy it.
void refuse_same_file(const std::string& input, const std::string& output) {
  struct stat a {
  }, b{};
  if (::stat(input.c_str(), &a) == 0 && ::stat(output.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    throw base::Error("output file would overwrite its input: " + output);
}

}  // namespace

std::uint64_t run_rename_files(const std::vector<std::string>& inputs, OutputWriter& out, const RenameOpts& o) {
  if (o.start_num < 1) throw base::Error("value of flag --start-num should be greater than 0");
  if (o.multiple_outfiles) {
    if (!o.out_dir || o.out_dir->empty()) throw base::Error("out dir (flag -O/--out-dir) should not be empty");
    for (const auto& p : inputs)
      if (p == "-") throw base::Error("stdin detected, should not use -m/--mutliple-outfiles");
    prepare_out_dir(*o.out_dir, o.force, inputs);
  }
  const std::uint64_t width = config::get().line_width;
  std::unordered_map<std::string, std::int64_t> seen;
  std::uint64_t written = 0;
  for (const auto& path : inputs) {
    auto in = open_reader(path);
    check_fastx_start(*in);
    FastxReader stream(*in);
    std::unique_ptr<OutputWriter> own;
    if (o.multiple_outfiles) {
      const std::string target = (fs::path(*o.out_dir) / fs::path(path).filename()).string();
      refuse_same_file(path, target);
      own = open_writer(target);
    }
    OutputWriter& dest = own ? *own : out;
    FastxRecord r;
    while (stream.next(r)) {
      const std::string id = config::id_of(r.name);
      const std::string key = o.by_name ? r.name : id;
      std::int64_t number = 0;
      auto [it, fresh] = seen.try_emplace(key, 1);
      if (!fresh)
        number = ++it->second + o.start_num - 2;
      else if (o.rename_1st)
        number = o.start_num - 1;
      if (!fresh || o.rename_1st) {
        const std::string desc = description_of(r.name);
        r.name = id + o.separator + std::to_string(number) + (desc.empty() ? "" : " " + desc);
      }
      if (stream.fastq())
        write_fastq_record(dest, r);
      else
        write_fasta_record(dest, r, width);
      ++written;
    }
    if (own) own->finish();
  }
  return written;
}

namespace {

class RenameCommand final : public Command {
 public:
  std::vector<Opt> options() override {
    // The number, the separator and the folder take a word beginning with a hyphen as their value
    // (-s - joins with a hyphen); the output does not.
    return hyphen_values_attached({
        value_opt('o', "out-file", "OUT_FILE", &out_file_),
        flag_opt('n', "by-name", &o_.by_name),
        value_opt('N', "start-num", "START_NUM", &o_.start_num),
        value_opt('s', "separator", "SEPARATOR", &o_.separator),
        flag_opt('1', "rename-1st-rec", &o_.rename_1st),
        flag_opt('m', "multiple-outfiles", &o_.multiple_outfiles),
        value_opt('O', "out-dir", "OUT_DIR", &out_dir_),
        flag_opt('f', "force", &o_.force),
    }, {"start-num", "separator", "out-dir"});
  }
  void run() override {
    // Without -m every record goes to the output: a folder named for the files would stay unmade
    // while the run succeeds.
    if (out_dir_) {
      if (!o_.multiple_outfiles) throw base::Error("flag -O (--out-dir) must be used with flag -m (--multiple-outfiles)");
      o_.out_dir = out_dir_;
    }
    auto out = open_writer(out_file_);
    run_rename_files(resolve_inputs(inputs), *out, o_);
    out->finish();
  }

 private:
  std::optional<std::string> out_file_;
  // The folder given with -O; without it, -m writes into the options' own default.
  std::optional<std::string> out_dir_;
  RenameOpts o_;
};

}  // namespace

std::unique_ptr<Command> make_rename_command() { return std::make_unique<RenameCommand>(); }

}  // namespace orvan::molbench
