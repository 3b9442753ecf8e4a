// The download on the core flow: the image is compared with each value the manifest gives, in
// order, and refused at the first that differs; nothing is compared where the manifest is silent.
#include "flow_download.h"
#include "flow_fakes.h"

#include "isp.h"
#include "sha256.h"
#include "text_helpers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zemro::update::testing {
namespace {

// A fixed body is served for the address in a manifest built to match it, and each row then bends
// that manifest by a few keys. manifest_with makes the matching version and applies the changes,
// run_download turns the outcome into either a result or an error text, and fetched_lines gives
// the messages expected up to the comparisons. The expected SHA-256 and checksum come from the
// program's own functions, so these tests cover how values are compared and not whether the sums
// themselves are right.
const std::string IMAGE_URL = "https://updates.example/zemro-1.1.17.bin";
// The length is written out as 20 in the expected messages and in the size rows, so a change to
// this text has to be carried over there.
const std::string BODY = "firmware image bytes";  // 20 bytes

// Padded with zeros to four digits: a sum of 0x1a becomes "001a".
std::string sum_of(const std::string& body) {
    return zemro::printf_text("%04x",
                              isp::checksum16(std::vector<std::uint8_t>(body.begin(), body.end())));
}

std::string sha_of(const std::string& body) {
    return sha256_hex(std::vector<std::uint8_t>(body.begin(), body.end()));
}

// The published release for BODY; `changes` replace keys, or remove them when null.
json manifest_with(const std::map<std::string, json>& changes) {
    json firmware = {{"version", "1.1.17"},
                     {"url", IMAGE_URL},
                     {"size", BODY.size()},
                     {"sha256", sha_of(BODY)},
                     {"checksum", sum_of(BODY)}};
    // A null erases its key, so a row can make the manifest silent about a value; a key that is
    // present with the value null cannot be built this way.
    for (const auto& [key, value] : changes) {
        if (value.is_null())
            firmware.erase(key);
        else
            firmware[key] = value;
    }
    return {{"firmware", firmware}};
}

// Everything the download posts up to its comparisons, for BODY.
Lines fetched_lines() {
    // Size and sums are those of the bytes received, not the manifest's claims, so the same lines
    // hold for rows whose manifest differs. The first four come before the fetch and the last
    // three after it.
    return {"status: Downloading firmware 1.1.17... [busy]",
            "log: ",
            "log: --- downloading ---",
            "log: " + IMAGE_URL,
            "log: 20 bytes",
            "log: sha256   " + sha_of(BODY),
            "log: checksum " + sum_of(BODY)};
}

// Either result or error is filled: a download that throws leaves result empty.
struct DownloadRun {
    Recorder posted;
    std::optional<Download> result;
    std::string error;
};

DownloadRun run_download(const json& manifest) {
    FakeFetch fetch;
    // Served under IMAGE_URL only, which is why the rows leave "url" alone.
    fetch.bodies.emplace_back(IMAGE_URL, BODY);
    DownloadRun run;
    try {
        // read_release stands inside the try as well, so an error from reading the manifest would
        // also end up in run.error.
        run.result = download_update(read_release(manifest), std::ref(fetch), run.posted.sink());
    } catch (const std::exception& e) {
        run.error = e.what();
    }
    return run;
}

TEST(DownloadFlow, AnImageThatDiffersFromTheManifestIsRefusedAtTheFirstDifference) {
    // clang-format off
    const struct {
        const char* name;
        std::map<std::string, json> changes;
        std::string error;
    } rows[] = {
        {"size", {{"size", 19}},
         "The download is 20 bytes and the manifest says 19. Nothing was written."},
        {"size with a fraction", {{"size", 21.5}},
         "The download is 20 bytes and the manifest says 21.5. Nothing was written."},
        {"size as the text zero", {{"size", "0"}},
         "The download is 20 bytes and the manifest says 0. Nothing was written."},
        {"size that is not a whole number", {{"size", "twenty"}},
         "The manifest gives the image size as twenty, which is not a whole number. Nothing was "
         "written."},
        {"size true", {{"size", true}},
         "The manifest gives the image size as true, which is not a whole number. Nothing was "
         "written."},
        {"sha256", {{"sha256", std::string(64, 'a')}},
         "The download does not match its published SHA-256. Nothing was written."},
        {"checksum", {{"checksum", "0000"}},
         "The download does not match its published checksum. Nothing was written."},
        {"checksum as a number", {{"checksum", 1234}},
         "The download does not match its published checksum. Nothing was written."},
        // The size is compared first, the SHA-256 before the checksum.
        {"size and sha256", {{"size", 21}, {"sha256", std::string(64, 'a')}},
         "The download is 20 bytes and the manifest says 21. Nothing was written."},
        {"sha256 and checksum", {{"sha256", std::string(64, 'a')}, {"checksum", "0000"}},
         "The download does not match its published SHA-256. Nothing was written."},
    };
    // clang-format on
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const DownloadRun run = run_download(manifest_with(row.changes));
        // The message quotes the manifest's value as given, though only its whole part is
        // compared: 21.5 counts as 21, differs from 20 and is reported as 21.5.
        EXPECT_EQ(run.error, row.error);
        EXPECT_FALSE(run.result);
        // The sums are logged even for a refused image, and the "verified" line must be absent.
        EXPECT_EQ(run.posted.lines, fetched_lines());
    }
}

TEST(DownloadFlow, AnImageIsVerifiedAgainstWhatTheManifestGivesAndNothingMore) {
    std::string upper = sum_of(BODY);
    // The cast to unsigned char is needed because toupper is undefined for a negative char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string upper_sha = sha_of(BODY);
    for (char& c : upper_sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Upper-case sums and a size given as text with spaces around it still match. A missing key,
    // the number 0 and an empty text count as not given, whereas the text "0" as size and "0000"
    // as checksum are real values and are refused in the test above.
    const std::map<std::string, json> passing[] = {
        {},
        {{"size", "  20 "}, {"checksum", upper}, {"sha256", upper_sha}},
        {{"size", 20.9}},  // cut to its whole part, not rounded
        {{"size", json()}, {"sha256", json()}, {"checksum", json()}},
        {{"size", 0}, {"sha256", ""}, {"checksum", 0}},
    };
    for (const auto& changes : passing) {
        SCOPED_TRACE(json(changes).dump());
        const DownloadRun run = run_download(manifest_with(changes));
        EXPECT_EQ(run.error, "");
        // Has to stop the test here, since the lines below dereference the result.
        ASSERT_TRUE(run.result);
        EXPECT_EQ(std::string(run.result->image.begin(), run.result->image.end()), BODY);
        EXPECT_EQ(run.result->target, "1.1.17");
        Lines expected = fetched_lines();
        // Posted even when the manifest gives no value at all and nothing was compared.
        expected.push_back("log: verified against the manifest");
        EXPECT_EQ(run.posted.lines, expected);
    }
}

TEST(DownloadFlow, AFetchThatFailsOrIsRefusedEndsItWithTheFetchsError) {
    // The window's initial manifest, an empty object: the real fetch refuses the empty address
    // before sending anything.
    Recorder posted;
    try {
        // The real fetch needs no server here, because it looks at the scheme before it connects.
        download_update(read_release(json::object()), https_fetch, posted.sink());
        // Records a failure without throwing, so the catch below does not swallow it.
        ADD_FAILURE() << "the empty address was fetched";
    } catch (const std::exception& e) {
        // The message ends with the refused address, which is empty, hence the trailing space.
        EXPECT_EQ(std::string(e.what()), "refusing to fetch over anything but https: ");
    }
    // The empty object has no version or address, so both are posted as empty text.
    const Lines refused = {"status: Downloading firmware ... [busy]",
                           "log: ", "log: --- downloading ---", "log: "};
    EXPECT_EQ(posted.lines, refused);

    // Given no bodies, so the fetch of IMAGE_URL fails.
    FakeFetch unreachable;
    Recorder failed;
    try {
        download_update(read_release(manifest_with({})), std::ref(unreachable), failed.sink());
        ADD_FAILURE() << "the download did not fail";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Could not connect to server");
    }
    const Lines all = fetched_lines();
    // Only the four lines before the fetch: the size and the sums need the bytes that did not
    // arrive.
    EXPECT_EQ(failed.lines, Lines(all.begin(), all.begin() + 4));
}

}  // namespace
}  // namespace zemro::update::testing
