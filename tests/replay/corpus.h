// The recorded sessions in tests/recordings, and whether this run replays them (the default) or
// records them afresh on the simulated unit (ZEMRO_RECORD_CORPUS=1, see scripts/record-corpus.sh).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace zemro::test {

inline const std::filesystem::path kRecordings = ZEMRO_RECORDINGS_DIR;

// Recorded delays play this much faster, so that every replay ends in a moment.
inline constexpr const char* kReplayScale = "0.05";

inline bool recording_corpus() {
    const char* v = std::getenv("ZEMRO_RECORD_CORPUS");
    return v && std::string_view(v) == "1";
}

inline std::filesystem::path recording_of(const std::string& name) {
    return kRecordings / (name + ".jsonl");
}

inline std::string text_of(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace zemro::test
