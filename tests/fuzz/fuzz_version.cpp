// Version rules on any two texts: a version is read as numbers, comparison is a strict order on
// what can be read, and nothing unreadable is ever newer or the same.
#include "fuzz_check.h"
#include "version.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zemro::update;
using zemro::fuzz::check;

namespace {

bool well_formed(const Version& v) {
    for (const Component& c : v) {
        if (c.empty() ||
            !std::all_of(c.begin(), c.end(), [](char d) { return d >= '0' && d <= '9'; }))
            return false;
        if (c.size() > 1 && c[0] == '0') return false;  // leading zeros carry no weight
    }
    return true;
}

// Equal once the shorter is extended with zero components.
bool equal_extended(Version a, Version b) {
    const std::size_t n = std::max(a.size(), b.size());
    a.resize(n, "0");
    b.resize(n, "0");
    return a == b;
}

std::string dotted(const std::vector<unsigned>& numbers) {
    std::string text;
    for (unsigned n : numbers) text += (text.empty() ? "" : ".") + std::to_string(n);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zemro::fuzz::Input in(data, size);
    const std::string a(in.until('\n'));
    const std::string b(in.until('\n'));
    const std::string detail = a + " | " + b;

    const Version pa = parts(a), pb = parts(b);
    check(well_formed(pa) && well_formed(pb),
          "components are decimal numbers without leading zeros", detail);
    check(!newer(a, a), "nothing is newer than itself", a);
    check(same(a, a) == !pa.empty(), "a readable version is the same as itself", a);
    check(!(newer(a, b) && newer(b, a)), "newer is antisymmetric", detail);
    check(same(a, b) == same(b, a), "same is symmetric", detail);
    if (same(a, b)) check(!newer(a, b) && !newer(b, a), "the same is never newer", detail);
    if (pa.empty() || pb.empty()) {
        check(!newer(a, b) && !newer(b, a) && !same(a, b),
              "an unreadable version is never newer and never the same", detail);
    } else {
        // Exactly one holds: a is newer, b is newer, or they are equal as numbers.
        const int holding = newer(a, b) + newer(b, a) + equal_extended(pa, pb);
        check(holding == 1, "readable versions are ordered", detail);
        check(same(a, b) == (pa == pb), "same means equal component for component and in length",
              detail);
    }

    // Versions made of numbers: compared as numbers, never as text ("1.1.9" < "1.1.13").
    std::vector<unsigned> x, y;
    const std::size_t nx = 1 + in.byte() % 4, ny = 1 + in.byte() % 4;
    for (std::size_t i = 0; i < nx; ++i) x.push_back(in.byte() * 256u + in.byte());
    for (std::size_t i = 0; i < ny; ++i) y.push_back(in.byte() * 256u + in.byte());
    std::vector<unsigned> xe = x, ye = y;
    xe.resize(std::max(nx, ny), 0);
    ye.resize(std::max(nx, ny), 0);
    const std::string tx = "V" + dotted(x), ty = dotted(y) + "-beta";
    check(newer(tx, ty) == (xe > ye), "versions compare as numbers", tx + " | " + ty);
    check(newer(ty, tx) == (ye > xe), "versions compare as numbers", ty + " | " + tx);
    return 0;
}
