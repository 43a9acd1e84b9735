// The command-line options of vk_jointsim as a table: the simulator adds its own, each module
// (simmodule.h) adds its options in a file of its own, main parses once.
// Single-threaded: built and parsed on the main thread before anything starts.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sim {

struct Option {
    std::string name;       // without the leading "--"
    std::string valueName;  // empty: a flag without value
    std::string help;
    // Receives the value ("" for a flag); returns false with error set to refuse it.
    std::function<bool(const std::string& value, std::string& error)> apply;
};

class OptionTable {
public:
    void add(Option option);
    // Accepts "--name value", "--name=value" and "--name" for flags. False with error set on an
    // unknown option, a missing value or a refused value.
    bool parse(int argc, char** argv, std::string& error) const;
    std::string usage(const std::string& program) const;

private:
    std::vector<Option> options_;
};

}  // namespace sim
