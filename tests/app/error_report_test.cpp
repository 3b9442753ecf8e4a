// Where an error report says an error arose: the function by the name a person reads, and the
// file relative to the source root, whatever folder the program was built in.
#include "error_report.h"

#include <gtest/gtest.h>

#include <string>

namespace zemro::test_place {

// Checks the place that an error report names, and how a compiler's full function signature is cut
// to a short name. Thrower raises an error from a member function and keeps the line of the raise
// in a static field, which the first test reads after the catch to build the expected report. The
// second test raises nothing and goes through a table of signatures.
struct Thrower {
    static int line_of_raise;
    void fail() const {
        // Counts on raise standing on the very next line; a line put between them makes the
        // expected number wrong.
        line_of_raise = __LINE__ + 1;
        raise("The unit did not answer.");
    }
};
int Thrower::line_of_raise = 0;

}  // namespace zemro::test_place

namespace {

TEST(ErrorReport, NamesTheFunctionShortAndTheFileFromTheSourceRoot) {
    std::string report;
    try {
        zemro::test_place::Thrower{}.fail();
    } catch (...) {
        // current_exception gives the error only while it is being handled, so the report is made
        // inside the catch.
        report = zemro::error_report(std::current_exception());
    }
    EXPECT_EQ(report, "Error report (the first error first):\n"
                      "  raised in Thrower::fail (tests/app/error_report_test.cpp:" +
                          std::to_string(zemro::test_place::Thrower::line_of_raise) +
                          ")\n"
                          "runtime_error: The unit did not answer.");
}

TEST(ShortFunctionName, KeepsClassAndLambdaDropsTheRest) {
    const struct {
        // Spaces and colons inside template brackets must not mislead the cut: the std::map
        // returned by zemro::update::f leaves nothing behind in "f".
        const char* signature;
        const char* name;
    } cases[] = {
        {"std::vector<unsigned char> zemro::isp::ISP::send(std::span<const unsigned char>) const",
         "ISP::send"},
        {"zemro::isp::ISP::ISP(zemro::isp::Handle&&)", "ISP::ISP"},
        {"void zemro::ui::Updater::_pump()", "Updater::_pump"},
        {"const std::string& zemro::update::{anonymous}::text_of(const char*)", "text_of"},
        {"zemro::(anonymous namespace)::g(std::map<int, int>)", "g"},  // clang's spelling
        {"static void zemro::isp::ISP::t(T) [with T = int]", "ISP::t"},
        {"std::map<int, std::basic_string<char> > zemro::update::f() noexcept", "f"},
        {"zemro::update::check(std::function<void(const std::string&)>)::<lambda()>",
         "check::<lambda>"},
        {"zemro::isp::ISP::send(int) const::<lambda(int)>", "ISP::send::<lambda>"},
        {"int main(int, char**)", "main"},
    };
    for (const auto& c : cases) EXPECT_EQ(zemro::short_function_name(c.signature), c.name);
}

}  // namespace
