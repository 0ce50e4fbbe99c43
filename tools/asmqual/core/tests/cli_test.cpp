/*
 * Checks the command-line parser by its results: the fields it fills, the errors it words and the
 * text it prints for help and version. Each test passes words through the parse helper and looks
 * at the kind of outcome first, since that decides whether the fields or the text matter. Range
 * checks on values such as the identity belong to the later validation step, so one test runs that
 * step too and another shows an out-of-range value getting through the parser.
 */
#include "orvan/asmqual/cli.hpp"

#include <gtest/gtest.h>

#include "orvan/asmqual/config.hpp"

namespace orvan::asmqual {

namespace {

CliParse parse(std::vector<std::string> words) {
  // The parser expects the program path as its first word, as in argv, so the tests list only what
  // follows it.
  words.insert(words.begin(), "/usr/bin/asmqual");
  return parse_command_line(words);
}

}  // namespace

// Pins the value of each option when nothing is given. An empty line is a successful parse, not a
// request for help.
TEST(CommandLine, EmptyLineGivesTheDefaults) {
  auto p = parse({});
  ASSERT_EQ(p.kind, CliParse::Kind::parsed);
  const AsmqualCli& c = p.cli;
  EXPECT_TRUE(c.contigs.empty());
  // One assertion covers all the optional fields: if any of them holds a value, the whole
  // expression is true and the check fails.
  EXPECT_FALSE(c.output_dir || c.reference || c.labels || c.pe1 || c.pe2 || c.single || c.max_ref_number);
  // Zero means that no count was chosen; the configuration works out the real number later.
  EXPECT_EQ(c.threads, 0u);
  EXPECT_EQ(c.min_contig, 500u);
  EXPECT_EQ(c.min_alignment, 65u);
  EXPECT_EQ(c.min_identity, 95.0);
  EXPECT_EQ(c.ambiguity_usage, AmbiguityUsage::one);
  EXPECT_EQ(c.x_for_nx, 90u);
  EXPECT_EQ(c.plots_format, PlotFormat::pdf);
  EXPECT_FALSE(c.large || c.no_check || c.gene_finding || c.no_plots || c.no_html || c.no_contigview || c.no_gc ||
               c.no_snps || c.no_portable_html || c.circos || c.glimmer || c.upper_bound_assembly);
  // The validation then refuses the empty contig list.
  auto v = validate_and_build_config(c);
  ASSERT_TRUE(std::holds_alternative<ValidationError>(v));
  EXPECT_EQ(std::get<ValidationError>(v).kind, ValidationError::Kind::NoAssemblies);
}

// Mixes short and long forms, "--name=value" and separate values, flags and free words in one
// line, so that an option taking too many or too few words would shift the rest and show up in
// another field.
TEST(CommandLine, ValuesReachTheirFields) {
  auto p = parse({"-g",
                  "a.gff",
                  "--features=b.bed",
                  "c1.fa",
                  "-R",
                  "ref.fa",
                  "-o",
                  "out",
                  "-t",
                  "8",
                  "-l",
                  "x,y",
                  "-m",
                  "1000",
                  "-i",
                  "100",
                  "--min-identity",
                  "97.5",
                  "-a",
                  "all",
                  "--x-for-Nx",
                  "0",
                  "--large",
                  "-f",
                  "--plots-format",
                  "svgz",
                  "--no-html",
                  "--max-ref-number",
                  "4294967295",
                  "--pe1",
                  "r1.fq",
                  "--circos",
                  "c2.fa.gz"});
  // On failure the parser's own message is printed, which names the word it refused.
  ASSERT_EQ(p.kind, CliParse::Kind::parsed) << p.text;
  const AsmqualCli& c = p.cli;
  // Free words are collected in order even when options stand between them: c1.fa comes third and
  // c2.fa.gz last.
  EXPECT_EQ(c.contigs, (std::vector<std::string>{"c1.fa", "c2.fa.gz"}));
  // Both spellings of the option append to the same list, in the order of the command line.
  EXPECT_EQ(c.features, (std::vector<std::string>{"a.gff", "b.bed"}));
  EXPECT_EQ(*c.reference, "ref.fa");
  EXPECT_EQ(*c.output_dir, "out");
  EXPECT_EQ(c.threads, 8u);
  EXPECT_EQ(*c.labels, "x,y");
  EXPECT_EQ(c.min_contig, 1000u);
  EXPECT_EQ(c.min_alignment, 100u);
  EXPECT_EQ(c.min_identity, 97.5);
  EXPECT_EQ(c.ambiguity_usage, AmbiguityUsage::all);
  // An explicit 0 must be kept and not be taken for "not given", which would bring back the
  // default of 90.
  EXPECT_EQ(c.x_for_nx, 0u);
  EXPECT_TRUE(c.large && c.gene_finding && c.no_html && c.circos);
  EXPECT_EQ(c.plots_format, PlotFormat::svgz);
  // This is the largest unsigned 32-bit value. The refusal cases try 4294967296 on another 32-bit
  // option, one past it.
  EXPECT_EQ(*c.max_ref_number, 4294967295u);
  EXPECT_EQ(*c.pe1, "r1.fq");
  // One -g takes one word; the next free word is a contig file.
  auto q = parse({"-g", "a.gff", "b.gff"});
  EXPECT_EQ(q.cli.features, (std::vector<std::string>{"a.gff"}));
  EXPECT_EQ(q.cli.contigs, (std::vector<std::string>{"b.gff"}));
  // -R and -r give the same record.
  EXPECT_EQ(*parse({"-r", "x.fa"}).cli.reference, *parse({"-R", "x.fa"}).cli.reference);
  // Identity 150 parses; the validation refuses it.
  EXPECT_EQ(parse({"--min-identity", "150"}).cli.min_identity, 150.0);
}

// Fixes the exact first line of each error, because users and scripts see it. A change in wording
// has to be made here as well.
TEST(CommandLine, Refusals) {
  struct Case {
    std::vector<std::string> words;
    const char* first_line;
  };
  // The rows cover option names and listed values with the wrong case, numbers that are malformed
  // or out of range, missing values, repeated options and flags given a value. A repeat is found
  // across spellings: "--reference" followed by "-r" counts as the same option twice and is
  // reported under the long name.
  const Case cases[] = {
      {{"--x-for-nx", "5"}, "error: unexpected argument '--x-for-nx' found"},
      {{"--x-for-Nx", "4294967296"},
       "error: invalid value '4294967296' for '--x-for-Nx <X_FOR_NX>': 4294967296 is not in 0..=4294967295"},
      {{"--plots-format", "PDF"}, "error: invalid value 'PDF' for '--plots-format <PLOTS_FORMAT>'"},
      {{"--ambiguity-usage", "One"}, "error: invalid value 'One' for '--ambiguity-usage <AMBIGUITY_USAGE>'"},
      {{"--min-identity", "abc"},
       "error: invalid value 'abc' for '--min-identity <MIN_IDENTITY>': invalid float literal"},
      {{"--min-identity", "0x10"},
       "error: invalid value '0x10' for '--min-identity <MIN_IDENTITY>': invalid float literal"},
      {{"-t", "-1"}, "error: invalid value '-1' for '--threads <THREADS>': invalid digit found in string"},
      {{"-o"}, "error: a value is required for '--output-dir <DIR>' but none was supplied"},
      // An option word in the value's place is that option: the value is missing.
      {{"-o", "--large", "c.fa"}, "error: a value is required for '--output-dir <DIR>' but none was supplied"},
      {{"-r", "-o", "out", "c.fa"}, "error: a value is required for '--reference <REF>' but none was supplied"},
      {{"--labels", "--min-identity=90", "c.fa"},
       "error: a value is required for '--labels <LABELS>' but none was supplied"},
      {{"-g", "-R", "r.fa", "c.fa"}, "error: a value is required for '--features <FILE>' but none was supplied"},
      {{"--reference", "a", "-r", "b"}, "error: the argument '--reference <REF>' cannot be used multiple times"},
      {{"--large", "--large"}, "error: the argument '--large' cannot be used multiple times"},
      {{"-z"}, "error: unexpected argument '-z' found"},
      // Every flag takes no value, the help and the version as well: asking for them so is refused.
      {{"--large=1"}, "error: unexpected value '1' for '--large' found; no more were expected"},
      {{"--help=1"}, "error: unexpected value '1' for '--help' found; no more were expected"},
      {{"--help="}, "error: unexpected value '' for '--help' found; no more were expected"},
      {{"--version=yes"}, "error: unexpected value 'yes' for '--version' found; no more were expected"},
      {{"--version=", "c.fa"}, "error: unexpected value '' for '--version' found; no more were expected"},
  };
  for (const auto& c : cases) {
    auto p = parse(c.words);
    // Stops at the first wrong outcome, since the text checks below make sense only for an error.
    ASSERT_EQ(p.kind, CliParse::Kind::error) << c.first_line;
    EXPECT_EQ(p.exit_code(), 2);
    // Only the text up to the first line feed is compared in full; the usage line and the closing
    // hint are checked separately below.
    EXPECT_EQ(p.text.substr(0, p.text.find('\n')), c.first_line);
    EXPECT_NE(p.text.find("Usage: asmqual [OPTIONS] [CONTIGS]..."), std::string::npos);
    EXPECT_TRUE(p.text.ends_with("For more information, try '--help'.\n"));
  }
  // Words that name no option stay values, a leading '-' or not: "-" and "-x.fa" are paths here.
  EXPECT_EQ(*parse({"-o", "-x.fa", "c.fa"}).cli.output_dir, "-x.fa");
  // A lone dash is an ordinary value here, not an option.
  EXPECT_EQ(*parse({"-l", "-", "c.fa"}).cli.labels, "-");
  // Option names are case-sensitive, but a near match is offered as a tip.
  EXPECT_NE(parse({"--x-for-nx", "5"}).text.find("tip: a similar argument exists: '--x-for-Nx'"), std::string::npos);
  EXPECT_NE(
      parse({"--plots-format", "PDF"}).text.find("[possible values: emf, eps, pdf, png, ps, raw, rgba, svg, svgz]"),
      std::string::npos);
  // The listed values appear in a fixed order, and "One" doesn't match "one".
  EXPECT_NE(parse({"-a", "One"}).text.find("[possible values: none, one, all]"), std::string::npos);
}

TEST(CommandLine, HelpAndVersion) {
  // Both spellings must give the same text and exit code 0, unlike the errors, which exit with 2.
  for (const char* w : {"-V", "--version"}) {
    auto p = parse({w});
    EXPECT_EQ(p.kind, CliParse::Kind::version);
    EXPECT_EQ(p.text, "asmqual 1.0.0\n");
    EXPECT_EQ(p.exit_code(), 0);
  }
  auto h = parse({"-h"});
  EXPECT_EQ(h.kind, CliParse::Kind::help);
  // The short and the long form print the same help; there is no abridged version.
  EXPECT_EQ(h.text, parse({"--help"}).text);
  EXPECT_TRUE(h.text.starts_with("ASMQUAL for Genome Assemblies (asmqual)\n\nUsage: asmqual [OPTIONS] [CONTIGS]..."));
  // These pieces sample the parts of the listing: value names, an alias, a default, possible
  // values and descriptions. The last one is non-ASCII, so the source must stay UTF-8 for it to
  // match.
  for (const char* piece :
       {"-r, --reference <REF>", "[aliases: -R]", "[default: 500]", "--x-for-Nx <X_FOR_NX>",
        "[possible values: none, one, all]", "Print help", "Print version", "[BLOQUÉ v1.0] Visualisation Circos"}) {
    EXPECT_NE(h.text.find(piece), std::string::npos) << piece;
  }
  // Declaration order in the listing.
  EXPECT_LT(h.text.find("--output-dir"), h.text.find("--reference"));
  // A smaller position means an earlier place in the listing.
  EXPECT_LT(h.text.find("--single"), h.text.find("--max-ref-number"));
}

}  // namespace orvan::asmqual
