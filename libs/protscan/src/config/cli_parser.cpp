// Matching an argument vector against a command definition, and the help and error texts.
#include "orvan/protscan/cli_parser.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "orvan/base/numfmt.hpp"

namespace orvan::protscan::cli {

namespace {

bool takes_values(ValueKind k) { return k != ValueKind::Flag; }
bool is_list(ValueKind k) { return k == ValueKind::TextList || k == ValueKind::TextListNonEmpty; }

// Shared by the error texts, the usage line and the help, so an option reads the same in each. A
// flag shows its bare name because it takes no value.
std::string display(const OptionDef& o) {
  std::string s = "--" + o.long_name;
  if (o.kind == ValueKind::Flag) return s;
  s += " <" + o.placeholder() + ">";
  if (is_list(o.kind)) s += "...";
  return s;
}

// Serves ParseResult::text, which has no command definition at hand, so the message carries no
// usage text, unlike the one from Matcher::fail.
[[noreturn]] void missing(const std::string& id) {
  throw ParseError(ErrorKind::MissingRequiredArgument, "the following required argument was not provided: " + id);
}

// Accepts the text only if all of it is one number in the range of T: 12x leaves a character over
// and 256 overflows std::uint8_t, so both give nothing. std::from_chars does not accept a leading
// plus, hence the skip, and it rejects a minus for unsigned types.
template <class T>
std::optional<T> parse_int(const std::string& text) {
  T v{};
  const char* b = text.data();
  const char* e = b + text.size();
  if (!text.empty() && text[0] == '+') ++b;
  const auto r = std::from_chars(b, e, v);
  if (r.ec != std::errc() || r.ptr != e || b == e) return std::nullopt;
  return v;
}

// std::from_chars ignores the locale, so the decimal mark is a dot everywhere. Leftover text, as
// in 0.5x, or a magnitude too large for a double, as in 1e999, gives nothing.
std::optional<double> parse_f64(const std::string& text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
  double v = 0;
  const char* b = text.data();
  if (*b == '+') ++b;
  const auto r = std::from_chars(b, text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

// Why a value does not fit its kind, or nothing when it fits.
std::optional<std::string> check_value(ValueKind kind, const std::string& text) {
  switch (kind) {
    case ValueKind::F64:
      if (!parse_f64(text)) return "invalid float literal";
      break;
    case ValueKind::I32:
      if (!parse_int<std::int32_t>(text)) return "value is not a 32-bit signed integer";
      break;
    case ValueKind::U32:
      if (!parse_int<std::uint32_t>(text)) return "value is not a 32-bit unsigned integer";
      break;
    case ValueKind::U64:
      if (!parse_int<std::uint64_t>(text)) return "value is not a 64-bit unsigned integer";
      break;
    case ValueKind::U8:
      if (!parse_int<std::uint8_t>(text)) return "value is not in 0..=255";
      break;
    // Text kinds take any string. Flags do not get here, because match deals with them before it
    // collects values.
    default:
      break;
  }
  return std::nullopt;
}

// Holds references, so the definition and the arguments must outlive it; parse uses it as a
// temporary within one expression.
struct Matcher {
  const CommandDef& root;
  const std::vector<std::string>& args;

  [[noreturn]] void fail(ErrorKind kind, const std::string& message, const std::string& path,
                         const CommandDef& cmd) const {
    throw ParseError(
        kind, "error: " + message + "\n\n" + cmd.render_usage(path) + "\n\nFor more information, try '--help'.\n");
  }

  // Works in two phases: tokens from pos on are collected into given, then each option of cmd is
  // settled from given, its default or the required check. For protscan lsearchp -d x, the call at
  // pos 1 meets lsearchp and calls itself at pos 2 with the longer path, so errors in the
  // subcommand surface before the parent's own checks.
  ParseResult match(const CommandDef& cmd, std::size_t pos, const std::string& path) const {
    ParseResult result;
    std::map<std::string, std::vector<std::string>> given;
    auto find_long = [&](const std::string& name) -> const OptionDef* {
      for (const auto& o : cmd.options)
        if (o.long_name == name) return &o;
      return nullptr;
    };
    auto find_short = [&](char c) -> const OptionDef* {
      for (const auto& o : cmd.options)
        if (o.short_name == c) return &o;
      return nullptr;
    };
    // A lone dash counts as a value, but -1 counts as an option, so a negative number has to be
    // attached, as in --gapopen=-1.
    auto looks_like_option = [](const std::string& t) { return t.size() > 1 && t[0] == '-'; };

    while (pos < args.size()) {
      const std::string& tok = args[pos++];
      // Tested before the lookup and the required check, so help works on an unfinished command
      // line. An option with the short name h could not be reached.
      if (tok == "--help" || tok == "-h") throw ParseError(ErrorKind::DisplayHelp, cmd.render_help(path));
      if ((tok == "--version" || tok == "-V") && !cmd.version.empty())
        throw ParseError(ErrorKind::DisplayVersion, root.name + " " + cmd.version + "\n");
      const OptionDef* opt = nullptr;
      std::optional<std::string> attached;
      if (tok.rfind("--", 0) == 0 && tok.size() > 2) {
        // For --db=x the sign is at index 4, so the name is the two characters from index 2 and
        // the value is x. With --db= the value is empty but still counts as supplied.
        const auto eq = tok.find('=');
        opt = find_long(tok.substr(2, eq == std::string::npos ? std::string::npos : eq - 2));
        if (eq != std::string::npos) attached = tok.substr(eq + 1);
      } else if (tok.size() >= 2 && tok[0] == '-' && tok[1] != '-') {
        // Short options cannot be bundled, as whatever follows the letter is its value: -p4 and
        // -p=4 both give 4.
        opt = find_short(tok[1]);
        if (tok.size() > 2) attached = tok.substr(tok[2] == '=' ? 3 : 2);
      } else if (!cmd.subcommands.empty()) {
        for (const auto& sub : cmd.subcommands) {
          if (sub.name == tok) {
            result.subcommand = tok;
            result.sub = std::make_shared<ParseResult>(match(sub, pos, path + " " + tok));
            // The nested call has consumed the remaining tokens.
            pos = args.size();
            break;
          }
        }
        if (!result.subcommand) fail(ErrorKind::InvalidSubcommand, "unrecognized subcommand '" + tok + "'", path, cmd);
        break;
      }
      if (opt == nullptr) fail(ErrorKind::UnknownArgument, "unexpected argument '" + tok + "' found", path, cmd);

      if (!takes_values(opt->kind)) {
        if (attached)
          fail(ErrorKind::UnknownArgument,
               "unexpected value '" + *attached + "' for '" + display(*opt) + "' found; no more were expected", path,
               cmd);
        // ParseResult::flag compares with this exact word.
        given[opt->id] = {"true"};
        continue;
      }
      // An attached value is the only one taken, even for a list. Otherwise a list runs up to the
      // next option, so -i a b -o c gives a and b.
      std::vector<std::string> values;
      if (attached) {
        values.push_back(*attached);
      } else if (is_list(opt->kind)) {
        while (pos < args.size() && !looks_like_option(args[pos])) values.push_back(args[pos++]);
      } else if (pos < args.size() && !looks_like_option(args[pos])) {
        values.push_back(args[pos++]);
      }
      if (values.empty() && opt->kind != ValueKind::TextList)
        fail(ErrorKind::InvalidValue, "a value is required for '" + display(*opt) + "' but none was supplied", path,
             cmd);
      for (const auto& v : values)
        if (const auto why = check_value(opt->kind, v))
          fail(ErrorKind::InvalidValue, "invalid value '" + v + "' for '" + display(*opt) + "': " + *why, path, cmd);
      // Indexing creates the entry even when values is empty, so a bare list option still counts
      // as given.
      auto& slot = given[opt->id];
      if (is_list(opt->kind))
        slot.insert(slot.end(), values.begin(), values.end());
      else
        slot = values;  // a repeated option keeps its last value
    }

    // Collected first and reported together, so the user sees all the gaps in one message.
    std::vector<std::string> missing_required;
    for (const auto& o : cmd.options) {
      if (given.count(o.id)) {
        result.values[o.id] = given[o.id];
        // Holds typed options only, whereas values also holds defaults.
        result.given.insert(o.id);
      } else if (o.kind == ValueKind::Flag) {
        result.values[o.id] = {o.default_text.value_or("false")};
      } else if (o.default_text) {
        // Defaults do not pass through check_value, so the text must itself parse as the option's
        // kind.
        result.values[o.id] = {*o.default_text};
      } else if (o.required) {
        missing_required.push_back("  " + display(o));
      }
    }
    if (!missing_required.empty()) {
      std::string list;
      for (const auto& m : missing_required) list += "\n" + m;
      fail(ErrorKind::MissingRequiredArgument, "the following required arguments were not provided:" + list, path, cmd);
    }
    if (!result.subcommand && cmd.subcommand_required) {
      if (cmd.help_on_empty && args.size() <= 1) throw ParseError(ErrorKind::DisplayHelp, cmd.render_help(path));
      fail(ErrorKind::MissingSubcommand, "'" + path + "' requires a subcommand but one was not provided", path, cmd);
    }
    return result;
  }
};

}  // namespace

// Built from the id, not the long name, so --node-id is shown with NODE_ID. The cast is needed
// because std::toupper is undefined for negative char values.
std::string OptionDef::placeholder() const {
  std::string s = id;
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

CommandDef& CommandDef::add(OptionDef option) {
  options.push_back(std::move(option));
  return *this;
}

std::string CommandDef::render_usage(const std::string& path) const {
  std::string s = "Usage: " + path;
  if (!options.empty()) s += " [OPTIONS]";
  for (const auto& o : options)
    if (o.required) s += " " + display(o);
  if (!subcommands.empty()) s += " <COMMAND>";
  return s;
}

std::string CommandDef::render_help(const std::string& path) const {
  std::string s;
  if (!about.empty()) s += about + "\n\n";
  s += render_usage(path) + "\n";
  if (!subcommands.empty()) {
    s += "\nCommands:\n";
    // Names are padded to ten columns: view gets six spaces, and a name of ten or more characters
    // gets one.
    for (const auto& sub : subcommands)
      s += "  " + sub.name + std::string(sub.name.size() < 10 ? 10 - sub.name.size() : 1, ' ') + sub.about + "\n";
  }
  s += "\nOptions:\n";
  for (const auto& o : options) {
    std::string line = "  ";
    line += o.short_name ? std::string("-") + o.short_name + ", " : "    ";
    line += display(o);
    std::string text = o.help;
    if (o.default_text && o.kind != ValueKind::Flag)
      text += (text.empty() ? "" : " ") + std::string("[default: ") + *o.default_text + "]";
    if (!text.empty()) line += "  " + text;
    s += line + "\n";
  }
  // These rows are written by hand, since match handles the tokens itself and they are not in
  // options.
  s += "  -h, --help  Print help\n";
  if (!version.empty()) s += "  -V, --version  Print version\n";
  return s;
}

ParseResult parse(const CommandDef& command, const std::vector<std::string>& args) {
  const std::string path = args.empty() ? command.name : command.name;
  if (args.size() <= 1 && command.help_on_empty) throw ParseError(ErrorKind::DisplayHelp, command.render_help(path));
  // Matching starts at 1 because args[0] is the program name.
  return Matcher{command, args}.match(command, 1, path);
}

std::string default_text(double value) { return base::format_shortest(value); }

// Takes the last value and throws when there is none, so it suits options that are required or
// have a default.
std::string ParseResult::text(const std::string& id) const {
  const auto it = values.find(id);
  if (it == values.end() || it->second.empty()) missing(id);
  return it->second.back();
}

std::optional<std::string> ParseResult::optional_text(const std::string& id) const {
  const auto it = values.find(id);
  if (it == values.end() || it->second.empty()) return std::nullopt;
  return it->second.back();
}

std::vector<std::string> ParseResult::list(const std::string& id) const {
  const auto it = values.find(id);
  return it == values.end() ? std::vector<std::string>{} : it->second;
}

bool ParseResult::flag(const std::string& id) const { return text(id) == "true"; }

// The dereference relies on the matcher having checked the text as F64; reading an option declared
// with another kind breaks that.
double ParseResult::f64(const std::string& id) const { return *parse_f64(text(id)); }

std::optional<double> ParseResult::optional_f64(const std::string& id) const {
  const auto t = optional_text(id);
  if (!t) return std::nullopt;
  return parse_f64(*t);
}

// These four carry the same precondition as f64: the declared kind must match the reader.
std::int32_t ParseResult::i32(const std::string& id) const { return *parse_int<std::int32_t>(text(id)); }
std::uint32_t ParseResult::u32(const std::string& id) const { return *parse_int<std::uint32_t>(text(id)); }
std::uint64_t ParseResult::u64(const std::string& id) const { return *parse_int<std::uint64_t>(text(id)); }
std::uint8_t ParseResult::u8(const std::string& id) const { return *parse_int<std::uint8_t>(text(id)); }

}  // namespace orvan::protscan::cli
