// A real HTTPS server on 127.0.0.1 for tests and benchmarks: the Python server beside this file,
// with certificates made by a test CA (see make_certs.sh). Under ctest, the tests of one program
// share one server and one set of certificates, which a fixture starts (https_fixture.py) and
// names in ZEMRO_TEST_HTTPS_SERVER; a test program run on its own makes its own.
#pragma once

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

// Makes the HTTPS client trust the test CA only: SSL_CERT_FILE names it, CURL_CA_BUNDLE is unset.
void trust_test_ca();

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
    // that is gone.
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
    // "https://127.0.0.1:<port>", this test's folder on a shared server, then `path`. The test
    // routes are reached under the folder too: url("/t/empty").
    std::string url(std::string_view path) const;
    // One line per request to url() received so far, such as "\"GET /t/empty HTTP/1.1\" 200 0"
    // (on a shared server the path starts with the test's folder).
    std::vector<std::string> requests() const;

private:
    struct SharedHandle {};
    explicit HttpsServer(SharedHandle) {}

    int pid_ = -1;  // the server process when it is this handle's own
    int port_ = 0;
    std::filesystem::path log_;
    std::filesystem::path folder_;
    std::string prefix_;  // "/<folder's name>" on a shared server, "" on a server of its own
};

}  // namespace zemro::test
