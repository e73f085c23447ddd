// The program on a standard input or output that another program made
// non-blocking (the flag belongs to the open pipe, so every process that
// shares it sees it): an input with nothing in it yet is waited for, and an
// output that cannot take more is waited for; nothing ends early, nothing is
// lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/console_output.h"
#include "tests/tavi_process.h"

using tavi_test::ScratchDirectory;
using tavi_test::TaviProcess;

namespace {

constexpr int TIMEOUT_MS = 120000;

void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

bool setNonBlocking(int fd) { return ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0; }

// The engine on two pipes of the test's own; standard error shares the output
// pipe. The pipe ends the engine gets are made non-blocking before it starts,
// as another program sharing them would have done. The test keeps a writer of
// the output pipe, so that it can fill the pipe while the engine waits for
// input: the engine's next reply then meets a full pipe.
class EngineOnPipes {
public:
    struct Options {
        bool nonBlockingInput = false;
        bool nonBlockingOutput = false;
        // Files the engine writes cannot grow beyond this many bytes (0: no
        // limit); a write beyond fails instead of ending the engine.
        rlim_t fileSizeLimit = 0;
    };

    EngineOnPipes(const std::string& directory, const std::vector<std::string>& arguments, Options options,
                  bool fillBeforeStart = false) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
        if (options.nonBlockingInput && !setNonBlocking(in[0])) std::abort();
        if (options.nonBlockingOutput && !setNonBlocking(out[1])) std::abort();
        input = in[1];
        output = out[0];
        outputWriter = out[1];
        if (fillBeforeStart) fillOutput();
        std::vector<std::string> argv = TaviProcess::builtProgram();
        for (const std::string& a : arguments) argv.push_back(a);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
            if (options.fileSizeLimit > 0) {
                const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
                ::signal(SIGXFSZ, SIG_IGN);
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            if (::chdir(directory.c_str()) != 0) ::_exit(127);
            std::vector<char*> raw;
            for (std::string& a : argv) raw.push_back(a.data());
            raw.push_back(nullptr);
            ::execvp(raw[0], raw.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::signal(SIGPIPE, SIG_IGN);
    }
    ~EngineOnPipes() {
        closeInput();
        closeOutputWriter();
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        ::close(output);
    }
    EngineOnPipes(const EngineOnPipes&) = delete;
    EngineOnPipes& operator=(const EngineOnPipes&) = delete;

    void send(const std::string& text) {
        ASSERT_EQ(::write(input, text.data(), text.size()), ssize_t(text.size()));
    }
    void closeInput() {
        if (input >= 0) ::close(input);
        input = -1;
    }
    bool running() {
        int status = 0;
        return !reaped && ::waitpid(pid, &status, WNOHANG) == 0;
    }

    // Writes filler bytes to the (non-blocking) output pipe until it takes no
    // more; returns how many.
    std::size_t fillOutput() {
        const std::string filler(4096, FILLER);
        std::size_t filled = 0;
        for (ssize_t n; (n = ::write(outputWriter, filler.data(), filler.size())) > 0;) filled += std::size_t(n);
        return filled;
    }
    void closeOutputWriter() {
        if (outputWriter >= 0) ::close(outputWriter);
        outputWriter = -1;
    }

    // The output not yet taken, up to and including the marker ("" when it
    // did not come in time).
    std::string readUntil(const std::string& marker) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
        while (text.find(marker, taken) == std::string::npos && !ended &&
               std::chrono::steady_clock::now() < deadline)
            readSome(100);
        const std::size_t at = text.find(marker, taken);
        if (at == std::string::npos) return "";
        const std::string piece = text.substr(taken, at + marker.size() - taken);
        taken = at + marker.size();
        return piece;
    }
    // Whatever came within the time.
    std::string readFor(int milliseconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!ended && std::chrono::steady_clock::now() < deadline) readSome(20);
        const std::string piece = text.substr(taken);
        taken = text.size();
        return piece;
    }
    // Reads to the end of the output; returns the exit status (-1 when the
    // engine did not end in time).
    int finish() {
        closeOutputWriter();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
        while (!ended && std::chrono::steady_clock::now() < deadline) readSome(100);
        if (!ended) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The filler is a byte the engine never writes.
    static constexpr char FILLER = '\x7f';
    std::string text;  // everything read so far

private:
    void readSome(int timeoutMs) {
        pollfd p{output, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return;
        char buffer[4096];
        const ssize_t n = ::read(output, buffer, sizeof buffer);
        if (n <= 0)
            ended = true;
        else
            text.append(buffer, std::size_t(n));
    }

    pid_t pid = -1;
    int input = -1;
    int output = -1, outputWriter = -1;
    bool reaped = false;
    bool ended = false;
    std::size_t taken = 0;
};

// What the descriptor has to give within the time.
std::string readAvailable(int fd, int timeoutMs) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN)) {
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, std::size_t(n));
        timeoutMs = 100;
    }
    return got;
}

}  // namespace

// The console's buffer writes a terminal line by line, as the C library's
// standard output did, and holds the text for a pipe until it is synchronised;
// once the reader has gone it fails and goes on failing.
TEST(DescriptorOutputBuf, LinesToATerminalAndEverythingAtASync) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios mode{};
    ASSERT_EQ(::tcgetattr(terminal, &mode), 0);
    mode.c_oflag &= ~tcflag_t(OPOST);  // line ends as written
    ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &mode), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    struct Case {
        int writeFd, readFd;
        const char* beforeSync;
    };
    const std::string text = "first\nsecond\nthird";
    for (const Case& c : {Case{terminal, master, "first\nsecond\n"}, Case{pipeFds[1], pipeFds[0], ""}}) {
        SCOPED_TRACE(c.writeFd == terminal ? "terminal" : "pipe");
        DescriptorOutputBuf buf(c.writeFd);
        ASSERT_EQ(buf.sputn(text.data(), std::streamsize(text.size())), std::streamsize(text.size()));
        EXPECT_EQ(readAvailable(c.readFd, 500), c.beforeSync);
        EXPECT_EQ(buf.pubsync(), 0);
        EXPECT_EQ(readAvailable(c.readFd, 500), text.substr(std::strlen(c.beforeSync)));
    }
    ::close(terminal);
    ::close(master);

    ::signal(SIGPIPE, SIG_IGN);
    ::close(pipeFds[0]);
    DescriptorOutputBuf buf(pipeFds[1]);
    ASSERT_EQ(buf.sputn("lost", 4), 4);
    EXPECT_EQ(buf.pubsync(), -1);
    EXPECT_EQ(buf.sputc('x'), EOF);
    EXPECT_EQ(buf.pubsync(), -1);
    ::close(pipeFds[1]);
}

// Nothing waiting on a non-blocking input is no end: the engine waits at its
// prompt, answers the lines sent after a pause (the prompts inside commands
// too, whose replies are no commands), and ends only when the input ends.
TEST(NonBlockingIo, ConsoleWaitsOnItsInput) {
    ScratchDirectory dir("nonblocking-console-input");
    EngineOnPipes tavi(dir.path, {}, {.nonBlockingInput = true});
    ASSERT_NE(tavi.readUntil(TaviProcess::PROMPT), "");
    pause(1000);
    EXPECT_TRUE(tavi.running());
    EXPECT_EQ(tavi.readFor(0), "");
    tavi.send("d\n");
    EXPECT_NE(tavi.readUntil(TaviProcess::PROMPT).find("WHITE TO MOVE"), std::string::npos);
    tavi.send("dd b\n");
    ASSERT_NE(tavi.readUntil("WEITER (j/n)?  "), "");
    pause(500);
    tavi.send("j\n");
    EXPECT_NE(tavi.readUntil(TaviProcess::PROMPT).find("INDIVIDUAL PIECES WHITE"), std::string::npos);
    tavi.send("help\n");
    ASSERT_NE(tavi.readUntil("More (y/n)?\n"), "");
    pause(500);
    tavi.send("n\n");
    EXPECT_EQ(tavi.readUntil(TaviProcess::PROMPT), TaviProcess::PROMPT);
    pause(500);
    EXPECT_TRUE(tavi.running());
    tavi.closeInput();
    EXPECT_EQ(tavi.finish(), 0);
    EXPECT_EQ(tavi.readFor(0), "\nGAME OVER  GAME CANCELED\nBye.\n");
}

// The same under the protocol, where a search that waits for the next line
// (analysis) must also see it and nothing else.
TEST(NonBlockingIo, ProtocolWaitsOnItsInput) {
    ScratchDirectory dir("nonblocking-xboard-input");
    EngineOnPipes tavi(dir.path, {"-xboard"}, {.nonBlockingInput = true});
    ASSERT_NE(tavi.readUntil("#Board ready\n"), "");
    pause(1000);
    EXPECT_TRUE(tavi.running());
    tavi.send("protover 2\n");
    EXPECT_NE(tavi.readUntil(" done=1\n").find("feature playother=1"), std::string::npos);
    tavi.send("new\nanalyze\n");
    pause(1000);
    EXPECT_TRUE(tavi.running());
    tavi.send("exit\nprotover 2\n");
    EXPECT_NE(tavi.readUntil(" done=1\n").find("feature playother=1"), std::string::npos);
    pause(500);
    EXPECT_TRUE(tavi.running());
    tavi.closeInput();
    EXPECT_EQ(tavi.finish(), 0);
}

// A non-blocking output that is full while its reader pauses loses nothing:
// every byte of standard output and standard error arrives, in the order of a
// run on an ordinary pipe. The pipe is full when the engine starts, and again
// whenever it has answered a step's lines and waits for the next. The notes on
// standard error: a log that cannot be created at start (a folder holds its
// name), and a log write that fails (files may not grow beyond 100 bytes) with
// the copy of a line, before that line's reply.
TEST(NonBlockingIo, FullOutputLosesNothing) {
    struct Step {
        std::string lines, lastReply;  // the last step runs to the end
    };
    struct Case {
        std::vector<std::string> arguments;
        bool logFolder;
        rlim_t fileSizeLimit;
        std::vector<Step> steps;
    };
    const std::string overlong(300, 'x');
    const Case cases[] = {
        {{}, true, 0,
         {{"d\n", "-|\nTAVI> "},
          {"m e2e4\ndd b\nj\nbad\nhelp\ny\ny\ny\n" + std::string(100, 'x') + "\nd\nquit\n", ""}}},
        {{"-xboard"}, false, 100,
         {{"protover 2\n", " done=1\n"},
          {overlong + "\n", std::string(255, 'x') + "\n"},
          {"protover 2\n", " done=1\n"},
          {"new\nforce\ne2e4\nbad\nsetboard 8/8/8/8/8/8/8/8 w\nquit\n", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "console" : "protocol");
        ScratchDirectory dir("nonblocking-output");
        if (c.logFolder) std::filesystem::create_directory(dir.file("tavi.log"));
        const EngineOnPipes::Options ordinaryPipes{.fileSizeLimit = c.fileSizeLimit};
        const EngineOnPipes::Options nonBlockingOutput{.nonBlockingOutput = true, .fileSizeLimit = c.fileSizeLimit};
        std::string expected;
        {
            EngineOnPipes ordinary(dir.path, c.arguments, ordinaryPipes);
            for (const Step& step : c.steps) ordinary.send(step.lines);
            ASSERT_EQ(ordinary.finish(), 0);
            expected = ordinary.text;
            std::filesystem::remove(dir.file("tavi.log"));
            if (c.logFolder) std::filesystem::create_directory(dir.file("tavi.log"));
        }
        ASSERT_NE(expected.find(c.logFolder ? "tavi: cannot create the log file" : "tavi: cannot write the log file"),
                  std::string::npos)
            << expected;

        EngineOnPipes tavi(dir.path, c.arguments, nonBlockingOutput, true);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            tavi.send(step.lines);
            pause(1000);
            EXPECT_TRUE(tavi.running());
            if (i + 1 == c.steps.size()) break;
            ASSERT_NE(tavi.readUntil(step.lastReply), "") << "step " << i;
            ASSERT_GT(tavi.fillOutput(), 0u);
        }
        EXPECT_EQ(tavi.finish(), 0);
        std::string engineOutput = tavi.text;
        std::erase(engineOutput, EngineOnPipes::FILLER);
        EXPECT_EQ(engineOutput, expected);
    }
}
