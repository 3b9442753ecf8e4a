// A real HTTPS server on 127.0.0.1 for tests and benchmarks: the Python server beside this file,
// with certificates made by a test CA (see make_certs.sh). Under ctest, the tests of one program
// share one server and one set of certificates, which a fixture starts (https_fixture.py) and
// names in ZEMRO_TEST_HTTPS_SERVER; a test program run on its own makes its own. On Windows (under
// Wine) a test program starts no servers: the fixture starts every server it needs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zemro::test {

// The certificates: the fixture's, or made once per process in a temporary folder removed at exit.
struct TestCerts {
    std::filesystem::path dir;
    std::filesystem::path ca;  // the test CA's certificate: the one bundle to trust
};
const TestCerts& test_certs();

// Makes the HTTPS client trust the test CA: on Linux only it, as SSL_CERT_FILE names it and
// CURL_CA_BUNDLE is unset; on Windows besides the system's, as it is added to the root store of the
// run's own Wine prefix.
void trust_test_ca();

// A port on 127.0.0.1 where nothing listens, for as long as this lives: a socket of this process
// is bound there and never listens, so a connection is refused, and no test running beside it can
// take the port meanwhile (as it could take one that was merely given up).
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int port() const { return port_; }

private:
    std::intptr_t socket_;
    int port_ = 0;
};

class HttpsServer {
public:
    enum class Cert {
        good,        // 127.0.0.1 and localhost, signed by the test CA
        wrong_host,  // signed by the test CA for another host name
        untrusted,   // 127.0.0.1, signed by a CA that is trusted nowhere
    };

    // Starts the server and waits until it listens. `root` is the folder whose files it serves
    // besides its test routes (the routes are listed in https_server.py). `accept_delay_ms` holds
    // every new connection that long before the TLS handshake, to make connecting slow.
    // For a test that needs a server of its own: another certificate, a slow accept, a server
    // that is gone. On Windows this is the fixture's server of that certificate and delay (named
    // "<certificate>-<ms>" in the fixture's arguments), serving the fixture's folder.
    explicit HttpsServer(Cert cert = Cert::good, std::filesystem::path root = {},
                         int accept_delay_ms = 0);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // A good server for one test, with a fresh folder of its own under the served root: the one
    // the program's tests share under ctest, otherwise one started once for this process. Tests
    // running at the same time see neither each other's files nor each other's requests, as
    // url() and requests() keep to this test's folder. The folder is removed with the handle.
    static std::unique_ptr<HttpsServer> shared();

    int port() const { return port_; }
    // Where this test's files go: "<folder>/a.bin" is served at url("/a.bin").
    const std::filesystem::path& folder() const { return folder_; }
    // "https://<host>:<port>", this test's folder on a shared server, then `path`. The test
    // routes are reached under the folder too: url("/t/empty").
    std::string url(std::string_view path) const;
    // The host name in url(): 127.0.0.1, or localhost on Windows. The server listens on
    // 127.0.0.1 either way.
    static std::string host();
    // One line per request to url() received so far, such as "\"GET /t/empty HTTP/1.1\" 200 0"
    // (on a shared server the path starts with the test's folder).
    std::vector<std::string> requests() const;

private:
    struct SharedHandle {};
    explicit HttpsServer(SharedHandle) {}
    void stop_own();  // ends a server of this handle's own

    int pid_ = -1;  // the server process when this handle started it
    int port_ = 0;
    std::filesystem::path log_;
    std::filesystem::path folder_;
    std::string prefix_;  // "/<folder's name>" on a shared server, "" on a server of its own
};

}  // namespace zemro::test
