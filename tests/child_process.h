// Runs a piece of a test in a forked child: one that may hang or grow without
// end when the code under test is wrong, or one that must run without root
// rights. The child reports by its exit status. Also the files that such a
// child reads when a reader must refuse what is not a regular file.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace tavi_test {

// Exit status of a child that could not give up root rights.
constexpr int CHILD_STILL_PRIVILEGED = 77;
// What runInChild returns when the child did not end in time (it is killed).
constexpr int CHILD_TIMED_OUT = -1;
// The unprivileged user and group ("nobody").
constexpr uid_t UNPRIVILEGED_ID = 65534;

struct ChildOptions {
    int timeoutMs = 10000;
    // As root, the child drops to the unprivileged user first.
    bool unprivileged = false;
};

// The body's result is the child's exit status; a child killed by a signal
// gives 128 plus its number.
inline int runInChild(const std::function<int()>& body, ChildOptions options = {}) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (options.unprivileged && ::geteuid() == 0) {
            const gid_t group = UNPRIVILEGED_ID;
            if (::setgroups(1, &group) != 0 || ::setgid(UNPRIVILEGED_ID) != 0 || ::setuid(UNPRIVILEGED_ID) != 0)
                ::_exit(CHILD_STILL_PRIVILEGED);
        }
#ifndef __SANITIZE_ADDRESS__
        // Memory that grows without end fails here instead of filling the
        // machine (the sanitizer's shadow memory needs the whole space).
        rlimit memory{rlim_t(2) << 30, rlim_t(2) << 30};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        ::_exit(body());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return CHILD_TIMED_OUT;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A fifo (a read would wait for a writer for good) and a link to /dev/zero (a
// read never ends) under the given names, removed afterwards. fifoStatus is
// what mkfifo returned, for the test to assert.
struct NonRegularFiles {
    NonRegularFiles(std::string fifoName, std::string zeroName)
        : fifo(std::move(fifoName)), zero(std::move(zeroName)), fifoStatus(::mkfifo(fifo.c_str(), 0644)) {
        std::filesystem::create_symlink("/dev/zero", zero);
    }
    ~NonRegularFiles() {
        std::error_code ignored;
        std::filesystem::remove(fifo, ignored);
        std::filesystem::remove(zero, ignored);
    }
    NonRegularFiles(const NonRegularFiles&) = delete;
    NonRegularFiles& operator=(const NonRegularFiles&) = delete;

    const std::string fifo, zero;
    const int fifoStatus;
};

}  // namespace tavi_test
