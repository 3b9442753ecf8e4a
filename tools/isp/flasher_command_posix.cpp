#include "flasher_command.h"

#include <algorithm>
#include <string_view>

namespace zemro::isp {

std::string bench_flasher_command() { return "zemro-isp"; }

std::string shell_word(const std::string& word) {
    // Letters, digits and these mean nothing to the shell anywhere in a word.
    const auto plain = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_-./:,+=@%").find(static_cast<char>(c)) != std::string_view::npos;
    };
    if (!word.empty() && std::all_of(word.begin(), word.end(), plain)) return word;
    // Between single quotes everything is itself; a single quote ends them, is written escaped
    // and opens them again.
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace zemro::isp
