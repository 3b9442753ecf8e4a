#include "https_test_server.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace zemro::test {

namespace {

// The folder the fixture started the program's shared server in; empty outside ctest.
fs::path fixture_folder() {
    const char* folder = std::getenv("ZEMRO_TEST_HTTPS_SERVER");
    return folder && *folder ? fs::path(folder) : fs::path();
}

struct CertsHolder {
    TestCerts certs;
    bool own = false;  // made by this process, and removed at its exit
    CertsHolder() {
        if (const fs::path fixture = fixture_folder(); !fixture.empty()) {
            certs.dir = fixture / "certs";
            certs.ca = certs.dir / "ca.pem";
            if (!fs::exists(certs.ca))
                throw std::runtime_error("the HTTPS test fixture made no certificates in " +
                                         certs.dir.string());
            return;
        }
        std::string tmpl = (fs::temp_directory_path() / "zemro-certs-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder");
        own = true;
        certs.dir = tmpl;
        certs.ca = certs.dir / "ca.pem";
        const std::string command =
            "sh '" ZEMRO_TEST_SUPPORT_DIR "/make_certs.sh' '" + certs.dir.string() + "'";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("making the test certificates failed: " + command);
    }
    ~CertsHolder() {
        if (!own) return;
        std::error_code ec;
        fs::remove_all(certs.dir, ec);
    }
};

int spawn(const std::vector<std::string>& args, int stdout_fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

}  // namespace

const TestCerts& test_certs() {
    static const CertsHolder holder;
    return holder.certs;
}

void trust_test_ca() {
    setenv("SSL_CERT_FILE", test_certs().ca.c_str(), 1);
    unsetenv("CURL_CA_BUNDLE");
}

HttpsServer::HttpsServer(Cert cert, fs::path root, int accept_delay_ms) {
    const TestCerts& certs = test_certs();
    const char* name = cert == Cert::good         ? "server"
                       : cert == Cert::wrong_host ? "wronghost"
                                                  : "untrusted";
    if (root.empty()) root = certs.dir;
    folder_ = root;
    static int serial = 0;
    log_ = certs.dir /
           ("requests-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".log");

    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("cannot make a pipe");
    try {
        pid_ = spawn({ZEMRO_TEST_PYTHON, ZEMRO_TEST_SUPPORT_DIR "/https_server.py", "--cert",
                      (certs.dir / (std::string(name) + ".pem")).string(), "--key",
                      (certs.dir / (std::string(name) + ".key")).string(), "--root", root.string(),
                      "--log", log_.string(), "--lifetime", "300", "--accept-delay",
                      std::to_string(accept_delay_ms / 1000.0)},
                     pipe_fds[1]);
    } catch (...) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        throw;
    }
    close(pipe_fds[1]);

    // The server prints "port N" once it listens.
    std::string line;
    pollfd p{pipe_fds[0], POLLIN, 0};
    char c;
    while (line.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0 &&
           read(pipe_fds[0], &c, 1) == 1)
        line += c;
    close(pipe_fds[0]);
    if (line.rfind("port ", 0) != 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("the test HTTPS server did not start: " + line);
    }
    port_ = std::stoi(line.substr(5));
}

std::unique_ptr<HttpsServer> HttpsServer::shared() {
    std::unique_ptr<HttpsServer> handle(new HttpsServer(SharedHandle{}));
    fs::path root;
    if (const fs::path fixture = fixture_folder(); !fixture.empty()) {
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
    std::error_code ec;
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        fs::remove(log_, ec);
    } else {
        fs::remove_all(folder_, ec);
    }
}

std::string HttpsServer::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + prefix_ + std::string(path);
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
