// The reshaping commands: split, split2, replace, mutate, sort, shuffle, and sample.
#include "factories.hpp"

namespace orvan::molbench {

// Each maker needs its definition in another source, as make_replace_command has in
// replace_cmd.cpp, or linking fails.
std::unique_ptr<Command> make_sample_command();
std::unique_ptr<Command> make_shuffle_command();
std::unique_ptr<Command> make_sort_command();
std::unique_ptr<Command> make_split_command();
std::unique_ptr<Command> make_split2_command();
std::unique_ptr<Command> make_replace_command();
std::unique_ptr<Command> make_mutate_command();

// Returns the maker itself, so no command is built until the caller invokes it. An unknown word
// yields an empty std::function, which must be tested first, since calling it throws
// std::bad_function_call.
std::function<std::unique_ptr<Command>()> reshape_area_factory(std::string_view word) {
  if (word == "sample") return make_sample_command;
  if (word == "shuffle") return make_shuffle_command;
  if (word == "sort") return make_sort_command;
  if (word == "split") return make_split_command;
  if (word == "split2") return make_split2_command;
  if (word == "replace") return make_replace_command;
  if (word == "mutate") return make_mutate_command;
  return {};
}

}  // namespace orvan::molbench
