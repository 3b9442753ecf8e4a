/*
 * Starts a child with posix_spawn, its input from /dev/null and its output in two temporary files,
 * and collects it with waitpid. A Started goes from start_program to finish, with ended_within
 * called in between if a test needs a time limit. Whichever of those two reaps the child gets its
 * status, and finish then reads and removes the files.
 */
#include "run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

Started start_program(const fs::path& exe, const std::vector<std::string>& args,
                      const std::map<std::string, std::optional<std::string>>& env,
                      const fs::path& cwd) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // An inherited variable that `env` names is dropped here, whether it is to be set or
        // removed, so the loop below adds its new value without leaving a duplicate.
        if (!env.contains(entry.substr(0, entry.find('=')))) env_text.push_back(entry);
    }
    for (const auto& [name, value] : env)
        if (value) env_text.push_back(name + "=" + *value);

    std::vector<char*> envp;
    // These pointers lead into the strings of env_text, so nothing may be added to it from here
    // until the spawn.
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text = {exe.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Output goes to files rather than pipes, so a chatty program can never block on us.
    // Named for this process and a count, so that programs started side by side keep apart.
    static std::atomic<unsigned> count{0};
    const std::string stem =
        (fs::temp_directory_path() /
         ("zemro-run-" + std::to_string(::getpid()) + "-" + std::to_string(count++)))
            .string();
    const std::string out_path = stem + ".out", err_path = stem + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The child changes folder before it runs the program, so a relative `exe` is looked up from
    // `cwd`.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so the message uses that rather than errno.
    if (spawned != 0)
        throw std::runtime_error(std::string("cannot start ") + argv[0] + ": " +
                                 std::strerror(spawned));

    return {pid, out_path, err_path, std::nullopt};
}

void interrupt(const Started& started) { ::kill(started.pid, SIGINT); }

bool ended_within(Started& started, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!started.wait_status) {
        int wstatus = 0;
        // A child can be reaped only once, so its status is kept for finish. The check comes
        // before the deadline test, so even a zero limit looks once.
        if (::waitpid(started.pid, &wstatus, WNOHANG) == started.pid)
            started.wait_status = wstatus;
        else if (std::chrono::steady_clock::now() >= until)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

Finished finish(Started& started) {
    int wstatus = 0;
    if (started.wait_status)
        wstatus = *started.wait_status;
    else
        ::waitpid(started.pid, &wstatus, 0);
    Finished f;
    // A child that calls exit(3) gives 3; one that SIGINT kills gives -1.
    f.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    f.out = read_file(started.out_path);
    f.err = read_file(started.err_path);
    fs::remove(started.out_path);
    fs::remove(started.err_path);
    return f;
}
