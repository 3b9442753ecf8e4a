// The check on the core flow: every way it can end, each as the exact messages it posts, with a
// fake unit and a fake update server.
#include "flow_check.h"
#include "flow_fakes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zemro::update::testing {
namespace {

// A check is run against a FakeUnit and a FakeFetch, and what its Recorder kept is compared line
// by line with an expected list. For the outcome table that list has two halves: opening() gives
// what depends on the unit's version alone, and the row's tail gives what the manifest or the
// fetch leads to. run_check builds fresh fakes for each run and turns an exception into text, so
// posted lines, thrown errors and the release left behind can be examined together. The missing
// update address has a test with its own wiring, because it needs a finder that reports files
// passed over.
const std::string URL = "https://updates.example/latest.json";
// The two leading spaces belong to the message: behind the "log: " prefix the expected line has
// three, the form the check gives to details.
const std::string NO_UNIT_LINE = "  could not read the running version: no device";

// What every check posts before it reads the update address.
Lines opening(const std::string& v) {
    // Order counts, since the lists are compared whole. A reported version gives 8 lines here and
    // no unit gives 9, so the "offer" row with its tail of 4 expects 12 lines and "no unit"
    // expects 13.
    Lines lines = {"steps: false", "bar: false", "status: Checking... [busy]",
                   "log: ", "log: --- checking ---"};
    // The reason comes before the device line, which is posted even without a unit, with nothing
    // after "device: ".
    if (v.empty()) lines.push_back("log: " + NO_UNIT_LINE);
    lines.push_back("device: " + v);
    // The parentheses are needed: + binds tighter than ?:, so without them the condition would be
    // a pointer that is never null, and the line would be the "nothing" text without its prefix,
    // whatever v is.
    lines.push_back("log: unit reports: " +
                    (v.empty() ? "nothing - not connected, or already in upgrade mode" : v));
    // Posted before the fetch, so it is also expected where the server cannot be reached.
    lines.push_back("log: reading " + URL);
    return lines;
}

// The size is a JSON number here; another row gives it as the text "1", and both are posted as
// plain digits.
const std::string RELEASE = R"({"firmware":{"version":"1.1.17","file":"zemro-1.1.17.bin",)"
                            R"("size":208660,"url":"https://updates.example/zemro-1.1.17.bin"}})";

struct Row {
    const char* name;
    std::string unit;                 // the version the unit reports, "" for no unit
    std::optional<std::string> body;  // the manifest as served; none: the server is unreachable
    Lines tail;                       // what is posted after "reading ..."
    // A "fail: " line in the tail is a posted message and leaves this empty; only an exception
    // that leaves check_for_update fills it.
    std::string error = {};           // the error the check ends with, if any
};

struct CheckRun {
    Recorder posted;
    // A marker that none of the served bodies contains, so a manifest the check replaced can be
    // told from one it left alone.
    Release release = read_release(json{{"kept", "from before"}});
    std::string error;
};

// An empty unit_version leaves the fake unit as constructed, which the check reports as no device.
// An empty address stands for a finder that found none.
CheckRun run_check(const std::string& unit_version, const std::optional<std::string>& body,
                   const std::string& address = URL) {
    FakeClock clock;
    FakeUnit unit(clock);
    if (!unit_version.empty()) {
        unit.back_at = 0;
        unit.answer = unit_version;
    }
    FakeFetch fetch;
    // Without a body the fake has nothing to serve for URL, and its error, "Could not connect to
    // server", is what the unreachable row expects in the log.
    if (body) fetch.bodies.emplace_back(URL, *body);
    CheckRun run;
    try {
        // The release is changed in place and the lines go to run.posted, so both survive when the
        // check throws half-way.
        check_for_update(
            run.release, unit, [&](const auto&) { return address; }, std::ref(fetch),
            run.posted.sink());
    } catch (const std::exception& e) {
        // Stays empty when the check returns normally, including after a "fail: " message.
        run.error = e.what();
    }
    return run;
}

TEST(CheckFlow, EveryOutcomePostsItsExactMessages) {
    const std::string published =
        "log: published firmware: 1.1.17 (zemro-1.1.17.bin, 208660 bytes)";
    // clang-format off
    const Row rows[] = {
        {"offer", "1.1.16", RELEASE,
         {"server: 1.1.17", published,
          "status: Firmware 1.1.17 is available. Your unit is on 1.1.16. [busy]",
          "button: Update firmware"}},
        {"up to date", "1.1.17", RELEASE,
         {"server: 1.1.17", published, "status: Your firmware is up to date. [ok]",
          "button: Check again"}},
        {"unit ahead", "1.1.18", RELEASE,
         {"server: 1.1.17", published,
          "log: the unit is AHEAD of the published release - offering nothing",
          "status: Your unit is on 1.1.18, which is newer than the published release (1.1.17). "
          "Nothing to do. [ok]",
          "button: Check again"}},
        {"no unit", "", RELEASE,
         {"server: 1.1.17", published,
          "status: Connect the ZEMRO and check again, or use \"Install a firmware file...\" if it "
          "is already in upgrade mode. [idle]",
          "button: Check again"}},
        // Numbers that are not newer still earn the offer: only the same version or an older one
        // offers nothing.
        {"published version without a number", "1.1.16",
         R"({"firmware":{"version":"latest","file":"f.bin","size":"1"}})",
         {"server: latest", "log: published firmware: latest (f.bin, 1 bytes)",
          "status: Firmware latest is available. Your unit is on 1.1.16. [busy]",
          "button: Update firmware"}},
        {"equal only with zeros added", "1.1.13", R"({"firmware":{"version":"1.1.13.0"}})",
         {"server: 1.1.13.0", "log: published firmware: 1.1.13.0 (?, ? bytes)",
          "status: Firmware 1.1.13.0 is available. Your unit is on 1.1.13. [busy]",
          "button: Update firmware"}},
        {"firmware absent", "1.1.16", R"({"other":1})",
         {"server: ", "log: published firmware: none (?, ? bytes)",
          "fail: The update server does not list a firmware release yet."}},
        // No release is told before no unit.
        {"empty version and no unit", "", R"({"firmware":{"version":"","file":"f.bin"}})",
         {"server: ", "log: published firmware: none (f.bin, ? bytes)",
          "fail: The update server does not list a firmware release yet."}},
        {"server unreachable", "1.1.16", std::nullopt,
         {"log:   Could not connect to server",
          "fail: Could not reach the update server. Check the internet connection, or use "
          "\"Install a firmware file...\"."}},
        {"answer that does not parse", "1.1.16", "\xEF\xBB\xBF" + RELEASE,
         {"log:   The manifest begins with a byte-order mark.",
          "fail: Could not reach the update server. Check the internet connection, or use "
          "\"Install a firmware file...\"."}},
        {"manifest not an object", "1.1.16", R"([{"firmware":{"version":"1.1.17"}}])", {},
         "The update server's manifest is not a JSON object."},
        {"firmware not an object", "1.1.16", R"({"firmware":"1.1.17"})", {},
         "The manifest's \"firmware\" entry is not a JSON object."},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CheckRun run = run_check(row.unit, row.body);
        // Equality of the whole lists also catches an extra, missing or misplaced line. An empty
        // tail therefore demands that nothing is posted after "reading ..." before the error.
        EXPECT_EQ(run.posted.lines, opening(row.unit) + row.tail);
        // For rows without an error this demands that nothing was thrown.
        EXPECT_EQ(run.error, row.error);
    }
}

// The files passed over on the way to the address are details of the check, one line each.
TEST(CheckFlow, WithoutAnUpdateAddressNothingIsFetched) {
    FakeClock clock;
    FakeUnit unit(clock);
    unit.back_at = 0;
    unit.answer = "1.1.16";
    FakeFetch fetch;
    Recorder posted;
    Release release = read_release(json::object());
    // The line is handed over without indentation; the two spaces in the expected log line are
    // added by the check.
    const auto nothing_trusted = [](const isp::LogFn& passed_over) {
        passed_over("passed over /x/update-config.js: every account may change it.");
        // An empty address means none was found. The check answers with a posted failure, not an
        // exception: one thrown here would fail the test, as nothing catches it.
        return std::string();
    };
    // std::ref makes any call reach this very object; a copy would keep its own list, and
    // fetch.asked would be empty whatever happened.
    check_for_update(release, unit, nothing_trusted, std::ref(fetch), posted.sink());
    EXPECT_TRUE(fetch.asked.empty());
    const Lines expected = {
        "steps: false",
        "bar: false",
        "status: Checking... [busy]",
        "log: ",
        "log: --- checking ---",
        "device: 1.1.16",
        "log: unit reports: 1.1.16",
        "log:   passed over /x/update-config.js: every account may change it.",
        "log: no update address in WebPages2/js/update-config.js",
        "fail: Could not find the update address. Reinstall the ZEMRO DSP software, or use "
        "\"Install a firmware file...\"."};
    EXPECT_EQ(posted.lines, expected);
}

TEST(CheckFlow, TheManifestIsKeptOnceItParsesEvenWhenItsReleaseIsUnreadable) {
    // Must equal the marker CheckRun starts with, or the "unchanged" comparisons fail.
    const json before = {{"kept", "from before"}};
    // Kept: anything that parsed, also a release the check then refuses.
    EXPECT_EQ(run_check("1.1.16", RELEASE).release.manifest, json::parse(RELEASE));
    // run_check keeps the exception as text, so the manifest can still be read after the refusal.
    EXPECT_EQ(run_check("1.1.16", R"({"firmware":[1]})").release.manifest,
              json::parse(R"({"firmware":[1]})"));
    EXPECT_EQ(run_check("", R"({})").release.manifest, json::object());
    // Unchanged: nothing fetched, or nothing that parsed.
    EXPECT_EQ(run_check("1.1.16", std::nullopt).release.manifest, before);
    EXPECT_EQ(run_check("1.1.16", "{\"firmware\":").release.manifest, before);
    // The fake could serve RELEASE, but with no address it is not asked, so the old manifest
    // stays.
    EXPECT_EQ(run_check("1.1.16", RELEASE, "").release.manifest, before);
}

}  // namespace
}  // namespace zemro::update::testing
