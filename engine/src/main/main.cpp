// orvan-engine: runs one command and ends.
#include <iostream>
#include <string>
#include <vector>

#include "main/dispatch.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return orvan::engine::dispatch_command(args, std::cout, std::cerr);
}
