// Runs the built program as a child process in a scratch directory, for
// end-to-end tests: lines are written to its standard input, which stays open
// and empty while the engine thinks (a running search stops as soon as input
// is waiting), and its standard output and error are collected. A test either
// waits for markers in the whole transcript or reads it piece by piece.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavi_test {

// The whole file, or empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry under the directory with what it holds, so a test can show
// that nothing on disk changed. Links and special files are not opened.
inline std::map<std::string, std::string> diskContents(const std::string& directory = ".") {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        const fs::file_status status = entry.symlink_status();
        std::string& shown = contents[entry.path().string()];
        if (fs::is_symlink(status))
            shown = "<link to " + fs::read_symlink(entry.path()).string() + ">";
        else if (fs::is_directory(status))
            shown = "<directory>";
        else if (fs::is_regular_file(status))
            shown = readFile(entry.path().string());
        else
            shown = "<special>";
    }
    return contents;
}

// A fresh directory under the test working directory (or under `parent`),
// removed afterwards.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& name, bool withBitbase = true,
                              const std::filesystem::path& parent = std::filesystem::current_path()) {
        namespace fs = std::filesystem;
        path = (parent / ("scratch-" + name + "-" + std::to_string(::getpid()))).string();
        fs::remove_all(path);
        fs::create_directories(path);
        if (withBitbase) fs::copy_file("kedb.kpk", path + "/kedb.kpk");
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::string file(const std::string& name) const { return path + "/" + name; }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream out(file(name), std::ios::binary);
        out << text;
    }
    std::string read(const std::string& name) const { return readFile(file(name)); }

    std::string path;
};

// A fresh directory at the given path, the working directory while it lives
// (for code that writes into the working directory); the old working
// directory comes back and the directory is removed afterwards.
class ScratchWorkingDirectory {
public:
    explicit ScratchWorkingDirectory(const std::filesystem::path& directory)
        : original(std::filesystem::current_path()), path(directory) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        std::filesystem::current_path(path);
    }
    ~ScratchWorkingDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(original, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    ScratchWorkingDirectory(const ScratchWorkingDirectory&) = delete;
    ScratchWorkingDirectory& operator=(const ScratchWorkingDirectory&) = delete;

    std::filesystem::path original, path;
};

// Timeouts allow for the 32-bit build under user-mode emulation and for the
// sanitizer build.
constexpr int DEFAULT_TIMEOUT_MS = 60000;

// What the program's standard input is: a pipe, a socket, or a terminal (the
// test holds the master side of a pseudo-terminal without echo, and closing
// it hangs the terminal up).
enum class InputKind { Pipe, Socket, Terminal };

class TaviProcess {
public:
    TaviProcess(const std::string& directory, const std::vector<std::string>& arguments = {},
                InputKind kind = InputKind::Pipe)
        : TaviProcess(directory, builtProgram(), arguments, kind) {}
    // Another program: the command's words (an emulator, the program), then the arguments.
    TaviProcess(const std::string& directory, std::vector<std::string> argv,
                const std::vector<std::string>& arguments, InputKind kind = InputKind::Pipe) {
        int in[2], out[2];
        if (!openInput(kind, in) || ::pipe(out) != 0) std::abort();
        for (const auto& a : arguments) argv.push_back(a);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            ::close(in[0]);
            ::close(in[1]);
            ::close(out[0]);
            ::close(out[1]);
            if (::chdir(directory.c_str()) != 0) ::_exit(127);
            std::vector<char*> raw;
            for (auto& a : argv) raw.push_back(a.data());
            raw.push_back(nullptr);
            ::execvp(raw[0], raw.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        input = in[1];
        output = out[0];
        ::signal(SIGPIPE, SIG_IGN);
    }
    // A program still running gets a moment to end on its closed input (the
    // sanitizer build reports at exit) before it is killed.
    ~TaviProcess() {
        closeInput();
        if (pid > 0 && !reaped && waitForExit(10000) < 0) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        if (output >= 0) ::close(output);
    }
    TaviProcess(const TaviProcess&) = delete;
    TaviProcess& operator=(const TaviProcess&) = delete;

    // Writes the text as it is (add the newline yourself).
    void send(const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(input, text.data() + done, text.size() - done);
            if (n <= 0) return;
            done += std::size_t(n);
        }
    }
    void sendLine(const std::string& line) { send(line + "\n"); }
    void closeInput() {
        if (input >= 0) ::close(input);
        input = -1;
    }
    // Sends a signal to the program (under an emulator, to the emulator,
    // which hands it on).
    void signal(int number) {
        if (pid > 0 && !reaped) ::kill(pid, number);
    }

    // Reads until the collected output holds `count` occurrences of the
    // marker after `from`, the output ends, or the time runs out.
    bool waitFor(const std::string& marker, std::size_t from = 0, int count = 1, int timeoutMs = 120000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (occurrences(marker, from) >= count) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || endOfOutput) return occurrences(marker, from) >= count;
            readSome(int(left.count()));
        }
    }

    // Sends one console line once the previous prompt has appeared, and waits
    // for the next prompt (or the end of the output).
    void command(const std::string& line) {
        waitFor(PROMPT, 0, prompts + 1);
        ++prompts;
        send(line + "\n");
    }

    // Reading piece by piece: the output not yet read up to and including the
    // next marker. Throws with the unread output when the marker does not come
    // in time.
    std::string readUntil(const std::string& marker, int timeoutMs = DEFAULT_TIMEOUT_MS) {
        if (!waitFor(marker, consumed, 1, timeoutMs))
            throw std::runtime_error("no \"" + marker + "\" from the engine; got:\n" + text.substr(consumed));
        const std::size_t end = text.find(marker, consumed) + marker.size();
        std::string piece = text.substr(consumed, end - consumed);
        consumed = end;
        return piece;
    }
    // Whatever unread output there is after the given time.
    std::string drain(int milliseconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(int(left.count()))) break;
        }
        std::string piece = text.substr(consumed);
        consumed = text.size();
        return piece;
    }

    // Exit status with the input left as it is, or -1 when the program has not
    // ended in time; a signal gives 128 plus its number.
    int waitForExit(int timeoutMs = DEFAULT_TIMEOUT_MS) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!reaped) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                reaped = true;
                exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            // Keep the pipe drained so the child never blocks on a full pipe.
            if (!readSome(20)) ::usleep(20000);
        }
        return exitStatus;
    }

    // Closes the input, reads everything and returns the exit status (a
    // signal gives 128 plus its number).
    int finish(int timeoutMs = 120000) {
        closeInput();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Read to the end: a child blocked on a full pipe would never exit.
        while (!endOfOutput && std::chrono::steady_clock::now() < deadline) readSome(1000);
        if (reaped) return exitStatus;
        if (!endOfOutput) ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        reaped = true;
        exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitStatus;
    }

    std::string text;  // everything read so far
    static constexpr const char* PROMPT = "TAVI> ";
    pid_t processId() const { return pid; }

    // The program this build made, behind the emulator that runs it here.
    static std::vector<std::string> builtProgram() {
        const std::string emulator = TAVI_EMULATOR;
        if (emulator.empty()) return {TAVI_BINARY};
        return {emulator, TAVI_BINARY};
    }

private:
    // in[0] becomes the child's standard input, the test writes to in[1].
    static bool openInput(InputKind kind, int in[2]) {
        if (kind == InputKind::Pipe) return ::pipe(in) == 0;
        if (kind == InputKind::Socket) return ::socketpair(AF_UNIX, SOCK_STREAM, 0, in) == 0;
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
        const char* name = ::ptsname(master);
        const int terminal = name ? ::open(name, O_RDWR | O_NOCTTY) : -1;
        if (terminal < 0) return false;
        termios mode{};
        if (::tcgetattr(terminal, &mode) != 0) return false;
        mode.c_lflag &= ~tcflag_t(ECHO | ECHONL);
        if (::tcsetattr(terminal, TCSANOW, &mode) != 0) return false;
        in[0] = terminal;
        in[1] = master;
        return true;
    }

    int occurrences(const std::string& marker, std::size_t from) const {
        int n = 0;
        for (std::size_t at = text.find(marker, from); at != std::string::npos;
             at = text.find(marker, at + marker.size()))
            ++n;
        return n;
    }
    // False at the end of the output or when nothing came within the time.
    bool readSome(int timeoutMs) {
        if (endOfOutput) return false;
        pollfd p{output, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(output, buffer, sizeof buffer);
        if (n <= 0) {
            endOfOutput = true;
            return false;
        }
        text.append(buffer, std::size_t(n));
        return true;
    }

    pid_t pid = -1;
    int input = -1;
    int output = -1;
    int prompts = 0;
    bool reaped = false;
    int exitStatus = -1;
    std::size_t consumed = 0;  // how much of text readUntil and drain have given out
    bool endOfOutput = false;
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

}  // namespace tavi_test
