/*
 * Parses command-line words against a table of registered options and renders the usage text.
 * parse() walks argv from the second word and accepts "--name", "--name=value" or a one-letter
 * "-n". It takes a value from the next word when the option declares a value name, and hands the
 * value to the option's apply callback. The first failure writes error and stops, so options
 * before it have already been applied.
 */
#include "optiontable.h"

#include <algorithm>

namespace sim {

void OptionTable::add(Option option) { options_.push_back(std::move(option)); }

bool OptionTable::parse(int argc, char** argv, std::string& error) const {
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        // A one-letter option may also be given with a single dash ("-v").
        if (word.size() == 2 && word[0] == '-' && word[1] != '-') word.insert(0, "-");
        if (word.rfind("--", 0) != 0) {
            error = "unexpected argument " + word;
            return false;
        }
        // Only the first '=' splits, so "--a=b=c" gives the value "b=c".
        word.erase(0, 2);
        std::string value;
        const auto eq = word.find('=');
        const bool inlineValue = eq != std::string::npos;
        if (inlineValue) {
            value = word.substr(eq + 1);
            word.erase(eq);
        }
        auto it = std::find_if(options_.begin(), options_.end(),
                               [&](const Option& o) { return o.name == word; });
        if (it == options_.end()) {
            error = "unknown option --" + word;
            return false;
        }
        if (it->valueName.empty()) {
            if (inlineValue) {
                error = "--" + word + " takes no value";
                return false;
            }
        } else if (!inlineValue) {
            if (i + 1 >= argc) {
                error = "--" + word + " needs " + it->valueName;
                return false;
            }
            // The next word is consumed as the value even if it begins with dashes.
            value = argv[++i];
        }
        std::string why;
        if (!it->apply(value, why)) {
            error = "--" + word + ": " + why;
            return false;
        }
    }
    return true;
}

std::string OptionTable::usage(const std::string& program) const {
    std::string out = "usage: " + program + " [options]\n";
    for (const auto& o : options_) {
        std::string left = (o.name.size() == 1 ? "  -" : "  --") + o.name +
                           (o.valueName.empty() ? "" : " " + o.valueName);
        // Pads the left column to 28 characters so help texts line up. Longer entries are not
        // truncated and simply push their help text right.
        if (left.size() < 28) left.resize(28, ' ');
        out += left + " " + o.help + "\n";
    }
    return out;
}

}  // namespace sim
