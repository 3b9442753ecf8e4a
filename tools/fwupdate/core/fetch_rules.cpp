/*
 * Decides by an address's prefix and the redirect count whether a fetch may go on, and words the
 * failures the HTTPS clients share.
 */
#include "fetch_rules.h"

#include "error_report.h"
#include "text_helpers.h"

namespace zemro::update {

namespace {

// Whether `text` begins with the lower-case `prefix`, in any case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    // A text shorter than the prefix is compared whole and simply doesn't match.
    return lower_ascii(text.substr(0, prefix.size())) == prefix;
}

}  // namespace

bool is_https(std::string_view url) { return starts_with_nocase(url, "https://"); }

void require_https(const std::string& url) {
    if (!is_https(url)) raise("refusing to fetch over anything but https: " + url);
}

void check_redirect(const std::string& next, int hop) {
    if (starts_with_nocase(next, "http://")) raise("the server redirected to plain http");
    require_https(next);
    // `hop` starts at 0, so hop 9 is the tenth redirect and passes, while hop 10 fails.
    if (hop >= FETCH_MAX_REDIRECTS)
        raise(printf_text("Maximum (%d) redirects followed", FETCH_MAX_REDIRECTS));
}

void raise_status(long status) {
    raise(printf_text("The requested URL returned error: %ld", status));
}

// Fractions survive the conversion: 1500 ms reads as 1.5 seconds.
void raise_stalled(std::chrono::milliseconds timeout) {
    raise(printf_text("Timed out: the server sent no data for %g seconds.",
                      std::chrono::duration<double>(timeout).count()));
}

}  // namespace zemro::update
