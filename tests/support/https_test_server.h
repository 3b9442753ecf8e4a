// A real HTTPS server on 127.0.0.1 for tests and benchmarks: the Python server beside this file,
// with certificates made for this process by a test CA (see make_certs.sh).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zemro::test {

// The certificates, made once per process in a temporary folder removed at exit.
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
    explicit HttpsServer(Cert cert = Cert::good, std::filesystem::path root = {},
                         int accept_delay_ms = 0);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path) const;
    // One line per request received so far, such as "\"GET /t/empty HTTP/1.1\" 200 0".
    std::vector<std::string> requests() const;

private:
    int pid_ = -1;
    int port_ = 0;
    std::filesystem::path log_;
};

}  // namespace zemro::test
