// The option records of the protscan command line: their option tables and how each is filled
// from a parse result.
#include <algorithm>

#include "orvan/base/thread_pool.hpp"
#include "orvan/protscan/config.hpp"

namespace orvan::protscan {

using cli::CommandDef;
using cli::OptionDef;
using cli::ParseResult;
using cli::ValueKind;

namespace {

// Ids use underscores and the command line uses dashes: max_target_seqs is typed as
// --max-target-seqs.
std::string long_of(const std::string& id) {
  std::string s = id;
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

// A short name of 0 means there is none, which is how render_help reads it. An option other than a
// flag that has neither a default nor the required mark may be absent from the parse result, so
// its field needs a reader that accepts absence.
OptionDef opt(std::string id, char short_name, ValueKind kind, std::optional<std::string> def = std::nullopt,
              std::string help = {}, bool required = false) {
  OptionDef o;
  // Must come before the next line, which moves id away.
  o.long_name = long_of(id);
  o.id = std::move(id);
  o.short_name = short_name;
  o.kind = kind;
  o.default_text = std::move(def);
  o.help = std::move(help);
  o.required = required;
  return o;
}

// Groups are kept beside the options; the matcher and the help text work from the options alone,
// so adding a name here does not declare anything.
void group(CommandDef& cmd, std::string name, std::vector<std::string> members = {}) {
  cmd.groups.push_back({std::move(name), std::move(members)});
}

// Replaces both texts, so the last call wins. An outer record therefore describes itself after
// declaring its parts, and leaving out long_about clears one that a part has set.
void describe(CommandDef& cmd, std::string about, std::string long_about = {}) {
  cmd.about = std::move(about);
  cmd.long_about = std::move(long_about);
}

// Declares the options of a record with nothing required.
template <class Record>
void declare_unrequired(CommandDef& cmd) {
  // Remembering the starting size limits the change to what Record appends; options already in cmd
  // keep their required mark.
  const std::size_t first = cmd.options.size();
  Record::declare_options(cmd);
  for (std::size_t i = first; i < cmd.options.size(); ++i) cmd.options[i].required = false;
}

// Field readers: read(pr, id, field) always reads; maybe(pr, id, field) only when id occurs.
void read(const ParseResult& pr, const char* id, std::string& f) { f = pr.text(id); }
// The field's C++ type picks the overload, and with it the parser, so it must agree with the
// declared kind. If an option for a std::uint8_t field were declared as U32, 300 would pass the
// matcher and then fail to parse in u8. Absence gives an empty optional here, whereas the plain
// text and number readers throw.
void read(const ParseResult& pr, const char* id, std::optional<std::string>& f) { f = pr.optional_text(id); }
// An absent list and one typed without values both give an empty vector, so the record cannot tell
// them apart.
void read(const ParseResult& pr, const char* id, std::vector<std::string>& f) { f = pr.list(id); }
void read(const ParseResult& pr, const char* id, bool& f) { f = pr.flag(id); }
void read(const ParseResult& pr, const char* id, double& f) { f = pr.f64(id); }
void read(const ParseResult& pr, const char* id, std::optional<double>& f) { f = pr.optional_f64(id); }
void read(const ParseResult& pr, const char* id, std::int32_t& f) { f = pr.i32(id); }
void read(const ParseResult& pr, const char* id, std::uint32_t& f) { f = pr.u32(id); }
void read(const ParseResult& pr, const char* id, std::uint64_t& f) { f = pr.u64(id); }
void read(const ParseResult& pr, const char* id, std::uint8_t& f) { f = pr.u8(id); }
// The update counterpart of read: when pr does not contain the id, the field keeps its current
// value and the throwing readers are not reached.
template <class T>
void maybe(const ParseResult& pr, const char* id, T& f) {
  if (pr.contains(id)) read(pr, id, f);
}

}  // namespace

// Each record lists its fields once; FIELDS(X) applies X to (identifier, member).
#define ORVAN_RECORD_IO(Name, FIELDS)                          \
  Name Name::from_parse_result(const ParseResult& pr) {        \
    Name r;                                                    \
    FIELDS(read);                                              \
    return r;                                                  \
  }                                                            \
  void Name::update_from_parse_result(const ParseResult& pr) { \
    Name& r = *this;                                           \
    FIELDS(maybe);                                             \
  }                                                            \
  void Name::declare_options_for_update(CommandDef& cmd) { declare_unrequired<Name>(cmd); }

// ---- GeneralOptions
void GeneralOptions::declare_options(CommandDef& cmd) {
  group(cmd, "GeneralOptions", {"threads", "verbose", "quiet", "tmpdir", "node_id", "total_nodes"});
  // Typing 1 and leaving the default of 1 are different cases: threads_given records which one
  // happened, and pool_threads treats them differently.
  cmd.add(opt("threads", 'p', ValueKind::U32, "1"));
  cmd.add(opt("verbose", 'v', ValueKind::Flag));
  cmd.add(opt("quiet", 0, ValueKind::Flag));
  cmd.add(opt("tmpdir", 0, ValueKind::Text, ""));
  // Counted from zero. The parser checks this number and total_nodes separately; how they relate
  // is checked in validate_align_args.
  cmd.add(opt("node_id", 0, ValueKind::U32, "0", "F19.2 — Nœud courant dans le cluster multi-nodes (0-indexé)"));
  cmd.add(opt("total_nodes", 0, ValueKind::U32, "1",
              "F19.2 — Nombre total de nœuds dans le cluster (>= 1, default = single-node)"));
  describe(cmd, "Options globales partagées (présentes dans presque toutes les commandes)");
}
// Expands wherever pr and r are in scope, so one list serves both read and maybe. The ids are
// matched as strings at run time: one that differs from the declaration still compiles, and a
// plain reader then reports it as a missing argument.
#define GENERAL_FIELDS(X)      \
  X(pr, "threads", r.threads); \
  X(pr, "verbose", r.verbose); \
  X(pr, "quiet", r.quiet);     \
  X(pr, "tmpdir", r.tmpdir);   \
  X(pr, "node_id", r.node_id); \
  X(pr, "total_nodes", r.total_nodes)
// Written out rather than by ORVAN_RECORD_IO: the record also notes whether the thread count
// was given or is the default.
GeneralOptions GeneralOptions::from_parse_result(const ParseResult& pr) {
  GeneralOptions r;
  GENERAL_FIELDS(read);
  // The values map cannot answer this, since it holds the default as well; given holds just what
  // was typed.
  r.threads_given = pr.given.count("threads") > 0;
  return r;
}
void GeneralOptions::update_from_parse_result(const ParseResult& pr) {
  // The alias lets the field list, which is written in terms of r, act on this object.
  GeneralOptions& r = *this;
  GENERAL_FIELDS(maybe);
  // A count the update carries replaces the record's as if given.
  if (pr.contains("threads")) r.threads_given = true;
}
void GeneralOptions::declare_options_for_update(CommandDef& cmd) { declare_unrequired<GeneralOptions>(cmd); }

// There are three cases. A count that was not given goes in as the second argument, with 0 as the
// first. A given 0 returns the number of allowed cores directly. A given 8 goes in as the first
// argument, with 1 as the second.
int GeneralOptions::pool_threads() const {
  // The cap of 1,048,576 is applied before the cast, because a 32-bit unsigned count such as
  // 4,000,000,000 does not fit in an int. The command-line default passes 1 here; a larger count
  // can come from code that sets threads without threads_given.
  if (!threads_given) return base::usable_threads(0, static_cast<int>(std::min<std::uint32_t>(threads, 1u << 20)));
  if (threads == 0) return base::allowed_cores();
  return base::usable_threads(threads, 1);
}

// ---- ScoringOptions
void ScoringOptions::declare_options(CommandDef& cmd) {
  // This list of ids is separate from the declarations below and from the field list, so a new
  // option has to be added in all three places.
  group(cmd, "ScoringOptions", {"matrix", "gapopen", "gapextend", "comp_based_stats"});
  cmd.add(opt("matrix", 0, ValueKind::Text, "blosum62"));
  // A default does not go through the tokenizer, so a leading minus is no problem here, while a
  // typed negative value must be attached with an equals sign.
  cmd.add(opt("gapopen", 0, ValueKind::I32, "-1"));
  cmd.add(opt("gapextend", 0, ValueKind::I32, "-1"));
  // The kind admits any 32-bit unsigned number, so 9 parses; validate_align_args enforces the
  // upper limit of 5.
  cmd.add(opt("comp_based_stats", 0, ValueKind::U32, "1", "Composition-based stats mode (0-5, défaut 1 HAUSER)"));
  describe(cmd, "Options de scoring (alignement)");
}
// A field that is declared above but left out of this list would be parsed and then silently
// dropped, for reading and updating alike.
#define SCORING_FIELDS(X)          \
  X(pr, "matrix", r.matrix);       \
  X(pr, "gapopen", r.gapopen);     \
  X(pr, "gapextend", r.gapextend); \
  X(pr, "comp_based_stats", r.comp_based_stats)
// Expands to from_parse_result, update_from_parse_result and declare_options_for_update, which
// keeps the three in step with the single field list.
ORVAN_RECORD_IO(ScoringOptions, SCORING_FIELDS)

// ---- MaskingOptions
void MaskingOptions::declare_options(CommandDef& cmd) {
  group(cmd, "MaskingOptions", {"masking", "soft_masking", "tantan_min_mask_prob"});
  // Both masking choices are plain text, so the parser lets any word through; the names in the
  // help are not enforced at this point.
  cmd.add(opt("masking", 0, ValueKind::Text, "tantan", "Masking algorithm (none, seg, tantan=default)"));
  cmd.add(opt("soft_masking", 0, ValueKind::Text, "none", "Soft masking (none=default, seg, tantan)"));
  // Options store defaults as text, so a numeric default is formatted here and parsed back by f64
  // when the record is filled.
  cmd.add(opt("tantan_min_mask_prob", 0, ValueKind::F64, cli::default_text(0.9)));
  describe(cmd, "Options de masking");
}
#define MASKING_FIELDS(X)                \
  X(pr, "masking", r.masking);           \
  X(pr, "soft_masking", r.soft_masking); \
  X(pr, "tantan_min_mask_prob", r.tantan_min_mask_prob)
ORVAN_RECORD_IO(MaskingOptions, MASKING_FIELDS)

// ---- FilterOptions
void FilterOptions::declare_options(CommandDef& cmd) {
  group(cmd, "FilterOptions",
        {"evalue", "max_target_seqs", "max_hsps", "min_score", "id", "query_cover", "subject_cover"});
  // A negative number is a valid F64 and passes the parser; validate_align_args turns it down.
  cmd.add(opt("evalue", 'e', ValueKind::F64, cli::default_text(0.001),
              "Maximum E-value to report alignments (default 0.001)"));
  // Declared as U64, so the field must be a std::uint64_t for the matching reader to be chosen.
  // Counts beyond 32 bits are accepted.
  cmd.add(
      opt("max_target_seqs", 'k', ValueKind::U64, "25", "Maximum number of target sequences to report (default 25)"));
  cmd.add(opt("max_hsps", 0, ValueKind::U32, "1", "Maximum number of HSPs per target (default 1)"));
  // This option and the next three have no default and are not required, so one that is not typed
  // has no entry in the parse result. Their fields must be optional, because the plain double
  // reader would throw a missing argument error on an ordinary command line.
  cmd.add(opt("min_score", 0, ValueKind::F64, std::nullopt, "Minimum bit score"));
  cmd.add(opt("id", 0, ValueKind::F64, std::nullopt, "Minimum identity %"));
  cmd.add(opt("query_cover", 0, ValueKind::F64, std::nullopt, "Minimum query cover %"));
  cmd.add(opt("subject_cover", 0, ValueKind::F64, std::nullopt, "Minimum subject cover %"));
  describe(cmd, "Options de filtrage des hits");
}
#define FILTER_FIELDS(X)                       \
  X(pr, "evalue", r.evalue);                   \
  X(pr, "max_target_seqs", r.max_target_seqs); \
  X(pr, "max_hsps", r.max_hsps);               \
  X(pr, "min_score", r.min_score);             \
  X(pr, "id", r.id);                           \
  X(pr, "query_cover", r.query_cover);         \
  X(pr, "subject_cover", r.subject_cover)
ORVAN_RECORD_IO(FilterOptions, FILTER_FIELDS)

// ---- OutputOptions
void OutputOptions::declare_options(CommandDef& cmd) {
  group(cmd, "OutputOptions", {"out", "outfmt", "compress"});
  // There is no default, so the parse result has no entry when the option is not typed.
  cmd.add(opt("out", 'o', ValueKind::Text));
  // Kept as text although the listed formats are numbers, so the parser accepts any string here,
  // including one that is not a number.
  cmd.add(opt("outfmt", 'f', ValueKind::Text, "6", "Output format (0/5/6/100/101/102/103/104)"));
  cmd.add(opt("compress", 0, ValueKind::Text, "", "Compression (0=none, 1=gzip, zstd)"));
  describe(cmd, "Options de sortie");
}
#define OUTPUT_FIELDS(X)     \
  X(pr, "out", r.out);       \
  X(pr, "outfmt", r.outfmt); \
  X(pr, "compress", r.compress)
ORVAN_RECORD_IO(OutputOptions, OUTPUT_FIELDS)

// ---- CompatOptions
void CompatOptions::declare_options(CommandDef& cmd) {
  // All eight are flags. The matcher stores false for a flag that is not typed and has no default,
  // so the plain bool reader finds a value for each of them.
  group(cmd, "CompatOptions",
        {"xml_blord_format", "salltitles", "sallseqid", "mid_sensitive", "sensitive", "more_sensitive",
         "very_sensitive", "ultra_sensitive"});
  cmd.add(opt("xml_blord_format", 0, ValueKind::Flag, std::nullopt,
              "XML : `Hit_id` = `gnl|LS_ORD_ID|<oid>`, `Hit_def` = titre complet"));
  cmd.add(opt("salltitles", 0, ValueKind::Flag, std::nullopt, "Titres complets des cibles (toujours le cas ici)"));
  cmd.add(opt("sallseqid", 0, ValueKind::Flag, std::nullopt,
              "Identifiants de toutes les cibles redondantes (sans effet ici)"));
  cmd.add(opt("mid_sensitive", 0, ValueKind::Flag, std::nullopt,
              "Modes de sensibilité acceptés pour la compatibilité, sans effet ici"));
  cmd.add(opt("sensitive", 0, ValueKind::Flag));
  cmd.add(opt("more_sensitive", 0, ValueKind::Flag));
  cmd.add(opt("very_sensitive", 0, ValueKind::Flag));
  cmd.add(opt("ultra_sensitive", 0, ValueKind::Flag));
  // Kept in a variable because the same sentence also opens the longer text.
  const std::string about = "Options de compatibilité de la ligne de commande";
  describe(cmd, about,
           about +
               "\n\nL'identificateur de gènes de résistance lance l'aligneur avec --xml-blord-format, "
               "--salltitles, --quiet et --more-sensitive : les deux premières options concernent la sortie "
               "XML ; les modes de sensibilité sont acceptés pour que la ligne de commande passe, sans rien "
               "changer, la recherche de graines n'ayant qu'un jeu de seize formes.");
}
#define COMPAT_FIELDS(X)                         \
  X(pr, "xml_blord_format", r.xml_blord_format); \
  X(pr, "salltitles", r.salltitles);             \
  X(pr, "sallseqid", r.sallseqid);               \
  X(pr, "mid_sensitive", r.mid_sensitive);       \
  X(pr, "sensitive", r.sensitive);               \
  X(pr, "more_sensitive", r.more_sensitive);     \
  X(pr, "very_sensitive", r.very_sensitive);     \
  X(pr, "ultra_sensitive", r.ultra_sensitive)
ORVAN_RECORD_IO(CompatOptions, COMPAT_FIELDS)

// ---- AlignArgs
void AlignArgs::declare_options(CommandDef& cmd) {
  // The parts append to one flat option list, so ids, long names and short letters must be unique
  // across all of them: lookup stops at the first match, and values are keyed by id. With a
  // repeated letter, the option declared later could be reached by its long name only.
  group(cmd, "AlignArgs");
  GeneralOptions::declare_options(cmd);
  // Required means that the option was typed, not that it has content: --db= passes the matcher
  // with an empty text, which validate_align_args then rejects.
  cmd.add(opt("db", 'd', ValueKind::Text, std::nullopt, {}, true));
  cmd.add(opt("query", 'q', ValueKind::Text));
  ScoringOptions::declare_options(cmd);
  MaskingOptions::declare_options(cmd);
  FilterOptions::declare_options(cmd);
  OutputOptions::declare_options(cmd);
  CompatOptions::declare_options(cmd);
  cmd.add(opt("xdrop", 0, ValueKind::F64, cli::default_text(12.3)));
  // Short names are compared with case, so a lower-case x would be a different option.
  cmd.add(opt("gapped_xdrop", 'X', ValueKind::F64, cli::default_text(20.0)));
  cmd.add(opt("block_size", 'b', ValueKind::F64, cli::default_text(2.0),
              "Block size in billions of letters (default 2.0)"));
  cmd.add(opt("index_chunks", 'c', ValueKind::U32, "4", "Index chunks (default 4)"));
  cmd.add(opt("protscan_exact", 0, ValueKind::Flag, std::nullopt,
              "Mode exact : extension ancrée avec x-drop strict pendant la programmation dynamique au lieu du "
              "Smith-Waterman optimal par défaut, au prix possible d'une légère perte de qualité d'alignement"));
  // The parser accepts this flag together with --protscan-exact; validate_align_args refuses the
  // pair.
  cmd.add(opt("fast", 0, ValueKind::Flag, std::nullopt,
              "Mode --fast (F9 v0.2) : extension accélérée avec bande étroite et xdrop agressif. Speedup ~2× au "
              "prix de ~5-10 % de sensibilité. Mutuellement exclusif avec --protscan-exact"));
  // Comes last to overwrite the descriptions left by the embedded parts.
  describe(cmd, "Arguments pour `lsearchp` / `lsearchx`");
}
// Each part picks its own ids out of the same flat pr, so the order of the calls does not matter.
// The fields are written out here and again in the update function, so a new option needs a line
// in both as well as its declaration.
AlignArgs AlignArgs::from_parse_result(const ParseResult& pr) {
  AlignArgs r;
  r.general = GeneralOptions::from_parse_result(pr);
  read(pr, "db", r.db);
  read(pr, "query", r.query);
  r.scoring = ScoringOptions::from_parse_result(pr);
  r.masking = MaskingOptions::from_parse_result(pr);
  r.filter = FilterOptions::from_parse_result(pr);
  r.output = OutputOptions::from_parse_result(pr);
  r.compat = CompatOptions::from_parse_result(pr);
  read(pr, "xdrop", r.xdrop);
  read(pr, "gapped_xdrop", r.gapped_xdrop);
  read(pr, "block_size", r.block_size);
  read(pr, "index_chunks", r.index_chunks);
  read(pr, "protscan_exact", r.protscan_exact);
  read(pr, "fast", r.fast);
  return r;
}
// Each part applies its own update rule; for the general options that includes marking the thread
// count as given.
void AlignArgs::update_from_parse_result(const ParseResult& pr) {
  general.update_from_parse_result(pr);
  maybe(pr, "db", db);
  maybe(pr, "query", query);
  scoring.update_from_parse_result(pr);
  masking.update_from_parse_result(pr);
  filter.update_from_parse_result(pr);
  output.update_from_parse_result(pr);
  compat.update_from_parse_result(pr);
  maybe(pr, "xdrop", xdrop);
  maybe(pr, "gapped_xdrop", gapped_xdrop);
  maybe(pr, "block_size", block_size);
  maybe(pr, "index_chunks", index_chunks);
  maybe(pr, "protscan_exact", protscan_exact);
  maybe(pr, "fast", fast);
}
// Lifts the required mark from db, so an update may leave the database out.
void AlignArgs::declare_options_for_update(CommandDef& cmd) { declare_unrequired<AlignArgs>(cmd); }

// ---- The records that embed only the general options.
#define ORVAN_GENERAL_RECORD_IO(Name, FIELDS)                  \
  Name Name::from_parse_result(const ParseResult& pr) {        \
    Name r;                                                    \
    r.general = GeneralOptions::from_parse_result(pr);         \
    FIELDS(read);                                              \
    return r;                                                  \
  }                                                            \
  void Name::update_from_parse_result(const ParseResult& pr) { \
    Name& r = *this;                                           \
    general.update_from_parse_result(pr);                      \
    FIELDS(maybe);                                             \
  }                                                            \
  void Name::declare_options_for_update(CommandDef& cmd) { declare_unrequired<Name>(cmd); }

void MakedbArgs::declare_options(CommandDef& cmd) {
  group(cmd, "MakedbArgs");
  // The general options are declared first and so head the help listing of the command.
  GeneralOptions::declare_options(cmd);
  cmd.add(opt("in", 0, ValueKind::Text));
  // Required, while --in is not: a command line without --in gets past the matcher and leaves that
  // id without a value.
  cmd.add(opt("db", 'd', ValueKind::Text, std::nullopt, {}, true));
  describe(cmd, "Options pour `makedb`");
}
// Lists the record's own fields only; the general ones are handled inside ORVAN_GENERAL_RECORD_IO,
// and repeating them here would read them twice.
#define MAKEDB_FIELDS(X) \
  X(pr, "in", r.in);     \
  X(pr, "db", r.db)
// Unlike ORVAN_RECORD_IO, this macro fills or updates the general part first. Reading it through
// GeneralOptions::from_parse_result, rather than field by field, is what sets threads_given.
ORVAN_GENERAL_RECORD_IO(MakedbArgs, MAKEDB_FIELDS)

void ViewArgs::declare_options(CommandDef& cmd) {
  group(cmd, "ViewArgs");
  GeneralOptions::declare_options(cmd);
  // The only required option of this command; the matcher reports its absence before a record is
  // built.
  cmd.add(opt("psa", 'a', ValueKind::Text, std::nullopt, {}, true));
  cmd.add(opt("out", 'o', ValueKind::Text));
  describe(cmd, "Arguments pour `view`");
}
#define VIEW_FIELDS(X) \
  X(pr, "psa", r.psa); \
  X(pr, "out", r.out)
ORVAN_GENERAL_RECORD_IO(ViewArgs, VIEW_FIELDS)

void DbinfoArgs::declare_options(CommandDef& cmd) {
  group(cmd, "DbinfoArgs");
  GeneralOptions::declare_options(cmd);
  // The same id, long name and short letter as in the other database commands. Each subcommand has
  // its own option list, so they do not collide.
  cmd.add(opt("db", 'd', ValueKind::Text, std::nullopt, {}, true));
  describe(cmd, "Arguments pour `dbinfo`");
}
#define DBINFO_FIELDS(X) X(pr, "db", r.db)
ORVAN_GENERAL_RECORD_IO(DbinfoArgs, DBINFO_FIELDS)

void GetseqArgs::declare_options(CommandDef& cmd) {
  group(cmd, "GetseqArgs");
  GeneralOptions::declare_options(cmd);
  // Required here, unlike the option of the same id in makedb.
  cmd.add(opt("in", 0, ValueKind::Text, std::nullopt, "Input FASTA file", true));
  cmd.add(opt("out", 'o', ValueKind::Text, std::nullopt, "Output FASTA file (default stdout)"));
  // This list kind may be typed with no values, which leaves it empty, just as when it is not
  // typed at all. With --id a b -o out.fa the list is a and b, since it ends at the next option.
  OptionDef ids = opt("ids", 0, ValueKind::TextList, std::nullopt,
                      "Sequence IDs to extract (prefix match). If empty, all sequences are kept");
  // Replaces the long name that opt derived, so the user types --id. The id stays ids, and that is
  // the key GETSEQ_FIELDS reads and the source of the placeholder IDS in the help.
  ids.long_name = "id";
  cmd.add(std::move(ids));
  describe(cmd, "Options pour `getseq`");
}
#define GETSEQ_FIELDS(X) \
  X(pr, "in", r.in);     \
  X(pr, "out", r.out);   \
  X(pr, "ids", r.ids)
ORVAN_GENERAL_RECORD_IO(GetseqArgs, GETSEQ_FIELDS)

void ClusterArgs::declare_options(CommandDef& cmd) {
  group(cmd, "ClusterArgs");
  GeneralOptions::declare_options(cmd);
  cmd.add(opt("db", 'd', ValueKind::Text, std::nullopt, "Input FASTA file (sequences to cluster)", true));
  cmd.add(opt("out", 'o', ValueKind::Text, std::nullopt, "Output TSV file (centroid_id<TAB>member_id par ligne)"));
  // The scales differ: this is a fraction, while member_cover below is a percentage, so one half
  // is 0.5 here and 50 there. The parser does not check either range.
  cmd.add(
      opt("approx_id", 0, ValueKind::F64, cli::default_text(0.5), "Minimum identity (0.0..1.0) ; default 0.5 (50 %)"));
  cmd.add(
      opt("member_cover", 0, ValueKind::F64, cli::default_text(80), "Minimum member coverage (0..100 %) ; default 80"));
  cmd.add(opt("mutual_cover", 0, ValueKind::Flag, std::nullopt, "Mutual coverage (impose aussi seuil côté centroid)"));
  // Any word parses; the two names in the help are not checked at this stage.
  cmd.add(opt("algo", 0, ValueKind::Text, "cascaded",
              "Algorithm : `linclust` (single round, fast) ou `cascaded` (multi-round refinement)"));
  // The U8 kind makes the matcher reject 300 with its own message before a record is filled. The
  // field has to be a std::uint8_t so that the matching reader is used.
  cmd.add(opt("kmer_size", 0, ValueKind::U8, "14", "k-mer size for minimizer (default 14)"));
  describe(cmd, "Arguments pour `cluster` (F7.4)",
           "Arguments pour `cluster` (F7.4).\n\nPour l'instant prend un FASTA en input directement (le pipeline DB "
           "intégré arrive en F7.5 avec wrapper séquences).");
}
#define CLUSTER_FIELDS(X)                \
  X(pr, "db", r.db);                     \
  X(pr, "out", r.out);                   \
  X(pr, "approx_id", r.approx_id);       \
  X(pr, "member_cover", r.member_cover); \
  X(pr, "mutual_cover", r.mutual_cover); \
  X(pr, "algo", r.algo);                 \
  X(pr, "kmer_size", r.kmer_size)
ORVAN_GENERAL_RECORD_IO(ClusterArgs, CLUSTER_FIELDS)

void LsearchnArgs::declare_options(CommandDef& cmd) {
  group(cmd, "LsearchnArgs");
  GeneralOptions::declare_options(cmd);
  cmd.add(opt("db", 'd', ValueKind::Text, std::nullopt, "FASTA DNA database file (subject sequences)", true));
  cmd.add(opt("query", 'q', ValueKind::Text, std::nullopt, "FASTA DNA query file"));
  cmd.add(opt("out", 'o', ValueKind::Text, std::nullopt, "Output file (default stdout)"));
  cmd.add(opt("reward", 0, ValueKind::I32, "2", "Match score (default 2 NCBI lsearchn)"));
  // To type a negative penalty the value must be attached, as in --penalty=-4; as a separate
  // token, -4 would be taken for an option.
  cmd.add(opt("penalty", 0, ValueKind::I32, "-3", "Mismatch penalty (default -3 NCBI lsearchn)"));
  // Shares its id with the gap option of ScoringOptions but has its own default. The two cannot
  // clash, because this record does not embed ScoringOptions.
  cmd.add(opt("gapopen", 0, ValueKind::I32, "5", "Gap open penalty (default 5)"));
  cmd.add(opt("gapextend", 0, ValueKind::I32, "2", "Gap extend penalty (default 2)"));
  cmd.add(opt("evalue", 'e', ValueKind::F64, cli::default_text(0.001), "E-value threshold (default 0.001)"));
  cmd.add(opt("max_target_seqs", 'k', ValueKind::U64, "25",
              "Maximum number of target sequences to report per query (default 25)"));
  // A percentage, unlike the fraction that approx_id takes in cluster.
  cmd.add(opt("min_id", 0, ValueKind::F64, cli::default_text(50), "Minimum identity percent (default 50)"));
  // A text option rather than a flag, so it needs a value, as in --dust no. Words other than the
  // two in the help also get past the parser.
  cmd.add(opt("dust", 0, ValueKind::Text, "yes",
              "DUST masking : \"yes\" applique le mask de runs/window, \"no\" désactive (default yes)"));
  // The matcher falls back to a flag's default text, so this field reads true when the option is
  // not typed.
  cmd.add(opt("both_strands", 0, ValueKind::Flag, "true",
              "Search both strands : forward + reverse complement (default true)"));
  const std::string about = "Arguments pour `lsearchn` (F17.3 v0.4) — DNA-vs-DNA alignment";
  describe(cmd, about,
           about +
               ".\n\nFormat DB pour cette version : FASTA DNA. Format binaire `.nin` (LsearchDB v5 nucleotide) sera "
               "ajouté en v0.4.1.");
}
// The gap and E-value ids appear in other records' lists too; what they refer to depends on the
// subcommand whose result is passed as pr.
#define LSEARCHN_FIELDS(X)                     \
  X(pr, "db", r.db);                           \
  X(pr, "query", r.query);                     \
  X(pr, "out", r.out);                         \
  X(pr, "reward", r.reward);                   \
  X(pr, "penalty", r.penalty);                 \
  X(pr, "gapopen", r.gapopen);                 \
  X(pr, "gapextend", r.gapextend);             \
  X(pr, "evalue", r.evalue);                   \
  X(pr, "max_target_seqs", r.max_target_seqs); \
  X(pr, "min_id", r.min_id);                   \
  X(pr, "dust", r.dust);                       \
  X(pr, "both_strands", r.both_strands)
ORVAN_GENERAL_RECORD_IO(LsearchnArgs, LSEARCHN_FIELDS)

void MergeArgs::declare_options(CommandDef& cmd) {
  group(cmd, "MergeArgs");
  GeneralOptions::declare_options(cmd);
  // The non-empty list kind makes a bare -i an error, unlike --id in getseq. Repeats add up in the
  // order typed: -i a b -i c gives a, b and c.
  cmd.add(opt("inputs", 'i', ValueKind::TextListNonEmpty, std::nullopt,
              "Liste des fichiers TSV partiels à combiner (1 ou plus)"));
  cmd.add(opt("out", 'o', ValueKind::Text, std::nullopt, "Fichier output combiné (default stdout)"));
  // Left without a default text, so the matcher supplies false when the flag is not typed; the
  // same holds for dedup.
  cmd.add(opt("sort_by_query", 0, ValueKind::Flag, std::nullopt,
              "Trie par (qseqid asc, evalue asc, sseqid asc). Default false (concaténation simple)"));
  cmd.add(opt("dedup", 0, ValueKind::Flag, std::nullopt, "Déduplique les lignes identiques. Default false"));
  const std::string about = "Arguments pour `merge` (F19.3 v0.4) — combine outputs partiels multi-node";
  describe(cmd, about,
           about +
               ".\n\nUsage typique cluster : sbatch --array=0-9 -- protscan lsearchp ... --node-id "
               "$SLURM_ARRAY_TASK_ID \\ --total-nodes 10 -o out.tsv.node-${SLURM_ARRAY_TASK_ID}-of-10 protscan "
               "merge --inputs out.tsv.node-*-of-10 -o combined.tsv [--sort-by-query]");
}
// The inputs field must be a vector of strings: the plain text reader would keep just the last
// file of the list.
#define MERGE_FIELDS(X)                    \
  X(pr, "inputs", r.inputs);               \
  X(pr, "out", r.out);                     \
  X(pr, "sort_by_query", r.sort_by_query); \
  X(pr, "dedup", r.dedup)
ORVAN_GENERAL_RECORD_IO(MergeArgs, MERGE_FIELDS)

std::optional<std::string> validate_align_args(const AlignArgs& a) {
  // These checks cover ranges and combinations that single options cannot express. They run in
  // order and the first failure is returned as the message; an empty result means that all of them
  // passed.
  if (a.db.empty()) return "Missing parameter: database file (--db/-d)";
  // The option is parsed as unsigned, so the upper bound is enough: 5 passes and 6 is refused.
  if (a.scoring.comp_based_stats > 5) return "Invalid value for --comp-based-stats. Permitted values: 0-5";
  if (a.filter.evalue < 0) return "--evalue must be non-negative";
  if (a.fast && a.protscan_exact)
    return "--fast and --protscan-exact are mutually exclusive (choose one extension mode)";
  // Comes before the node check, which a total of 0 would fail for any node_id, with a message
  // that points at the wrong option.
  if (a.general.total_nodes == 0) return "--total-nodes must be >= 1";
  // Nodes count from zero, so a total of 10 allows 0 to 9. Node 10 of 10 is refused, and the
  // message quotes both numbers.
  if (a.general.node_id >= a.general.total_nodes)
    return "--node-id (" + std::to_string(a.general.node_id) + ") must be < --total-nodes (" +
           std::to_string(a.general.total_nodes) + ")";
  return std::nullopt;
}

}  // namespace orvan::protscan
