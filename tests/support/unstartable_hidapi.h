// The reason that the test library which loads but does not start (unstartable_hidapi.cpp) gives
// from hid_error(NULL), with letters outside ASCII to show that it reaches people as UTF-8.
#pragma once

namespace zemro::test {

inline constexpr const wchar_t* UNSTARTABLE_REASON_WIDE =
    L"the test library r\u00e9fuses to start (\u03a9)";
inline constexpr const char* UNSTARTABLE_REASON = "the test library r\u00e9fuses to start (\u03a9)";

}  // namespace zemro::test
