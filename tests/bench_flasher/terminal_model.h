// A terminal of a given size in a test, on which a console's output is drawn as a terminal draws
// it, so that a test compares what a person would see.
#pragma once

#include "console.h"
#include "text_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace zemro::test {

// A terminal of a given size, as the console's output draws on it: printable characters fill
// the cells and wrap at the right edge, "\n" starts the next row (as a terminal's output does,
// with its carriage return), the bottom row scrolls the screen up, and the few VT100 sequences
// the console uses move the cursor up and clear rows. Anything else fails the test.
class Terminal {
public:
    Terminal(std::size_t columns, std::size_t rows) { resize(columns, rows); }

    // A terminal that cuts its rows to a new width rather than joining them again; it keeps the
    // cursor where it was.
    void resize(std::size_t columns, std::size_t rows) {
        size_ = {columns, rows};
        screen_.resize(rows);
        for (auto& row : screen_) row.resize(columns, " ");
        row_ = std::min(row_, rows - 1);
        column_ = std::min(column_, columns);
    }
    TerminalSize size() const { return size_; }

    void feed(const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            const char c = bytes[at];
            if (c == '\r') {
                column_ = 0;
                ++at;
            } else if (c == '\n') {
                column_ = 0;
                line_feed();
                ++at;
            } else if (c == '\x1b') {
                at = escape(bytes, at);
            } else if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') {
                ADD_FAILURE() << "a control character reached the terminal: " << int(c);
                ++at;
            } else {
                const std::size_t len =
                    std::max<std::size_t>(zemro::utf8_sequence_length(bytes, at), 1);
                if (column_ == size_.columns) {  // the right edge: the character goes below
                    column_ = 0;
                    line_feed();
                }
                screen_[row_][column_++] = bytes.substr(at, len);
                at += len;
            }
        }
    }

    // What a person sees: each row without its trailing blanks.
    std::vector<std::string> screen() const {
        std::vector<std::string> rows;
        for (const auto& cells : screen_) {
            std::string row;
            for (const std::string& cell : cells) row += cell;
            rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
        }
        return rows;
    }

private:
    void line_feed() {
        if (row_ + 1 < size_.rows) {
            ++row_;
            return;
        }
        screen_.erase(screen_.begin());
        screen_.emplace_back(size_.columns, " ");
    }

    std::size_t escape(const std::string& bytes, std::size_t at) {
        std::size_t end = at + 1;
        if (end >= bytes.size() || bytes[end] != '[') {
            ADD_FAILURE() << "not a CSI sequence at " << at;
            return at + 1;
        }
        ++end;
        std::size_t n = 0;
        bool given = false;
        while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end]))) {
            n = n * 10 + static_cast<std::size_t>(bytes[end++] - '0');
            given = true;
        }
        const char op = end < bytes.size() ? bytes[end] : '\0';
        if (op == 'A') {
            row_ -= std::min(row_, given ? std::max<std::size_t>(n, 1) : 1);
        } else if (op == 'K' && n == 2) {
            std::fill(screen_[row_].begin(), screen_[row_].end(), " ");
        } else if (op == 'J' && n == 0) {
            std::fill(screen_[row_].begin() + static_cast<std::ptrdiff_t>(column_),
                      screen_[row_].end(), " ");
            for (std::size_t r = row_ + 1; r < size_.rows; ++r)
                std::fill(screen_[r].begin(), screen_[r].end(), " ");
        } else {
            ADD_FAILURE() << "a sequence the console does not use: "
                          << bytes.substr(at, end - at + 1);
        }
        return end + 1;
    }

    TerminalSize size_;
    std::vector<std::vector<std::string>> screen_;
    std::size_t row_ = 0;
    std::size_t column_ = 0;
};

}  // namespace zemro::test
