// Letter classes of sequences and the guess made from an input's first sequence.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orvan::molbench {

enum class Alphabet { DNA, DNAredundant, RNA, RNAredundant, Protein, Unlimit };

std::string_view alphabet_name(Alphabet a);
// The class fixed by the global sequence type; none when it is automatic.
std::optional<Alphabet> alphabet_from_config();
// The class of `seq` under the global sequence-type setting.
Alphabet reader_alphabet(std::optional<std::string_view> seq);
// The alphabet name fixed by the global sequence type ("DNAredundant", "RNAredundant",
// "Protein", "Unlimit"); empty when the type is automatic.
std::string configured_alphabet_name();

}  // namespace orvan::molbench
