// The factories of the subcommands that exist; the entry's command table names them.
#pragma once
#include <functional>
#include <memory>
#include <string_view>

#include "../command.hpp"

namespace orvan::molbench {

std::unique_ptr<Command> make_seq_command();
std::unique_ptr<Command> make_stats_command();
std::unique_ptr<Command> make_subseq_command();
std::unique_ptr<Command> make_translate_command();
std::unique_ptr<Command> make_faidx_command();
std::unique_ptr<Command> make_fx2tab_command();
std::unique_ptr<Command> make_tab2fx_command();
std::unique_ptr<Command> make_sliding_command();
std::unique_ptr<Command> make_fq2fa_command();
std::unique_ptr<Command> make_convert_command();
std::unique_ptr<Command> make_fa2fq_command();
std::unique_ptr<Command> make_sum_command();
std::unique_ptr<Command> make_sana_command();
std::unique_ptr<Command> make_watch_command();
std::unique_ptr<Command> make_scat_command();
std::unique_ptr<Command> make_genautocomplete_command();
std::unique_ptr<Command> make_version_command();
std::unique_ptr<Command> make_head_command();
std::unique_ptr<Command> make_head_genome_command();
std::unique_ptr<Command> make_duplicate_command();
std::unique_ptr<Command> make_range_command();
std::unique_ptr<Command> make_rmdup_command();
std::unique_ptr<Command> make_restart_command();
std::unique_ptr<Command> make_rename_command();
std::unique_ptr<Command> make_concat_command();
std::unique_ptr<Command> make_merge_slides_command();

// The commands of two areas still growing are found by word in their area's own table: searching and
// sampling (grep, locate, amplicon, fish, common, pair, sample) and reshaping (split, split2,
// replace, mutate, sort, shuffle). An empty factory: the word is not available yet.
std::function<std::unique_ptr<Command>()> search_area_factory(std::string_view word);
std::function<std::unique_ptr<Command>()> reshape_area_factory(std::string_view word);

}  // namespace orvan::molbench
