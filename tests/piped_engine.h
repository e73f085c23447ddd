// Runs the built engine as a child process on pipes, in a scratch directory of
// its own that holds a copy of the bitbase, so a test can talk to it line by
// line and wait for each reply before it sends the next line (a running search
// stops as soon as input is waiting).
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// Scratch directory below the test working directory, removed at the end.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& prefix) {
        std::string pattern = (std::filesystem::current_path() / (prefix + "_XXXXXX")).string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = buffer.data();
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The engine does not start without the bitbase; the build puts one into
    // the test working directory.
    void copyBitbase() const {
        std::filesystem::copy_file(std::filesystem::current_path() / "kedb.kpk", path_ / "kedb.kpk",
                                   std::filesystem::copy_options::overwrite_existing);
    }

private:
    std::filesystem::path path_;
};

// Timeouts allow for the 32-bit build under user-mode emulation and for the
// sanitizer build.
constexpr int DEFAULT_TIMEOUT_MS = 60000;

class PipedEngine {
public:
    PipedEngine(const std::vector<std::string>& arguments, const std::filesystem::path& workDir) {
        std::vector<std::string> argv;
        std::string emulator = TAVI_EMULATOR;
        if (!emulator.empty()) argv.push_back(emulator);
        argv.push_back(TAVI_BINARY);
        for (const auto& a : arguments) argv.push_back(a);

        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
        pid = ::fork();
        if (pid < 0) throw std::runtime_error("fork failed");
        if (pid == 0) {
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::close(toChild[0]);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            ::close(fromChild[1]);
            if (::chdir(workDir.c_str()) != 0) ::_exit(126);
            std::vector<char*> raw;
            for (auto& a : argv) raw.push_back(a.data());
            raw.push_back(nullptr);
            ::execvp(raw[0], raw.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        input = toChild[1];
        output = fromChild[0];
        std::signal(SIGPIPE, SIG_IGN);
    }

    ~PipedEngine() {
        closeInput();
        if (pid > 0 && !reaped) {
            if (waitForExit(10000) < 0) {
                ::kill(pid, SIGKILL);
                int status = 0;
                ::waitpid(pid, &status, 0);
            }
        }
        if (output >= 0) ::close(output);
    }
    PipedEngine(const PipedEngine&) = delete;
    PipedEngine& operator=(const PipedEngine&) = delete;

    void sendRaw(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(input, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::runtime_error("write to engine failed");
            done += std::size_t(n);
        }
    }
    void send(const std::string& line) { sendRaw(line + "\n"); }

    void closeInput() {
        if (input >= 0) {
            ::close(input);
            input = -1;
        }
    }

    // Reads until the unread output contains marker; returns the output up to
    // and including it and keeps the rest. Empty optional-like result: throws
    // with everything read so far when the marker does not come in time.
    std::string readUntil(const std::string& marker, int timeoutMs = DEFAULT_TIMEOUT_MS) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            std::size_t at = pending.find(marker);
            if (at != std::string::npos) {
                std::string text = pending.substr(0, at + marker.size());
                pending.erase(0, at + marker.size());
                return text;
            }
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                               deadline - std::chrono::steady_clock::now())
                               .count());
            if (left <= 0 || !readSome(left))
                throw std::runtime_error("no \"" + marker + "\" from the engine; got:\n" + pending);
        }
    }

    // Whatever arrives within the given time.
    std::string drain(int milliseconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                               deadline - std::chrono::steady_clock::now())
                               .count());
            if (left <= 0 || !readSome(left)) break;
        }
        std::string text = pending;
        pending.clear();
        return text;
    }

    // Exit status, or -1 when the process has not ended in time; a signal
    // gives 128 plus its number.
    int waitForExit(int timeoutMs = DEFAULT_TIMEOUT_MS) {
        if (reaped) return exitStatus;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int status = 0;
            pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                reaped = true;
                exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return exitStatus;
            }
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            // Keep the pipe drained so the child never blocks on a full pipe.
            readSome(20);
        }
    }

    const std::string& unread() const { return pending; }

private:
    // False at end of output or on timeout.
    bool readSome(int timeoutMs) {
        if (output < 0) return false;
        pollfd p{output, POLLIN, 0};
        int r = ::poll(&p, 1, timeoutMs);
        if (r <= 0) return false;
        char buffer[4096];
        ssize_t n = ::read(output, buffer, sizeof buffer);
        if (n <= 0) {
            ::close(output);
            output = -1;
            return false;
        }
        pending.append(buffer, std::size_t(n));
        return true;
    }

    pid_t pid = -1;
    int input = -1;
    int output = -1;
    std::string pending;
    bool reaped = false;
    int exitStatus = -1;
};

// Text checks without <regex> (which the sanitizer build's compiler warns
// about inside the standard library).

// Every run of decimal digits replaced by one "#".
inline std::string maskDigits(const std::string& text) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::string masked;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!digit(text[i]))
            masked.push_back(text[i]);
        else if (i == 0 || !digit(text[i - 1]))
            masked.push_back('#');
    }
    return masked;
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// From square, to square and an optional lower-case promotion letter.
inline bool isCoordinateMove(const std::string& text) {
    auto file = [](char c) { return c >= 'a' && c <= 'h'; };
    auto rank = [](char c) { return c >= '1' && c <= '8'; };
    if (text.size() != 4 && text.size() != 5) return false;
    if (!file(text[0]) || !rank(text[1]) || !file(text[2]) || !rank(text[3])) return false;
    return text.size() == 4 || std::string("nbrq").find(text[4]) != std::string::npos;
}

// A line of the protocol's thinking output: depth, score, centiseconds, nodes.
inline bool hasThinkingLine(const std::string& text) {
    for (const std::string& line : splitLines(text)) {
        std::string masked = maskDigits(line);
        if (masked.rfind("# # # # ", 0) == 0 || masked.rfind("# -# # # ", 0) == 0) return true;
    }
    return false;
}

}  // namespace testing_support
