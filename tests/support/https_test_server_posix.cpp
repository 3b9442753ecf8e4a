// The test HTTPS servers on Linux: started by this process when it needs one of its own, with
// certificates made by this process when no fixture made them.
#include "https_test_server.h"

#include "https_test_server_parts.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

// Starts a Python HTTPS server as a child process for each handle that needs its own, and reserves
// ports that refuse connections. The server's constructor first obtains the certificates, which a
// shell script makes at most once per process if no fixture supplied them, then spawns the child
// with its output on a pipe and reads the port from there. The handle owns the child's process id
// and log file until stop_own() ends both.
extern char** environ;

namespace fs = std::filesystem;

namespace zemro::test {

namespace {

// Made in a temporary folder at the first use, removed at the process's exit.
struct CertsHolder {
    TestCerts certs;
    CertsHolder() {
        std::string tmpl = (fs::temp_directory_path() / "zemro-certs-XXXXXX").string();
        // mkdtemp replaces the X's in place, so tmpl holds the real folder name afterwards.
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder");
        certs.dir = tmpl;
        certs.ca = certs.dir / "ca.pem";
        const std::string command =
            "sh '" ZEMRO_TEST_SUPPORT_DIR "/make_certs.sh' '" + certs.dir.string() + "'";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("making the test certificates failed: " + command);
    }
    ~CertsHolder() {
        std::error_code ec;
        fs::remove_all(certs.dir, ec);
    }
};

// Returns the child's process id, which the caller must reap with waitpid. The argument pointers
// refer into args, which outlives the call.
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

const TestCerts& detail::own_test_certs() {
    // A static server that used these certificates finishes construction later, so it is destroyed
    // first, while the folder still exists.
    static const CertsHolder holder;
    return holder.certs;
}

void trust_test_ca() {
    setenv("SSL_CERT_FILE", test_certs().ca.c_str(), 1);
    unsetenv("CURL_CA_BUNDLE");
}

HttpsServer::HttpsServer(Cert cert, fs::path root, int accept_delay_ms) {
    const TestCerts& certs = test_certs();
    const std::string name = detail::cert_name(cert);
    if (root.empty()) root = certs.dir;
    folder_ = root;
    static int serial = 0;
    // The process id and serial keep logs apart when several servers or processes use one
    // certificate folder.
    log_ = certs.dir /
           ("requests-" + std::to_string(getpid()) + "-" + std::to_string(++serial) + ".log");

    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("cannot make a pipe");
    try {
        pid_ = spawn({ZEMRO_TEST_PYTHON, ZEMRO_TEST_SUPPORT_DIR "/https_server.py", "--cert",
                      (certs.dir / (name + ".pem")).string(), "--key",
                      (certs.dir / (name + ".key")).string(), "--root", root.string(), "--log",
                      log_.string(), "--lifetime", "300", "--accept-delay",
                      std::to_string(accept_delay_ms / 1000.0)},
                     pipe_fds[1]);
    } catch (...) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        throw;
    }
    // With the parent's write end closed, read() reports end of file if the server exits early,
    // instead of waiting for the time-out.
    close(pipe_fds[1]);

    // The server prints "port N" once it listens.
    std::string line;
    pollfd p{pipe_fds[0], POLLIN, 0};
    char c;
    // The 20 s limit applies to each byte, not to the whole line.
    while (line.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0 &&
           read(pipe_fds[0], &c, 1) == 1)
        line += c;
    close(pipe_fds[0]);
    if (line.rfind("port ", 0) != 0) {
        // The destructor does not run when a constructor throws, so the child is ended and reaped
        // here.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("the test HTTPS server did not start: " + line);
    }
    // For "port 8443\n", substr(5) gives "8443\n" and stoi stops at the newline, giving 8443.
    port_ = std::stoi(line.substr(5));
}

void HttpsServer::stop_own() {
    // The initial -1 must not reach kill(), where it would signal every process this one may
    // signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    std::error_code ec;
    fs::remove(log_, ec);
}

ClosedPort::ClosedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is left 0, so bind picks a free one and getsockname reads it back.
    const bool bound = s >= 0 &&
                       ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (!bound) {
        if (s >= 0) ::close(s);
        throw std::runtime_error("cannot bind a socket on 127.0.0.1");
    }
    socket_ = s;
    port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() { ::close(static_cast<int>(socket_)); }

}  // namespace zemro::test
