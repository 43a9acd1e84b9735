// The library's diagnostics: one line each on standard output, beginning "[upgrade]" (exports
// and protocol) or "[vortel]" (adapters). Any thread; stdio keeps each line whole.
#pragma once

#include <string>

namespace upgrade {

void printLine(const std::string& line);

}  // namespace upgrade
