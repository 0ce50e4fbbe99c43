#include "version_cmd.hpp"

namespace orvan::molbench {

void run_version(OutputWriter& out) {
  out.write(
      "molbench 0.3.0\n"
      "built from the ORVAN ARG VIVADURIR source tree\n"
      "part of ORVAN ARG VIVADURIR, the resistance-gene analysis suite\n"
      "licence: as distributed with ORVAN ARG VIVADURIR\n");
}

}  // namespace orvan::molbench
