/*
 * Writes the line and flushes at once, so it shows without delay.
 */
#include "consoleline.h"

#include <cstdio>

namespace upgrade {

void printLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace upgrade
