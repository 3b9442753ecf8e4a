// Downloads against a real HTTPS server on 127.0.0.1 whose certificates come from a test CA. The
// tests of the Fetch suite use the server all of this program's tests share; the others need a
// server of their own.
#include "fetch.h"

#include "https_test_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>

using namespace zemro::update;
using ::testing::Eq;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using zemro::test::HttpsServer;

namespace {

// The size pattern the server sends: byte i is i modulo 256.
bool is_pattern(const std::vector<std::uint8_t>& body) {
    for (std::size_t i = 0; i < body.size(); ++i)
        if (body[i] != static_cast<std::uint8_t>(i)) return false;
    return true;
}

std::string error_of(const std::string& url, std::chrono::milliseconds timeout = FETCH_TIMEOUT,
                     std::size_t limit = FETCH_LIMIT) {
    try {
        fetch(url, timeout, limit);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

class Fetch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        zemro::test::trust_test_ca();
        server_ = HttpsServer::shared();
    }
    static void TearDownTestSuite() { server_.reset(); }
    static std::unique_ptr<HttpsServer> server_;
};
std::unique_ptr<HttpsServer> Fetch::server_;

TEST_F(Fetch, GetsTheBodyWithOurHeadersAndNoCompression) {
    const auto body = fetch(server_->url("/t/headers"));
    const auto seen = nlohmann::json::parse(body);
    std::map<std::string, std::string> headers;
    for (const auto& h : seen) headers[h[0].get<std::string>()] = h[1].get<std::string>();
    EXPECT_EQ(headers["User-Agent"], "ZEMRO Firmware Update");
    EXPECT_EQ(headers["Accept"], "*/*");
    EXPECT_EQ(headers.count("Accept-Encoding"), 0u);
    EXPECT_EQ(headers.count("Authorization"), 0u);
    // Host, User-Agent and Accept; besides them at most a word that the connection closes after
    // the answer (WinHTTP may say so), never one that keeps it open.
    if (headers.count("Connection")) {
        EXPECT_EQ(headers["Connection"], "close");
    }
    EXPECT_EQ(headers.size() - headers.count("Connection"), 3u) << seen.dump();

    // Credentials in the address are not sent either.
    std::string with_user = server_->url("/t/headers");
    with_user.insert(8, "someone:secret@");
    const auto seen_with_user = nlohmann::json::parse(fetch(with_user));
    for (const auto& h : seen_with_user) EXPECT_NE(h[0].get<std::string>(), "Authorization");

    const auto bin = fetch(server_->url("/t/body/100000"));
    EXPECT_EQ(bin.size(), 100000u);
    EXPECT_TRUE(is_pattern(bin));
}

TEST_F(Fetch, SchemeInCapitalsIsFetched) {
    std::string url = server_->url("/t/body/10");
    url.replace(0, 5, "HTTPS");
    EXPECT_EQ(fetch(url).size(), 10u);
}

TEST_F(Fetch, RefusesAnythingButHttpsBeforeSendingAnything) {
    const auto before = server_->requests().size();
    const std::string port = std::to_string(server_->port());
    for (std::string url :
         {"http://127.0.0.1:" + port + "/t/empty",
          " " + server_->url("/t/empty"),  // leading space kept in the text
          std::string("ftp://127.0.0.1/x"), std::string(""), std::string("https:/127.0.0.1/x")})
        EXPECT_EQ(error_of(url), "refusing to fetch over anything but https: " + url);
    EXPECT_EQ(server_->requests().size(), before);
}

TEST_F(Fetch, FollowsRedirectsThatStayOnHttps) {
    const auto body = fetch(server_->url("/t/redirect?to=" + server_->url("/t/body/77")));
    EXPECT_EQ(body.size(), 77u);
    EXPECT_TRUE(is_pattern(body));
    // A relative address resolves against the one redirected from, and chains are followed.
    const auto chained = fetch(server_->url("/t/redirect?to=/t/redirect%3Fto%3D/t/body/5"));
    EXPECT_EQ(chained.size(), 5u);
}

TEST_F(Fetch, RedirectToPlainHttpEndsTheFetch) {
    // A plain http listener behind the redirect would see the request if one were sent; the
    // server's own port stands in for it, and its log must show only the redirect.
    for (const char* scheme : {"http", "HTTP", "Http"}) {
        const auto before = server_->requests().size();
        std::string plain = server_->url("/t/never");
        plain.replace(0, 5, scheme);
        EXPECT_EQ(error_of(server_->url("/t/redirect?to=" + plain)),
                  "the server redirected to plain http");
        const auto log = server_->requests();
        ASSERT_EQ(log.size(), before + 1);
        EXPECT_THAT(log.back(), HasSubstr("/t/redirect"));
    }
}

TEST_F(Fetch, StatusOutsideSuccessFailsWithTheClientsDescription) {
    EXPECT_EQ(error_of(server_->url("/t/status/404")), "The requested URL returned error: 404");
    EXPECT_EQ(error_of(server_->url("/t/status/500")), "The requested URL returned error: 500");
    EXPECT_THAT(error_of(server_->url("/t/status/304")), HasSubstr("304"));
    EXPECT_EQ(fetch(server_->url("/t/status/204")).size(), 0u);
}

TEST_F(Fetch, BodyIsCutAtTheLimitWithoutAnError) {
    struct Case {
        const char* path;
        std::size_t limit, expected;
    };
    const Case cases[] = {
        {"/t/body/70000", 70000, 70000},    // exactly at the limit: whole
        {"/t/body/70001", 70000, 70000},    // one over: cut
        {"/t/body/200000", 70000, 70000},   // far over: cut, the rest unread
        {"/t/stream/70000", 70000, 70000},  // no announced length
        {"/t/stream/90000", 70000, 70000}, {"/t/stream/5", 70000, 5},
    };
    for (const auto& c : cases) {
        const auto body = fetch(server_->url(c.path), FETCH_TIMEOUT, c.limit);
        EXPECT_EQ(body.size(), c.expected) << c.path;
        EXPECT_TRUE(is_pattern(body)) << c.path;
    }
}

TEST_F(Fetch, EmptyBodyGivesZeroBytes) { EXPECT_TRUE(fetch(server_->url("/t/empty")).empty()); }

TEST_F(Fetch, StallingServerTimesOut) {
    using namespace std::chrono_literals;
    for (const char* path : {"/t/stall-head", "/t/stall-body"}) {
        const auto started = std::chrono::steady_clock::now();
        const std::string error = error_of(server_->url(path), 300ms);
        EXPECT_THAT(error, Eq("Timed out: the server sent no data for 0.3 seconds.")) << path;
        // A sanity bound only: far below the server's 30-second stall.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << path;
    }
}

TEST(FetchTimeout, ConnectingAndWaitingForTheAnswerEachHaveTheirOwnTimeOut) {
    // Each wait stays well inside the time-out, but the two together do not: a fetch that counts
    // the wait for the answer from the start of the connection gives up half-way.
    using namespace std::chrono_literals;
    zemro::test::trust_test_ca();
    HttpsServer slow(HttpsServer::Cert::good, {}, 1200);
    const auto body = fetch(slow.url("/t/slow-head/1200"), 2000ms);
    EXPECT_EQ(std::string(body.begin(), body.end()), "late\n");
}

TEST(FetchCertificates, UntrustedCertificateAndWrongHostFail) {
    zemro::test::trust_test_ca();
    HttpsServer untrusted(HttpsServer::Cert::untrusted);
    EXPECT_THAT(error_of(untrusted.url("/t/empty")), HasSubstr("certificate"));
    EXPECT_TRUE(untrusted.requests().empty());

    HttpsServer wrong_host(HttpsServer::Cert::wrong_host);
    EXPECT_THAT(error_of(wrong_host.url("/t/empty")), HasSubstr(HttpsServer::host()));
    EXPECT_TRUE(wrong_host.requests().empty());

#ifndef _WIN32
    // With the test CA no longer trusted, even the good server is refused. (On Windows the CA is
    // trusted through the root store, which the test programs running at the same time share.)
    const auto good = HttpsServer::shared();
    EXPECT_EQ(fetch(good->url("/t/body/3")).size(), 3u);
    unsetenv("SSL_CERT_FILE");
    setenv("CURL_CA_BUNDLE", "/nonexistent/ca.pem", 1);
    EXPECT_NE(error_of(good->url("/t/body/3")), "(no error)");
    zemro::test::trust_test_ca();
#endif
}

TEST(FetchConnection, NothingListeningFails) {
    zemro::test::trust_test_ca();
    const zemro::test::ClosedPort closed;
    EXPECT_THAT(error_of("https://127.0.0.1:" + std::to_string(closed.port()) + "/t/empty"),
                HasSubstr("onnect"));
}

TEST(FetchClient, NamesItselfAndItsVersion) {
    const std::string version = https_client_version();
#ifdef _WIN32
    EXPECT_THAT(version, ::testing::MatchesRegex("WinHTTP \\(Windows \\d+\\.\\d+\\.\\d+\\)"));
#else
    EXPECT_THAT(version, ::testing::MatchesRegex("libcurl [0-9]+\\.[0-9]+\\.[0-9]+.*"));
#endif
}

}  // namespace
