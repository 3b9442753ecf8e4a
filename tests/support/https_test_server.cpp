#include "https_test_server.h"

#include "https_test_server_parts.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace zemro::test {

fs::path detail::fixture_folder() {
    const char* folder = std::getenv("ZEMRO_TEST_HTTPS_SERVER");
    return folder && *folder ? fs::path(folder) : fs::path();
}

const char* detail::cert_name(HttpsServer::Cert cert) {
    return cert == HttpsServer::Cert::good         ? "server"
           : cert == HttpsServer::Cert::wrong_host ? "wronghost"
                                                   : "untrusted";
}

const TestCerts& test_certs() {
    static const TestCerts certs = [] {
        const fs::path fixture = detail::fixture_folder();
        if (fixture.empty()) return detail::own_test_certs();
        TestCerts made{fixture / "certs", fixture / "certs" / "ca.pem"};
        if (!fs::exists(made.ca))
            throw std::runtime_error("the HTTPS test fixture made no certificates in " +
                                     made.dir.string());
        return made;
    }();
    return certs;
}

std::unique_ptr<HttpsServer> HttpsServer::shared() {
    std::unique_ptr<HttpsServer> handle(new HttpsServer(SharedHandle{}));
    fs::path root;
    if (const fs::path fixture = detail::fixture_folder(); !fixture.empty()) {
        std::ifstream port_file(fixture / "port");
        if (!(port_file >> handle->port_))
            throw std::runtime_error("the shared HTTPS test server is not running: " +
                                     (fixture / "port").string() + " names no port");
        handle->log_ = fixture / "requests.log";
        root = fixture / "www";
    } else {
        // Started at the first call and stopped when the process ends.
        static const HttpsServer own(Cert::good, test_certs().dir / "www");
        handle->port_ = own.port_;
        handle->log_ = own.log_;
        root = own.folder_;
    }
    // The process id keeps the names of tests running at the same time apart.
    static int serial = 0;
    const std::string name = "test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    handle->folder_ = root / name;
    handle->prefix_ = "/" + name;
    fs::remove_all(handle->folder_);  // left by an earlier process of the same id
    fs::create_directories(handle->folder_);
    return handle;
}

HttpsServer::~HttpsServer() {
    if (prefix_.empty()) {
        stop_own();
        return;
    }
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

std::string HttpsServer::url(std::string_view path) const {
    return "https://" + host() + ":" + std::to_string(port_) + prefix_ + std::string(path);
}

std::string HttpsServer::host() {
#ifdef _WIN32
    // Wine's certificate check matches a host name against the certificate's names, but never an
    // address against its addresses; the certificates name both.
    return "localhost";
#else
    return "127.0.0.1";
#endif
}

std::vector<std::string> HttpsServer::requests() const {
    // A log line holds the request line in quotes: "GET <path> HTTP/1.1".
    const std::string mine = " " + prefix_ + "/";
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);)
        if (line.find(mine) != std::string::npos) lines.push_back(line);
    return lines;
}

}  // namespace zemro::test
