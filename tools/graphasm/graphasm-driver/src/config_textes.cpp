// The configuration set laid out in the output folder. These texts record the run's values in
// the public layout; graphasm-bin itself reads none of them.
#include "config_textes.hpp"

namespace orvan::graphasm::driver::configs {

namespace {

constexpr const char* CORRECTOR = R"(; mismatch corrector
dataset         ./dataset.info
work_dir        ./corrected/tmp
output_dir      ./corrected
max_nthreads    16
strategy        mapped_squared
)";

constexpr const char* CAREFUL_MDA = R"(; careful settings for single-cell data
simp
{
    ; bulge remover:
    br
    {
        max_coverage            1000000.0
        max_relative_coverage   1.5
        parallel                false
    }

    ; complex bulge remover
    cbr
    {
        enabled false
    }

    ; relative coverage erroneous component remover:
    rcc
    {
        enabled false
    }

    final_tc
    {
        condition               ""
    }

    init_clean
    {
        early_it_only           true
        activation_cov          -1.
        ier
        {
            enabled             false
        }
        tip_condition           ""
        ec_condition            ""
    }
}
)";

constexpr const char* CAREFUL = R"(; careful settings
simp
{
    ; bulge remover:
    br
    {
        max_coverage            1000000.0
        max_relative_coverage   0.5
        parallel                false
    }

    ; complex bulge remover
    cbr
    {
        enabled false
    }

    ; relative coverage erroneous component remover:
    rcc
    {
        enabled false
    }

    init_clean
    {
        early_it_only           true
        activation_cov          -1.
        ier
        {
            enabled             false
        }
        ; only self-conjugate edges are cleaned early
        tip_condition           ""
        ec_condition            ""
    }
}
)";

constexpr const char* CONFIG = R"(; main settings of one K iteration
#include "simplification.info"
#include "construction.info"
#include "distance_estimation.info"
#include "detail_info_printer.info"
#include "pe_params.info"

K               55
dataset         ./dataset.info
output_base     ./output
tmp_dir         graphasm.tmp
additional_contigs      tmp_contigs.fasta
use_additional_contigs  false
main_iteration  true
entry_point     construction
load_from       latest
checkpoints     none
developer_mode  false
sewage          false
sewage_matrix   ""
time_tracer_enabled     false
gap_closer_enable       true
rr_enable       true
gfa11           false
max_threads     8
max_memory      250
save_gp         false

; mismatch correction of the final contigs
correct_mismatches      true

; coverage cutoff of the final graph
use_coverage_threshold  false
coverage_threshold      10.0

mode            base
compute_paths_number    false
two_step_rr     false
use_intermediate_contigs        false
scaffold_correction_mode        false
output_broken_scaffolds break_gaps
output_saves    false
temp_bin_reads_dir      .bin_reads/
buffer_size     512
max_read_length 250
min_edge_length_for_is_count    900
log_filename    log.properties
flanking_range  55
series_analysis ""
save_all        false
ss_coverage_splitter
{
    enabled     false
    bin_size    50
    min_edge_len        200
    min_edge_coverage   5
    min_flanking_coverage       2
    coverage_margin     5
}

pos
{
    max_mapping_gap     0
    max_gap_diff        0
    contigs_for_threading       ./data/debruijn/contigs.fasta
    contigs_to_analyze  ./data/debruijn/contigs.fasta
    late_threading      true
    careful_labeling    true
}

gap_closer
{
    minimal_intersection        10
    before_raw_simplify true
    in_simplify         false
    after_simplify      true
    weight_threshold    2.0
}

kmer_coverage_model
{
    probability_threshold       0.05
    strong_probability_threshold        0.999
}

contig_output
{
    contigs_name        final_contigs
    scaffolds_name      scaffolds
    output_broken_scaffolds     break_gaps
}

graph_read_corr
{
    enable      false
    output_dir  corrected_contigs/
    binary      true
}

strand_specificity
{
    ss_enabled  false
    antisense   false
}

calculate_coverage_for_each_lib false
)";

constexpr const char* CONSTRUCTION = R"(; graph construction
construction
{
    ; mode of construction: extension (one step), old (two steps)
    mode extension

    ; whether to clean the extension index of k-mers seen once
    keep_perfect_loops true

    ; size of the read buffer of the counting stage, in megabytes (0: automatic)
    read_buffer_size 0

    early_tip_clipper
    {
        ; tips shorter than read length - K are removed during construction
        enable true

        ; length bound (none: from the read length)
        ; length_bound 10
    }
}
)";

constexpr const char* DETAIL_INFO_PRINTER = R"(; statistics printers
info_printers
{
    default
    {
        basic_stats                     false
        lib_info                        false
        extended_stats                  false
        write_components                false
        components_for_kmer             ""
        components_for_genome_pos       ""
        write_components_along_genome   false
        write_components_along_contigs  false
        save_full_graph                 false
        save_all                        false
        save_graph_pack                 false
        write_full_graph                false
        write_full_nc_graph             false
        write_error_loc                 false
    }

    before_first_gap_closer
    {
    }

    before_simplification
    {
    }

    before_post_simplification
    {
    }

    final_simplified
    {
    }

    final_gap_closed
    {
    }

    before_repeat_resolution
    {
    }
}
)";

constexpr const char* DISTANCE_ESTIMATION = R"(; distance estimation
de
{
    linkage_distance_coeff      0.0
    max_distance_coeff          2.0
    max_distance_coeff_scaff    2000.0
    clustered_filter_threshold  2.0
    raw_filter_threshold        2
    rounding_coeff              0.5
    rounding_threshold          0
}

ade
{
    ; advanced distance estimator
    threshold                   80.
    range_coeff                 0.2
    delta_coeff                 0.4
    percentage                  0.01
    cutoff                      3
    min_peak_points             3
    inv_density                 5.0
    derivative_threshold        0.2
}

amb_de
{
    enabled                     false
    haplom_threshold            500
    relative_length_threshold   0.8
    relative_seq_threshold      0.5
}

sensitive_mapper
{
    k                           19
}
)";

constexpr const char* HMM_MODE = R"(; profile matching of the graph
hmm_match
{
    set_copynumber      false
    start_only_from_tips false
}
)";

constexpr const char* ISOLATE_MODE = R"(mode isolate

#include "careful_mode.info"
)";

constexpr const char* LARGE_GENOME_MODE = R"(; large genome mode
pe
{
params
{
    scaffolding_mode old_pe_2015
}
}

min_edge_length_for_is_count    1500
)";

constexpr const char* MDA_MODE = R"(; single-cell mode
mode mda

simp
{
    ; tip clipper
    tc
    {
        condition               "{ tc_lb 3.5, cb 1000000, rctc 2.0 } { tc_lb 6., cb 2.5, rctc 1.5 }"
    }

    ; erroneous connections remover
    ec
    {
        condition               "{ ec_lb 30, cb 1.0 }"
    }

    ; relative coverage erroneous connections remover
    rcec
    {
        enabled                     true
        rcec_lb                     30
        rcec_cb                     0.5
    }

    ; relative coverage erroneous component remover
    rcc
    {
        enabled                     true
        coverage_gap                20.
        max_length_coeff            2.0
        max_length_with_tips_coeff  3.0
        max_vertex_cnt              30
        max_ec_length_coefficient   30
        max_coverage_coeff          5.0
    }

    ; hidden erroneous connections remover
    her
    {
        enabled                     true
        uniqueness_length           1500
        unreliability_threshold     0.2
        relative_threshold          5
    }

    ; topology tip clipper
    ttc
    {
        length_coeff                3.5
        plausibility_length         250
        uniqueness_length           1500
    }

    ; interstrand erroneous connections remover
    isec
    {
        max_ec_length_coefficient   30
        uniqueness_length           1500
        span_distance               15000
    }

    ; complex bulge remover
    cbr
    {
        enabled                     true
        max_relative_length         5.
        max_length_difference       5
    }

    init_clean
    {
        activation_cov              -1.
        ier
        {
            enabled                 false
        }
        tip_condition               ""
        ec_condition                ""
    }
}

de
{
    raw_filter_threshold        0
    rounding_threshold          0
}

pe
{
params
{
    normalize_weight            true

    scaffolding_mode old

    remove_overlaps             true
    cut_all_overlaps            true

    use_coordinated_coverage    false
}
}
)";

constexpr const char* META_MODE = R"(; metagenomic mode
mode meta

; two-step pipeline
two_step_rr     true
use_intermediate_contigs        true

simp
{
    cycle_iter_count 3

    ; tip clipper
    tc
    {
        condition               "{ rlmk, cb 3, rctc 10000 } { tc_lb 3.5, cb 1000000, rctc 2.0 }"
    }

    ; relative coverage erroneous connections remover
    rcec
    {
        enabled                 true
        rcec_lb                 30
        rcec_cb                 0.5
    }

    ; relative edge disconnector
    relative_ed
    {
        enabled                 true
        diff_mult               10.
    }

    ; bulge remover
    br
    {
        max_coverage            1000000.0
        max_relative_coverage   5.
        max_delta               10
        max_relative_delta      0.1
        parallel                true
    }

    ; erroneous connections remover
    ec
    {
        condition               "{ ec_lb 9, cb 2.5 }"
    }

    ; relative coverage erroneous component remover
    rcc
    {
        enabled                 false
    }

    ; hidden erroneous connections remover
    her
    {
        enabled                 true
        uniqueness_length       1500
        unreliability_threshold -1.
        relative_threshold      3.
    }

    init_clean
    {
        early_it_only           true
        activation_cov          -1.
        ier
        {
            enabled             false
        }
        tip_condition           "{ tc_lb 3.5, cb 2.0 }"
        ec_condition            "{ ec_lb 10, cb 0.5 }"
    }
}

preliminary_simp
{
    init_clean
    {
        self_conj_condition     "{ ec_lb 100, cb 20.0 }"
        early_it_only           false
        ier
        {
            enabled             true
        }
        tip_condition           "{ tc_lb 3.5, cb 4.0 }"
        ec_condition            "{ ec_lb 10, cb 2.0 }"
        disconnect_flank_cov    -1.0
    }

    post_simplif_enabled false

    ; bulge remover
    br
    {
        max_coverage            1000000.0
        max_relative_coverage   0.5
        max_delta               10
        max_relative_delta      0.1
    }
}

; complex tip clipper of the second step
ctc
{
    enabled                     true
}

pe
{
params
{
    remove_overlaps             true
    cut_all_overlaps            true

    scaffolding_mode old_pe_2015

    normalize_weight            true

    ; extension selection
    extension_options
    {
        use_default_single_threshold    true
        single_threshold                0.3
        weight_threshold                0.6
        max_repeat_length               1000000
    }

    use_coordinated_coverage    true
    coordinated_coverage
    {
        max_edge_length_repeat  1000
        delta                   0.5
        min_path_len            10000
    }

    scaffolding2015
    {
        relative_weight_cutoff  2.0
    }
}
}

prelim_pe
{
params
{
    scaffolding_mode old

    use_coordinated_coverage    false
    remove_overlaps             true
    scaffolding2015
    {
        relative_weight_cutoff  2.0
    }
}
}
)";

constexpr const char* METAPLASMID_MODE = R"(mode metaplasmid

#include "plasmid_mode.info"
)";

constexpr const char* METAVIRAL_MODE = R"(; metagenomic viral mode
mode metaviral

plasmid
{
    long_edge_length            1000
    edge_length_for_median      10000
    relative_coverage           1.3
    small_component_size        10000
    small_component_relative_coverage   1.5
    min_component_length        1000
    min_isolated_length         1000
    circular_removal            false
    iterative_coverage_elimination      true
    additive_step               5
    relative_step               1.3
    max_length                  1000000
    output_linear               true
    min_circular_length         1000
    min_linear_length           500
}

simp
{
    ; tip clipper
    tc
    {
        condition               "{ rlmk, cb 3, rctc 10000 } { tc_lb 3.5, cb 1000000, rctc 2.0 }"
    }

    ; relative coverage erroneous component remover
    rcc
    {
        enabled                 false
    }
}

pe
{
params
{
    scaffolding_mode old_pe_2015
    remove_overlaps             true
    cut_all_overlaps            true
}
}
)";

constexpr const char* PE_PARAMS = R"(; path extension and scaffolding
pe
{

; output options
debug_output    false

output
{
    write_overlaped_paths   true
    write_paths             true
}

visualize
{
    print_overlaped_paths   true
    print_paths             true
}

; none, break_gaps, break_all
output_broken_scaffolds     break_gaps

params
{
    multi_path_extend   false
    ; old, 2015, combined, old_pe_2015
    scaffolding_mode old_pe_2015

    remove_overlaps     true
    cut_all_overlaps    false

    split_edge_length   99
    normalize_weight    true

    ; extension selection
    extension_options
    {
        use_default_single_threshold    true
        single_threshold                0.001
        weight_threshold                0.5
        priority_coeff                  1.5
        max_repeat_length               8000
    }

    mate_pair_options
    {
        use_default_single_threshold    true
        single_threshold                30
        weight_threshold                0.5
        priority_coeff                  1.5
        max_repeat_length               8000
    }

    scaffolder
    {
        enabled             true
        cutoff              2
        hard_cutoff         0
        rel_cov_cutoff      0.1
        sum_threshold       3

        cluster_info        true
        cl_threshold        0

        fix_gaps            true
        use_la_gap_joiner   true
        ; normalized similarity score
        min_gap_score       0.7
        max_can_overlap     1.
        short_overlap       6
        artificial_gap      10

        min_overlap_length  10
        flank_multiplication_coefficient 0.5
        flank_addition_coefficient       5

        var_coeff           3.0
        basic_overlap_coeff 2.0
    }

    path_cleaning_presets ""

    use_coordinated_coverage false
    coordinated_coverage
    {
        max_edge_length_repeat  300
        delta                   0.4
        min_path_len            1000
    }

    simple_coverage_resolver
    {
        enabled                 false
        coverage_margin         2
        min_upper_coverage      5
        max_coverage_variation  5
    }

    scaffolding2015
    {
        ; (median * (1+variation) > unique > median * (1 - variation))
        relative_weight_cutoff  2.0

        unique_length_upper_bound   2000
        unique_length_lower_bound   500
        unique_length_step          300

        graph_connectivity_max_edges    200000
    }

    scaffold_graph
    {
        construct           false
        output              false
        always_add          40
        never_add           5
        relative_threshold  0.25
        use_graph_connectivity  false
        max_path_length     10000
    }

    genome_consistency_checker
    {
        max_gap             1000
        relative_max_gap    0.1
        use_main_storage    true
        unresolvable_jump   1000
        unique_length       500
    }

    uniqueness_analyser
    {
        enabled             true
        unique_coverage_variation   0.5

        nonuniform_coverage_variation   50
        uniformity_fraction_threshold   0.8
    }

    loop_traversal
    {
        min_edge_length     1000
        max_component_size  10
        max_path_length     1000
    }
}

}

; long reads
long_reads
{
    pacbio_reads
    {
        filtering           2.5
        weight_priority     1.2
        unique_edge_priority 5.0
        min_significant_overlap 0
    }

    single_reads
    {
        filtering           1.25
        weight_priority     5.0
        unique_edge_priority 10000.0
        min_significant_overlap 0
    }

    contigs
    {
        filtering           0.0
        weight_priority     1.5
        unique_edge_priority 2.0
        min_significant_overlap 0
    }
}
)";

constexpr const char* PLASMID_MODE = R"(; plasmid mode
mode plasmid

plasmid
{
    long_edge_length            1000
    edge_length_for_median      10000
    relative_coverage           0.3
    small_component_size        10000
    small_component_relative_coverage   1.5
    min_component_length        10000
    min_isolated_length         1000
    circular_removal            true
}

pe
{
params
{
    remove_overlaps             true
    cut_all_overlaps            true
}
}
)";

constexpr const char* RNA_MODE = R"(; transcriptome mode
mode rna

preserve_raw_paired_index true

contig_output
{
    output_broken_scaffolds     none
}

simp
{
    ; tip clipper
    tc
    {
        condition               "{ mmm 3 tc_lb 3.5, cb 100000, rctc 0.1 } { tc_lb 3.5, cb 4, rctc 10000 } { tc_lb 0.1, cb 20, rctc 10000 }"
    }

    dead_end
    {
        condition               "{ tc_lb 3.5, cb 2 }"
        enabled                 true
    }

    ; bulge remover
    br
    {
        max_additive_length_coefficient 100
        max_coverage            1000000.0
        max_relative_coverage   100000.0
        max_delta               10
        max_relative_delta      0.1
        dijkstra_vertex_limit   3000
        parallel                true
    }

    ; erroneous connections remover
    ec
    {
        condition               "{ ec_lb 30, cb 0.5 }"
    }

    ; relative coverage erroneous connections remover
    rcec
    {
        enabled                 true
        rcec_lb                 30
        rcec_cb                 0.5
    }

    ; relative coverage erroneous component remover
    rcc
    {
        enabled                 true
        coverage_gap            20.
        max_length_coeff        2.0
        max_length_with_tips_coeff 3.0
        max_vertex_cnt          30
        max_ec_length_coefficient 30
        max_coverage_coeff      5.0
    }

    ; alternatives based erroneous connections remover
    aec
    {
        enabled                 true
        max_length              80
    }

    ; complex tip clipper
    complex_tc
    {
        enabled                 true
        max_relative_coverage   -1
        max_edge_len            100
        condition               "{ tc_lb 3.5 }"
    }

    ; complex bulge remover
    cbr
    {
        enabled                 false
    }

    ; hidden erroneous connections remover
    her
    {
        enabled                 false
    }

    init_clean
    {
        early_it_only           true
        activation_cov          -1.
        ier
        {
            enabled             false
        }
        tip_condition           "{ tc_lb 3.5, cb 2.0 }"
        ec_condition            "{ ec_lb 10, cb 0.5 }"
    }
}

de
{
    raw_filter_threshold        0
    rounding_threshold          0
}

pe
{
debug_output    true

params
{
    multi_path_extend   true
    remove_overlaps     false

    scaffolding_mode old

    extension_options
    {
        use_default_single_threshold    true
        single_threshold                0.05
    }

    scaffolder
    {
        cutoff          1
        hard_cutoff     10

        cluster_info    false

        min_overlap_for_rna_scaffolding 10
    }

    path_cleaning_presets "default soft hard"
    ; default path cleaning
    path_cleaning
    {
        enabled     true
        min_length  30
        isolated_min_length 50
        min_length_for_low_covered 150
        min_coverage 2
    }

    ; soft path cleaning
    soft_path_cleaning
    {
        enabled     true
        min_length  30
        isolated_min_length 120
        min_length_for_low_covered 200
        rel_cutoff 0.1
        rel_single_cutoff 0.2
        rel_low_covered_cutoff 0.3
        min_coverage 2
    }

    ; hard path cleaning
    hard_path_cleaning
    {
        enabled     true
        min_length  30
        isolated_min_length 200
        min_length_for_low_covered 300
        rel_cutoff 0.1
        rel_single_cutoff 0.2
        rel_low_covered_cutoff 0.5
        min_coverage 3
    }

    use_coordinated_coverage false
    coordinated_coverage
    {
       max_edge_length_repeat 1000
       delta                  0.5
       min_path_len           300
    }

    simple_coverage_resolver
    {
        enabled                 true
        coverage_margin         2
        min_upper_coverage      2
        max_coverage_variation  5
    }
}
}
)";

constexpr const char* RNAVIRAL_MODE = R"(; RNA viral mode
mode rnaviral

simp
{
    ; tip clipper
    tc
    {
        condition               "{ mmm 3 tc_lb 3.5, cb 100000, rctc 0.1 } { tc_lb 3.5, cb 4, rctc 10000 }"
    }

    ; bulge remover
    br
    {
        max_coverage            1000000.0
        max_relative_coverage   100000.0
        max_delta               10
        max_relative_delta      0.1
        parallel                true
    }

    ; relative coverage erroneous component remover
    rcc
    {
        enabled                 false
    }
}

pe
{
params
{
    remove_overlaps             false
    scaffolding_mode old
}
}
)";

constexpr const char* SEWAGE_MODE = R"(; wastewater mode
mode sewage

simp
{
    ; tip clipper
    tc
    {
        condition               "{ rlmk, cb 3, rctc 10000 } { tc_lb 3.5, cb 1000000, rctc 2.0 }"
    }

    ; bulge remover
    br
    {
        max_coverage            1000000.0
        max_relative_coverage   5.
        max_delta               10
        max_relative_delta      0.1
        parallel                true
    }

    ; erroneous connections remover
    ec
    {
        condition               "{ ec_lb 9, cb 2.5 }"
    }

    ; relative coverage erroneous component remover
    rcc
    {
        enabled                 false
    }

    ; hidden erroneous connections remover
    her
    {
        enabled                 true
        uniqueness_length       1500
        unreliability_threshold -1.
        relative_threshold      3.
    }
}

; the barcode matrix of the lineages
sewage_matrix   ""

pe
{
params
{
    remove_overlaps             true
    cut_all_overlaps            true
    scaffolding_mode old_pe_2015
}
}
)";

constexpr const char* SIMPLIFICATION = R"(; graph simplification
simp
{
    ; number of iterations in basic simplification cycle
    cycle_iter_count 10

    ; enable advanced ec removal algo
    topology_simplif_enabled false

    ; tip clipper
    tc
    {
        ; rctc: tip_cov < rctc * not_tip_cov
        ; tc_lb: max_tip_length = max((min(k, read_length / 2) * tc_lb), read_length);
        condition               "{ tc_lb 3.5, cb 1000000, rctc 2.0 } { tc_lb 10., cb auto }"
    }

    ; dead end clipper
    dead_end
    {
        condition               ""
        enabled                 false
    }

    ; bulge remover
    br
    {
        enabled                         true
        main_iteration_only             false
        max_bulge_length_coefficient    3.    ; max_bulge_length = max_bulge_length_coefficient * k
        max_additive_length_coefficient 100
        max_coverage                    1000.0
        max_relative_coverage           1.1   ; bulge_cov < this * not_bulge_cov
        max_delta                       3
        max_relative_delta              0.1
        max_number_edges                1000
        dijkstra_vertex_limit           3000
        parallel                        true
        buff_size                       10000
        buff_cov_diff                   2.
        buff_cov_rel_diff               0.2
        min_identity                    0.0
    }

    ; final bulge remover
    final_br
    {
        enabled                         false
        main_iteration_only             true
        max_bulge_length_coefficient    30.
        max_additive_length_coefficient 0
        max_coverage                    1000.0
        max_relative_coverage           0.5
        max_delta                       50
        max_relative_delta              0.1
        max_number_edges                1000
        dijkstra_vertex_limit           3000
        parallel                        true
        buff_size                       10000
        buff_cov_diff                   2.
        buff_cov_rel_diff               0.2
        min_identity                    0.7
    }

    ; second final bulge remover
    second_final_br
    {
        enabled                         false
        main_iteration_only             true
        max_bulge_length_coefficient    30.
        max_additive_length_coefficient 0
        max_coverage                    1000.0
        max_relative_coverage           0.5
        max_delta                       1500
        max_relative_delta              0.1
        max_number_edges                3
        dijkstra_vertex_limit           3000
        parallel                        true
        buff_size                       10000
        buff_cov_diff                   2.
        buff_cov_rel_diff               0.2
        min_identity                    0.98
    }

    ; erroneous connections remover:
    ec
    {
       ; ec_lb: max_ec_length = k + ec_lb
       ; icb: iterative coverage bound
       ; to_ec_lb: max_ec_length = 2*tip_length(to_ec_lb) - 1
       condition               "{ to_ec_lb 5, icb auto }"
    }

    ; relative coverage erroneous connections remover:
    rcec
    {
        enabled false
        rcec_lb 30
        rcec_cb 0.5
    }

    ; relative coverage erroneous component remover:
    rcc
    {
        enabled false
        coverage_gap    5.
        max_length_coeff    2.0
        max_length_with_tips_coeff   3.0
        max_vertex_cnt      30
        max_ec_length_coefficient   30
        max_coverage_coeff  2.0
    }

    ; relative edge disconnector:
    relative_ed
    {
        enabled false
        diff_mult  20.
    }

    ; complex bulge remover
    cbr
    {
        enabled false
        max_relative_length 5.
        max_length_difference   5
    }

    ; hidden erroneous connections remover
    her
    {
        enabled                     false
        uniqueness_length           1500
        unreliability_threshold     4
        relative_threshold          5
    }

    ; isolated edges remover
    ier
    {
        enabled                     true
        use_rl_for_max_length       true ; max_length will be taken max with read_length
        use_rl_for_max_length_any_cov false ; use_rl_for_max_length_any_cov will be taken max with read_length
        max_length                  0
        max_coverage                2
        max_length_any_cov          150
        rl_threshold_increase       0
    }

    ; topology tip clipper:
    ttc
    {
        length_coeff    3.5
        plausibility_length 250
        uniqueness_length   1500
    }

    ; complex tip clipper
    complex_tc
    {
        enabled false
        max_relative_coverage -1
        max_edge_len    100
        condition       "{ tc_lb 3.5 }"
    }

    ; topology based erroneous connection remover
    tec
    {
        max_ec_length_coefficient   55  ; length = k + coeff
        uniqueness_length       1500
        plausibility_length     200
    }

    ; topology and reliability based erroneous connection remover
    trec
    {
        max_ec_length_coefficient   100 ; length = k + coeff
        uniqueness_length       1500
        unreliable_coverage     2.5
    }

    ; interstrand erroneous connection remover (thorn remover)
    isec
    {
        max_ec_length_coefficient   100 ; length = k + coeff
        uniqueness_length       1500
        span_distance       15000
    }

    ; max flow erroneous connection remover
    mfec
    {
        enabled false
        max_ec_length_coefficient   30  ; length = k + coeff
        uniqueness_length       1500
        plausibility_length     200
    }

    ; alternatives based erroneous connections remover
    aec
    {
        enabled false
        max_length 80
    }

    init_clean
    {
        self_conj_condition "{ ec_lb 100, cb 1.0 }"
        early_it_only   false
        ; will be enabled only if average coverage >= activation_cov
        activation_cov  10.
        ier
        {
            enabled                     true
            use_rl_for_max_length       false
            use_rl_for_max_length_any_cov true
            max_length                  0
            max_coverage                0
            max_length_any_cov          0
            rl_threshold_increase       2
        }
        tip_condition   "{ tc_lb 3.5, cb auto }"
        ec_condition    "{ ec_lb 10, cb 2.0 }"
        ; ec will be disabled if value is not positive
        disconnect_flank_cov    -1.0
    }
}
)";

constexpr const char* TOY = R"(reads  toy.yaml
single_cell false
)";

constexpr const char* MENDER = R"(; read error correction
dataset: ./input_dataset.yaml
working_dir: ./corrected/tmp
output_dir: ./corrected
general_max_iterations: 1
general_max_nthreads: 16
general_tau: 1
general_hard_memory_limit: 250
general_gzip: true
count_do: true
count_numfiles: 16
count_merge_nthreads: 16
count_split_buffer: 0
count_filter_singletons: false
hamming_do: true
hamming_blocksize_quadratic_threshold: 50
bayes_do: true
bayes_nthreads: 16
bayes_singleton_threshold: 0.995
bayes_nonsingleton_threshold: 0.9
bayes_use_hamming_dist: false
bayes_discard_only_singletons: false
bayes_debug_output: false
bayes_write_solid_kmers: false
bayes_write_bad_kmers: false
bayes_initial_refine: true
expand_do: true
expand_max_iterations: 25
expand_nthreads: 6
expand_write_each_iteration: false
expand_write_kmers_result: false
correct_do: true
correct_discard_bad: false
correct_use_threshold: true
correct_threshold: 0.98
correct_nthreads: 4
correct_readbuffer: 100000
correct_stats: false
)";

constexpr const char* IONMENDER = R"(; read error correction of ion-semiconductor reads
dataset               : dataset.yaml
working_dir           : ./corrected/tmp
output_dir            : ./corrected
hard_memory_limit     : 250
max_nthreads          : 16
kmer_qual_threshold   : 1e-24
center_qual_threshold : 1e-24
delta_score_threshold : 10.0
keep_uncorrected_ends : true
tau                   : 1
debug_mode            : false
start_stage           : count
count_split_buffer    : 0
)";

}  // namespace

const std::vector<std::pair<const char*, const char*>>& textes() {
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
