// The module list of one input, in report order.
#include "orvan/readlens/kmer_content.hpp"
#include "orvan/readlens/modules.hpp"
#include "orvan/readlens/more_modules.hpp"

namespace orvan::readlens {

// Builds the quality modules for one input and returns them in the order of the report. The
// overrepresented-sequence module is created first because the duplication module is constructed
// from its data, although it comes later in the list.
ModuleList create_module_list(const ModuleLimits& limits, unsigned kmer_size, bool nogroup, bool expgroup) {
  auto overrep = std::make_unique<OverRepresentedSeqs>(limits);
  auto duplication = std::make_unique<DuplicationLevel>(limits, overrep->data());
  ModuleList list;
  list.push_back(std::make_unique<BasicStats>());
  list.push_back(std::make_unique<PerBaseQualityScores>(limits, nogroup, expgroup));
  list.push_back(std::make_unique<PerTileQualityScores>(limits, nogroup, expgroup));
  list.push_back(std::make_unique<PerSequenceQualityScores>(limits));
  list.push_back(std::make_unique<PerBaseSequenceContent>(limits, nogroup, expgroup));
  list.push_back(std::make_unique<PerSequenceGCContent>(limits));
  list.push_back(std::make_unique<NContent>(limits, nogroup, expgroup));
  list.push_back(std::make_unique<SequenceLengthDistribution>(limits));
  // Moving the pointers leaves both objects where they are, so placing duplication ahead of the
  // module it draws on does not disturb their link.
  list.push_back(std::move(duplication));
  list.push_back(std::move(overrep));
  list.push_back(std::make_unique<AdapterContent>(limits, nogroup, expgroup));
  list.push_back(std::make_unique<KmerContent>(limits, kmer_size));
  return list;
}

}  // namespace orvan::readlens
