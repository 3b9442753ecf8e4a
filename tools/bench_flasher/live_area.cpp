#include "live_area.h"

#include "text_helpers.h"

#include <algorithm>

namespace zemro::bench_flasher {

namespace {

// Characters (code points) in UTF-8 text; a byte of no well-formed sequence counts as one.
std::size_t characters(const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size(); ++n)
        at += std::max<std::size_t>(utf8_sequence_length(text, at), 1);
    return n;
}

}  // namespace

std::size_t rows_of(const std::string& text, std::size_t columns) {
    std::size_t rows = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = text.find('\n', from);
        const std::string line = text.substr(from, end - from);
        rows += std::max<std::size_t>((characters(line) + columns - 1) / columns, 1);
        if (end == std::string::npos) return rows;
        from = end + 1;
    }
}

std::string fit_row(const std::string& line, std::size_t columns) {
    return std::string(utf8_prefix(line, columns - 1));
}

void LiveArea::draw(std::vector<std::string> lines, TerminalSize size) {
    // At another size the rows drawn may have been rearranged: the lines start afresh below.
    if (size != size_) drawn_.clear();
    if (lines == drawn_) return;
    // Up to the first line that changed, then it and each one below it cleared and written
    // again; the lines above stand as they are.
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(lines.begin(), lines.begin() + std::min(lines.size(), drawn_.size()),
                      drawn_.begin())
            .first -
        lines.begin());
    if (drawn_.size() > same) out_ << "\x1b[" << drawn_.size() - same << 'A';
    for (std::size_t i = same; i < lines.size(); ++i) out_ << "\r\x1b[2K" << lines[i] << '\n';
    if (lines.size() < drawn_.size()) out_ << "\x1b[J";
    drawn_ = std::move(lines);
    size_ = size;
}

void LiveArea::above(const std::string& line, std::optional<TerminalSize> size) {
    // The line goes where the first of the lines stood; they are drawn again under it.
    if (size && !drawn_.empty() && *size == size_) out_ << "\x1b[" << drawn_.size() << "A\r\x1b[J";
    out_ << line << '\n';
    drawn_.clear();
}

}  // namespace zemro::bench_flasher
