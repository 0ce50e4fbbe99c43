// Numbers in the reports, as C's %g prints them.
#pragma once

#include <string>

namespace orvan::profile {

// %.<precision>g, except that both zeros print "0" and every not-a-number prints "nan".
std::string format_g(double x, unsigned precision);
// %9.2g: format_g(x, 2) right-aligned in nine columns, never cut.
std::string format_g2(double x);

}  // namespace orvan::profile
