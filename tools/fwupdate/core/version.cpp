/*
 * Orders version texts number by number: parts() cuts a text into digit strings, which newer() and
 * same() compare without converting them, so a long number cannot overflow.
 */
#include "version.h"

#include <algorithm>

namespace zemro::update {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Strips leading zeros but keeps one digit: "007" gives "7", "000" gives "0".
Component normal(std::string_view digits) {
    auto first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? Component("0") : Component(digits.substr(first));
}

// <0, 0, >0 as a is smaller, equal or larger than b.
int compare(const Component& a, const Component& b) {
    // With no leading zeros the longer number is the larger: "10" beats "9", which text order
    // would reverse.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

}  // namespace

// Text before the first digit is skipped, so "v1.02-3" gives 1 and 2.
Version parts(std::string_view v) {
    Version out;
    std::size_t i = 0;
    while (i < v.size() && !is_digit(v[i])) ++i;
    while (i < v.size() && is_digit(v[i])) {
        std::size_t end = i;
        while (end < v.size() && is_digit(v[end])) ++end;
        out.push_back(normal(v.substr(i, end - i)));
        // A dot continues the version only when a digit follows it.
        if (end + 1 < v.size() && v[end] == '.' && is_digit(v[end + 1]))
            i = end + 1;
        else
            break;
    }
    return out;
}

bool newer(std::string_view a, std::string_view b) {
    const Version pa = parts(a), pb = parts(b);
    if (pa.empty() || pb.empty()) return false;
    const Component zero = "0";
    for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        int c = compare(i < pa.size() ? pa[i] : zero, i < pb.size() ? pb[i] : zero);
        if (c != 0) return c > 0;
    }
    return false;
}

// Missing parts are not padded here: "1.2" and "1.2.0" are not the same, yet neither is newer.
bool same(std::string_view a, std::string_view b) {
    const Version pa = parts(a), pb = parts(b);
    return !pa.empty() && pa == pb;
}

}  // namespace zemro::update
