// Version rules: versions are read out of free text and compared as sequences of numbers, never
// as text ("1.1.9" is older than "1.1.13").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zemro::update {

// One component of a version: its decimal digits without leading zeros ("0" for zero), so that
// components of any length compare by value without overflow.
using Component = std::string;
using Version = std::vector<Component>;

// The first run of dotted decimal numbers in `v` ("V1.1.13" gives 1, 1, 13); empty when the text
// holds no digit 0-9.
Version parts(std::string_view v);

// True when the version in `a` is strictly newer than the one in `b`, the shorter one extended
// with zeros; false when either is unreadable.
bool newer(std::string_view a, std::string_view b);

// True when both are readable and identical component for component and in length.
bool same(std::string_view a, std::string_view b);

}  // namespace zemro::update
