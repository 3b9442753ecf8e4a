/*
 * Shows the attempts of a watch either as a screen redrawn in place or as a log of timed lines.
 * Each event method that has something to show asks in_place_size which form fits at that moment,
 * so a resized terminal can change the form between two events. Both forms read the caller's list
 * of attempts together with the state kept here. An end must come through changed, because the
 * counts and the list of last attempts rest on what it records in ended_.
 */
#include "watch_console.h"

#include "attempt_text.h"
#include "text_helpers.h"

#include <algorithm>

namespace zemro::bench_flasher {

namespace {

// Built once by the constructor and kept as text, so the console holds no reference to the image.
std::string image_heading(const FlashImage& image) {
    return printable_text("image  " + image.name) +
           printf_text("  checksum %04x  sha-256 ", image.sum) + image.sha256.substr(0, 12);
}

}  // namespace

WatchConsole::WatchConsole(std::ostream& out, TerminalSizeFn terminal, const FlashImage& image,
                           bool dry_run, std::function<WallClock::time_point()> now)
    : out_(out),
      terminal_(std::move(terminal)),
      heading_(image_heading(image)),
      dry_run_(dry_run),
      now_(std::move(now)),
      live_(out) {}

void WatchConsole::start(const std::vector<UnitStatus>& attempts) {
    if (const auto size = in_place_size(attempts))
        live_.draw(screen(attempts, *size), *size);
    else
        append(heading_);
    out_.flush();
}

void WatchConsole::arrived(const std::vector<UnitStatus>& attempts, std::size_t attempt) {
    show(attempts, attempt);
    out_.flush();
}

void WatchConsole::changed(const std::vector<UnitStatus>& attempts, std::size_t attempt) {
    const UnitStatus& u = attempts[attempt];
    // Only the first report of an end counts: a second entry in ended_ would list the attempt
    // twice and make running too small.
    const bool ends = u.ended() && std::find(ended_.begin(), ended_.end(), attempt) == ended_.end();
    if (ends) {
        ended_.push_back(attempt);
        ++(u.step == UnitStep::written ? written_ : u.step == UnitStep::dry_run ? read_ : failed_);
    }
    show(attempts, attempt);
    // The screen has the counts in its second row; a log gets them after the line that tells of
    // the end.
    if (ends && !in_place_size(attempts)) append(counts(attempts));
    out_.flush();
}

void WatchConsole::note(const std::vector<UnitStatus>& attempts, std::size_t attempt,
                        const std::string& text) {
    const UnitStatus& u = attempts[attempt];
    const std::string line = printable_text(printf_text("#%zu ", u.attempt) + u.path + ":" + text);
    if (const auto size = in_place_size(attempts)) {
        // Above the screen, which is drawn again under it.
        live_.above("   " + line, size);
        live_.draw(screen(attempts, *size), *size);
    } else {
        append(line);
    }
    out_.flush();
}

void WatchConsole::left(const std::vector<UnitStatus>& attempts, const std::string& path) {
    // On the screen a unit that left changes nothing; a log tells when it was taken away.
    if (!in_place_size(attempts)) append(printable_text(path) + " left the bus.");
    out_.flush();
}

void WatchConsole::stopping(const std::vector<UnitStatus>& attempts, const std::string& why) {
    stopping_.clear();
    // Splits at line breaks. For "a\nb" the pieces start at 0 and 2, then from becomes 4, past the
    // size of 3, and the loop ends. An empty text still gives one empty line.
    for (std::size_t from = 0; from <= why.size();) {
        const std::size_t end = std::min(why.find('\n', from), why.size());
        stopping_.push_back(printable_text(why.substr(from, end - from)));
        from = end + 1;
    }
    if (const auto size = in_place_size(attempts))
        live_.draw(screen(attempts, *size), *size);
    else
        for (const std::string& line : stopping_) append(line);
    out_.flush();
}

void WatchConsole::finish() {
    live_.leave();
    out_.flush();
}

std::optional<TerminalSize> WatchConsole::in_place_size(
    const std::vector<UnitStatus>& attempts) const {
    if (!terminal_) return std::nullopt;
    const std::optional<TerminalSize> size = terminal_();
    // A line needs at least one character besides the column kept free; the cursor needs the
    // row under the last line. The heading, the counts, the stop and every unit being written
    // must fit; the last attempts take what rows are left.
    if (!size || size->columns < 2) return std::nullopt;
    // Heading and counts take 2 rows and the cursor 1: with two stop lines and three running
    // units, 8 rows are needed.
    const std::size_t needed = 2 + stopping_.size() + running(attempts) + 1;
    if (needed > size->rows) return std::nullopt;
    return size;
}

std::vector<std::string> WatchConsole::screen(const std::vector<UnitStatus>& attempts,
                                              TerminalSize size) const {
    std::vector<std::string> lines = {"   " + heading_, "   " + counts(attempts)};
    for (const std::string& line : stopping_) lines.push_back("   " + line);
    for (const UnitStatus& u : attempts)
        if (!u.ended()) lines.push_back("   " + attempt_line(u));
    // Cannot wrap below zero, since in_place_size has checked the rows. With 12 rows, three
    // running units and no stop lines, 12 - 1 - 5 leaves 6 rows for ended attempts.
    const std::size_t room = std::min(size.rows - 1 - lines.size(), LAST_ATTEMPTS_SHOWN);
    for (auto it = ended_.rbegin();
         it != ended_.rend() && it - ended_.rbegin() < std::ptrdiff_t(room); ++it)
        lines.push_back("   " + attempt_line(attempts[*it]));
    // The row arithmetic counts one row for each line, so a long path must not spill into a
    // second.
    for (std::string& line : lines) line = fit_row(line, size.columns);
    return lines;
}

void WatchConsole::show(const std::vector<UnitStatus>& attempts, std::size_t attempt) {
    // Widths grow before anything is drawn, so this attempt's own line is already aligned.
    widen(attempts[attempt]);
    if (const auto size = in_place_size(attempts)) {
        live_.draw(screen(attempts, *size), *size);
        return;
    }
    // Lines drawn in place before stay as they are; what follows is appended under them.
    live_.leave();
    if (appended_.size() < attempts.size()) {
        appended_.resize(attempts.size());
        tenths_.resize(attempts.size(), -2);
    }
    const UnitStatus& u = attempts[attempt];
    // During the write only every tenth percent makes a line, so a log stays readable.
    const int tenth = u.step != UnitStep::writing ? -2 : u.percent < 0 ? -1 : u.percent / 10;
    // 31 and 37 percent both give 3, so the second adds no line; 40 gives 4 and does. Another step
    // stores -2, so a write that follows it starts with a line.
    if (u.step == UnitStep::writing && tenth == tenths_[attempt]) return;
    tenths_[attempt] = tenth;
    std::string line = attempt_line(u);
    if (line == appended_[attempt]) return;
    append(line);
    appended_[attempt] = std::move(line);
}

void WatchConsole::append(const std::string& line) {
    out_ << utc_text(now_()) << "  " << line << '\n';
}

std::string WatchConsole::attempt_line(const UnitStatus& u) const {
    // The id column is ten wide, for 0x and eight digits, and stays blank while the id is unknown.
    const std::string id = u.device_id ? printf_text("0x%08x", *u.device_id) : "";
    return printable_text(printf_text("#%-*zu  %-*s  %-10s  ", static_cast<int>(number_width_),
                                      u.attempt, static_cast<int>(path_width_), u.path.c_str(),
                                      id.c_str()) +
                          step_text(u, true));
}

std::string WatchConsole::counts(const std::vector<UnitStatus>& attempts) const {
    const std::size_t now = running(attempts);
    if (dry_run_) return printf_text("%zu read, %zu failed, %zu being read", read_, failed_, now);
    return printf_text("%zu written, %zu failed, %zu being written", written_, failed_, now);
}

// Whatever has no entry in ended_ counts as running, including a unit that has arrived but not
// started.
std::size_t WatchConsole::running(const std::vector<UnitStatus>& attempts) const {
    return attempts.size() - ended_.size();
}

// Widths never shrink: attempt 10 widens the number column to 2, and log lines already written
// keep their old width.
void WatchConsole::widen(const UnitStatus& u) {
    path_width_ = std::max(path_width_, u.path.size());
    number_width_ = std::max(number_width_, std::to_string(u.attempt).size());
}

}  // namespace zemro::bench_flasher
