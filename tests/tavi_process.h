// Runs the built program as a child process in a scratch directory, for
// end-to-end tests: lines are written to its standard input, which stays open
// and empty while the engine thinks, and its standard output is collected.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tavi_test {

// A fresh directory under the test working directory, removed afterwards.
class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& name, bool withBitbase = true) {
        namespace fs = std::filesystem;
        path = (fs::current_path() / ("scratch-" + name + "-" + std::to_string(::getpid()))).string();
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
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string path;
};

class TaviProcess {
public:
    TaviProcess(const std::string& directory, const std::vector<std::string>& arguments = {}) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
        std::vector<std::string> argv;
        const std::string emulator = TAVI_EMULATOR;
        if (!emulator.empty()) argv.push_back(emulator);
        argv.push_back(TAVI_BINARY);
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
    ~TaviProcess() {
        closeInput();
        if (pid > 0 && !reaped) {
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
    void closeInput() {
        if (input >= 0) ::close(input);
        input = -1;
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

    // Closes the input, reads everything and returns the exit status.
    int finish(int timeoutMs = 120000) {
        closeInput();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Read to the end: a child blocked on a full pipe would never exit.
        while (!endOfOutput && std::chrono::steady_clock::now() < deadline) readSome(1000);
        if (!endOfOutput) ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string text;  // everything read so far
    static constexpr const char* PROMPT = "TAVI> ";

private:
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
    bool endOfOutput = false;
};

}  // namespace tavi_test
