// Diagnostic dumps of the search core: switches are environment variables read where they
// are used; lines go to standard error.
#pragma once

#include <fmt/format.h>

#include <array>
#include <string>

#include "orvan/profile/forward.hpp"

namespace orvan::profile::dump {

// True when the variable is set to valid text (an empty value counts).
bool on(const char* name);

// Writes one line (a line feed is added) to standard error; a failed write ends the process
// with a message, as a dump cut short would mislead.
void line(const std::string& text);

// The sums, in double precision, of every lane of the M, I and D vectors of a matrix row.
std::array<double, 3> row_sums(const VectorDpMatrix& mx, int i);

template <class... Args>
void linef(fmt::format_string<Args...> f, Args&&... args) {
  line(fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace orvan::profile::dump
