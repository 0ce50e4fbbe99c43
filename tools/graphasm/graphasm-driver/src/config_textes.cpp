// The configuration set laid out in the output folder. These texts record the run's values in
// the public layout; graphasm-bin itself reads none of them.
#include "config_textes.hpp"

namespace orvan::graphasm::driver::configs {

namespace {

// The text starts right after the opening delimiter, so the written file has no blank first line.
// A raw literal ends at the first closing parenthesis followed by a double quote, so none of the
// texts here may contain that pair.
constexpr const char* CORRECTOR = R"(; mismatch corrector of the final contigs (not run by graphasm-driver)
dataset         ./dataset.info
work_dir        ./corrected/tmp
output_dir      ./corrected
max_nthreads    16
)";

// Names only the br and cbr blocks. Its max_relative_coverage of 1.5 sits under the same simp and
// br blocks as the 1.1 of SIMPLIFICATION and the 0.5 of CAREFUL, so the three are to be compared
// when one changes.
constexpr const char* CAREFUL_MDA = R"(; careful simplification for single-cell data
simp
{
    br
    {
        max_relative_coverage   1.5
        parallel                false
    }
    cbr
    {
        enabled false
    }
}
)";

// ISOLATE_MODE pulls this text in as careful_mode.info, so its path in the table and that include
// line must change together.
constexpr const char* CAREFUL = R"(; careful simplification (isolate mode)
simp
{
    ; bulges of up to half the coverage of their alternative are removed
    br
    {
        max_relative_coverage   0.5
        parallel                false
    }
    ; early cleaning limited to self-conjugate edges
    init_clean
    {
        early_it_only   true
        tip_condition   ""
        ec_condition    ""
    }
}
)";

// The include lines are plain text inside the literal and the C++ preprocessor never acts on them.
// They name their targets without a folder, so the five files must stay beside config.info, which
// the common debruijn/ prefix in the table ensures. The 16 threads and 250 of memory match the
// driver's own default and upper default. Each key starts its own line, the shape substituer
// needs: given K and 21, it turns the K line into "K 21".
constexpr const char* CONFIG = R"(; settings of one K iteration, as the run used them
#include "simplification.info"
#include "construction.info"
#include "distance_estimation.info"
#include "detail_info_printer.info"
#include "pe_params.info"

K               55
dataset         ./dataset.info
output_base     ./output
tmp_dir         ./tmp
additional_contigs      ./simplified_contigs
use_additional_contigs  false
main_iteration  true
entry_point     construction
load_from       ./saves
checkpoints     none
developer_mode  false
sewage          false
sewage_matrix   ""
time_tracer_enabled     false
gap_closer_enable       true
rr_enable       true
gfa11           false
max_threads     16
max_memory      250
save_gp         false

; mismatch correction of the contigs of the last K
correct_mismatches      true

; coverage cutoff of the final graph
use_coverage_threshold  false
coverage_threshold      10.0

mode            base
temp_bin_reads_dir      .bin_reads/
max_read_length 250
output_broken_scaffolds break_gaps
)";

constexpr const char* CONSTRUCTION = R"(; graph construction
construction
{
    ; the graph is built from the extension index of the (K+1)-mers
    mode extension
    early_tip_clipper
    {
        ; tips shorter than the read length minus K are clipped during construction
        enable true
    }
}
)";

constexpr const char* DETAIL_INFO_PRINTER = R"(; statistics printers (all off)
info_printers
{
    default
    {
        basic_stats     false
        save_full_graph false
    }
}
)";

constexpr const char* DISTANCE_ESTIMATION = R"(; distance estimation of paired reads
de
{
    max_distance_coeff          2.0
    clustered_filter_threshold  2.0
    raw_filter_threshold        2
}
)";

constexpr const char* HMM_MODE = R"(; profile matching of the graph (not carried)
hmm_match
{
    set_copynumber  false
}
)";

// Holds no simplification values of its own: they come from careful_mode.info through the include,
// which must remain in the same folder.
constexpr const char* ISOLATE_MODE = R"(mode isolate

#include "careful_mode.info"
)";

constexpr const char* LARGE_GENOME_MODE = R"(; large genome mode (not carried)
min_edge_length_for_is_count    1500
)";

constexpr const char* MDA_MODE = R"(; single-cell mode (not carried)
mode mda
)";

constexpr const char* META_MODE = R"(; metagenomic mode (not carried)
mode meta
)";

// Depends on plasmid_mode.info in the same folder, so the PLASMID_MODE entry cannot leave the
// table alone.
constexpr const char* METAPLASMID_MODE = R"(mode metaplasmid

#include "plasmid_mode.info"
)";

constexpr const char* METAVIRAL_MODE = R"(; metagenomic viral mode (not carried)
mode metaviral
)";

// The value of output_broken_scaffolds also stands in CONFIG. Both say break_gaps, and a change to
// one alone would make the recorded set contradict itself.
constexpr const char* PE_PARAMS = R"(; path extension and scaffolding
pe
{
    output_broken_scaffolds     break_gaps
    params
    {
        remove_overlaps     true
        scaffolder
        {
            enabled         true
        }
    }
}
)";

constexpr const char* PLASMID_MODE = R"(; plasmid mode (not carried)
mode plasmid
)";

constexpr const char* RNA_MODE = R"(; transcriptome mode (not carried)
mode rna
)";

constexpr const char* RNAVIRAL_MODE = R"(; RNA viral mode (not carried)
mode rnaviral
)";

constexpr const char* SEWAGE_MODE = R"(; wastewater mode (not carried)
mode sewage
)";

// Several keys repeat in different blocks here, and substituer knows nothing of blocks: it keeps
// the last line that starts with a key. For this text "enabled" would reach the ier block and not
// br, and "condition" the ec block and not tc.
constexpr const char* SIMPLIFICATION = R"(; graph simplification
simp
{
    ; rounds of the basic simplification cycle
    cycle_iter_count 10

    ; tip clipper
    tc
    {
        condition   "{ tc_lb 3.5, cb 1000000, rctc 2.0 } { tc_lb 10., cb auto }"
    }

    ; bulge remover
    br
    {
        enabled                 true
        max_relative_coverage   1.1
        parallel                true
    }

    ; erroneous connections remover
    ec
    {
        condition   "{ to_ec_lb 5, icb auto }"
    }

    ; isolated edges remover
    ier
    {
        enabled         true
        max_coverage    2
    }
}
)";

constexpr const char* TOY = R"(reads  toy.yaml
single_cell false
)";

// The colon is glued to each key, so substituer sees "dataset:" as the key and would not find
// "dataset".
constexpr const char* MENDER = R"(; read error correction (not run by graphasm-driver)
dataset: ./input_dataset.yaml
working_dir: ./corrected/tmp
output_dir: ./corrected
general_max_nthreads: 16
general_hard_memory_limit: 250
)";

// The colon is a word of its own here, unlike in MENDER. The key substituer sees is therefore
// "dataset", and since it rewrites the line as key, space and value, the colon would have to come
// with the value.
constexpr const char* IONMENDER = R"(; read error correction of ion-semiconductor reads (not run by graphasm-driver)
dataset               : dataset.yaml
working_dir           : ./corrected/tmp
output_dir            : ./corrected
hard_memory_limit     : 250
max_nthreads          : 16
)";

}  // namespace

// Hands out a reference to one shared table that stays valid until the program ends, so callers
// may keep it or the pointers in it.
const std::vector<std::pair<const char*, const char*>>& textes() {
  // Built on the first call only, and the language makes that first construction thread-safe. The
  // pairs hold pointers to literals, so no text is copied. Paths are relative with forward
  // slashes: copier_configs splits them into folders, and copier_debruijn later looks for the
  // "debruijn" folder by that name. A new text needs both its constant and a row here, or it is
  // never written.
  static const std::vector<std::pair<const char*, const char*>> t = {
      {"corrector/corrector.info", CORRECTOR},
      {"debruijn/careful_mda_mode.info", CAREFUL_MDA},
      {"debruijn/careful_mode.info", CAREFUL},
      {"debruijn/config.info", CONFIG},
      {"debruijn/construction.info", CONSTRUCTION},
      {"debruijn/detail_info_printer.info", DETAIL_INFO_PRINTER},
      {"debruijn/distance_estimation.info", DISTANCE_ESTIMATION},
      {"debruijn/hmm_mode.info", HMM_MODE},
      {"debruijn/isolate_mode.info", ISOLATE_MODE},
      {"debruijn/large_genome_mode.info", LARGE_GENOME_MODE},
      {"debruijn/mda_mode.info", MDA_MODE},
      {"debruijn/meta_mode.info", META_MODE},
      {"debruijn/metaplasmid_mode.info", METAPLASMID_MODE},
      {"debruijn/metaviral_mode.info", METAVIRAL_MODE},
      {"debruijn/pe_params.info", PE_PARAMS},
      {"debruijn/plasmid_mode.info", PLASMID_MODE},
      {"debruijn/rna_mode.info", RNA_MODE},
      {"debruijn/rnaviral_mode.info", RNAVIRAL_MODE},
      {"debruijn/sewage_mode.info", SEWAGE_MODE},
      {"debruijn/simplification.info", SIMPLIFICATION},
      {"debruijn/toy.info", TOY},
      {"mender/config.info", MENDER},
      {"ionmender/ionmender.cfg", IONMENDER},
  };
  return t;
}

}  // namespace orvan::graphasm::driver::configs
