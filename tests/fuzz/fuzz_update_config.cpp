// The update-config scan on any text: the address is what stands between the quotes of the first
// `ZEMRO_UPDATE_URL = "..."` outside comments and strings, and a file gives it only when the whole
// file is UTF-8.
#include "fuzz_check.h"
#include "update_address.h"
#include "utf8.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

using namespace zemro::update;
using zemro::fuzz::check;
namespace fs = std::filesystem;

namespace {

// A companion application's folder of our own, written afresh for every input.
const fs::path& config_dir() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("zemro-fuzz-config-" + std::to_string(getpid()));
        fs::create_directories(d / "WebPages2" / "js");
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string url = assigned_url(text);

    if (!url.empty()) {
        check(url.find('"') == std::string::npos, "the address holds no double quote", url);
        check(text.find('"' + url + '"') != std::string::npos, "the address is quoted in the text",
              url);
    }
    // The rule as a pattern, for texts without comments or other strings, where it is the whole
    // rule; the standard library's matcher recurses, so only short texts.
    const bool plain = text.find_first_of("/'`") == std::string::npos &&
                       std::count(text.begin(), text.end(), '"') <= 2;
    if (plain && size <= 2048) {
        static const std::regex rule(R"(ZEMRO_UPDATE_URL[ \t\r\n\f\v]*=[ \t\r\n\f\v]*"([^"]+)\")");
        std::smatch m;
        const std::string expected = std::regex_search(text, m, rule) ? m[1].str() : std::string();
        check(url == expected, "the first assignment with a quoted value gives the address", text);
    }

    // Whatever a comment holds assigns nothing.
    if (text.find_first_of("\r\n") == std::string::npos)
        check(assigned_url("// " + text).empty(), "a line comment assigns nothing", text);
    if (text.find("*/") == std::string::npos)
        check(assigned_url("/*" + text + "*/").empty(), "a block comment assigns nothing", text);

    const fs::path file = config_dir() / "WebPages2" / "js" / "update-config.js";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    const std::string from_file = manifest_url(config_dir(), "/nonexistent", "/nonexistent");
    const std::string expected = valid_utf8(text) && !url.empty() ? url : std::string(FALLBACK_URL);
    check(from_file == expected, "a UTF-8 file gives its address, any other file nothing", text);
    return 0;
}
