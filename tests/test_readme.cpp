// README.md followed as a user follows it: the tavi.ini it shows is the one
// `make run` writes, its steps for a folder of one's own start cleanly and
// find every file where it says, its list of the results.unl fields is the
// line the engine writes, and the programs it runs from the build tree start
// cleanly and leave nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/config.h"
#include "files/book.h"
#include "tests/cout_capture.h"
#include "tests/run_folder.h"
#include "tests/tavi_process.h"

namespace {

namespace fs = std::filesystem;
using tavi_test::ScratchDirectory;
using tavi_test::TaviProcess;

std::string readme() { return tavi_test::readFile(std::string(TAVI_SOURCE_DIR) + "/README.md"); }

// The first fenced block after the given heading, without its fences.
std::string fencedBlockAfter(const std::string& text, const std::string& heading) {
    const std::size_t at = text.find("\n" + heading + "\n");
    if (at == std::string::npos) return "";
    const std::size_t open = text.find("\n```\n", at);
    if (open == std::string::npos) return "";
    const std::size_t begin = open + 5;
    const std::size_t close = text.find("\n```\n", begin - 1);
    if (close == std::string::npos) return "";
    return text.substr(begin, close + 1 - begin);
}

std::string sampleSettings() { return fencedBlockAfter(readme(), "## Settings: tavi.ini"); }

// Where "<key> ... = " ends on the key's line, or npos.
std::size_t valueStart(const std::string& ini, const std::string& key) {
    const std::size_t at = ini.find("\n" + key + " ");
    if (at == std::string::npos) return at;
    const std::size_t equals = ini.find("= ", at);
    return equals == std::string::npos ? equals : equals + 2;
}
std::string valueOf(const std::string& ini, const std::string& key) {
    const std::size_t begin = valueStart(ini, key);
    if (begin == std::string::npos) return "";
    return ini.substr(begin, ini.find('\n', begin) - begin);
}
std::string withValue(std::string ini, const std::string& key, const std::string& value) {
    const std::size_t begin = valueStart(ini, key);
    if (begin != std::string::npos) ini.replace(begin, ini.find('\n', begin) - begin, value);
    return ini;
}

// The items of the numbered list that follows the marker; an indented line
// goes on with the item before it.
std::vector<std::string> numberedListAfter(const std::string& text, const std::string& marker) {
    std::vector<std::string> items;
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) return items;
    std::istringstream lines(text.substr(at));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        const std::string number = std::to_string(items.size() + 1) + ". ";
        if (line.rfind(number, 0) == 0)
            items.push_back(line.substr(number.size()));
        else if (!items.empty() && line.rfind("   ", 0) == 0)
            items.back() += " " + line.substr(line.find_first_not_of(' '));
        else if (!items.empty() || !line.empty())
            break;
    }
    return items;
}

std::vector<std::string> fields(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = line.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(line.substr(start, at - start));
    parts.push_back(line.substr(start));
    return parts;
}

// What tells of a start or a command gone wrong.
void expectNoTrouble(const std::string& transcript) {
    for (const char* mark : {"Error", "ERROR", "COULDN'T READ", "WARNING: PARSE"})
        EXPECT_EQ(transcript.find(mark), std::string::npos) << mark << " in:\n" << transcript;
}

std::set<std::string> entriesOf(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

const char* const GAME =
    "[Event \"readme\"]\n[White \"a\"]\n[Black \"b\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 1-0\n";

}  // namespace

TEST(Readme, SampleSettingsFileSetsEverySwitchItShows) {
    const std::string sample = sampleSettings();
    ASSERT_NE(sample.find("[General]"), std::string::npos) << sample;
    const ScratchDirectory directory("readme", false);
    directory.write("tavi.ini", sample);
    CoutCapture out;
    const Config config(directory.file("tavi.ini"));
    const std::string echo = out.text();
    EXPECT_EQ(echo.find("COULDN'T READ"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("ERROR"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("WARNING"), std::string::npos) << echo;
    EXPECT_NE(echo.find("General.Logging            = 1\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("General.Resign             = 1\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("Book.Use_Book              = 1\n"), std::string::npos) << echo;
    EXPECT_TRUE(config.logging && config.resign && config.useBook);
}

// One source for both: the README shows the file that `make run` writes.
TEST(Readme, SampleSettingsFileIsTheOneMakeRunWrites) {
    const ScratchDirectory scratch("readme-run", false);
    // With the bitbase and a book in place, the preparation writes tavi.ini alone.
    fs::create_directories(scratch.file("run/books"));
    fs::copy_file("kedb.kpk", scratch.file("run/kedb.kpk"));
    scratch.write("run/books/std_open.bin", "");
    ASSERT_EQ(tavi_test::prepareRunFolder(scratch.file("run"), scratch.file("out")), 0) << scratch.read("out");
    EXPECT_EQ(scratch.read("run/tavi.ini"), sampleSettings());
}

// The README's steps for a folder of one's own: the sample tavi.ini, the
// bitbase, the book folder made and the book put there. The start is clean,
// and sb "name", PGN, createbook and runepd find their files where the
// settings say, in the working directory as the sample has it and in folders
// made for them as the README describes.
TEST(Readme, ItsStepsForAFolderOfYourOwnStartCleanlyAndFindEveryFile) {
    const std::string sample = sampleSettings();
    ASSERT_EQ(valueOf(sample, "Use_Book"), "true") << sample;
    const std::string bookDirectory = valueOf(sample, "Book_Directory");
    const std::string bookName = valueOf(sample, "Standard_Book_Name");

    // The README has the book folder made; the folders for the other files
    // only when the settings name folders.
    struct Layout {
        const char* what;
        std::string fen, pgn, epd;  // the directory values
        bool foldersMade;
    };
    const Layout layouts[] = {
        {"the sample as it stands", valueOf(sample, "Fen_Directory"), valueOf(sample, "Pgn_Directory"),
         valueOf(sample, "Epd_Directory"), false},
        {"files kept in folders", "fen/", "pgn/", "suites/", true},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        const ScratchDirectory folder("readme-own", true);
        std::string settings = withValue(sample, "Fen_Directory", layout.fen);
        settings = withValue(settings, "Pgn_Directory", layout.pgn);
        settings = withValue(settings, "Epd_Directory", layout.epd);
        folder.write("tavi.ini", settings);
        fs::create_directories(folder.file(bookDirectory));
        if (layout.foldersMade)
            for (const std::string& directory : {layout.fen, layout.pgn, layout.epd})
                fs::create_directories(folder.file(directory));
        folder.write(layout.fen + "pos.fen", "8/8/4Pk2/8/1K1N4/2N2b2/8/8 w - - 0 1\n");
        folder.write(layout.pgn + "game.pgn", GAME);
        const std::string wac = tavi_test::readFile(std::string(TAVI_DATA_DIR) + "/wac.epd");
        folder.write(layout.epd + "suite.epd", wac.substr(0, wac.find('\n') + 1));
        {
            CoutCapture quiet;
            std::ostringstream lines, progress;
            ASSERT_TRUE(createBook(folder.file(layout.pgn + "game.pgn"), folder.file(bookDirectory + bookName), 4,
                                   lines, progress)
                            .written);
        }

        TaviProcess engine(folder.path);
        engine.command("sb \"pos.fen\"");
        engine.command("PGN game.pgn");
        engine.command("createbook game.pgn mine.bin 4");
        engine.command("runepd + suite.epd 1");
        engine.command("quit");
        ASSERT_EQ(engine.finish(), 0) << engine.text;
        expectNoTrouble(engine.text);
        EXPECT_NE(engine.text.find("Using opening book " + bookDirectory + bookName + ".\n"), std::string::npos)
            << engine.text;
        EXPECT_NE(engine.text.find("Opening " + layout.fen + "pos.fen ... OK."), std::string::npos) << engine.text;
        EXPECT_NE(engine.text.find("Creating opening book " + bookDirectory + "mine.bin succesful."),
                  std::string::npos)
            << engine.text;
        EXPECT_TRUE(fs::is_regular_file(folder.file(bookDirectory + "mine.bin")));
        EXPECT_NE(engine.text.find("STATISTIC FOR " + layout.epd + "suite.epd"), std::string::npos) << engine.text;
        EXPECT_NE(engine.text.find("Result appended to 'results.unl'."), std::string::npos) << engine.text;
    }
}

// The README lists the fields of the results.unl line in order; the engine
// writes that many, the empty ones where the list says.
TEST(Readme, ResultsFileFieldsAreTheOnesTheEngineWrites) {
    const std::vector<std::string> listed = numberedListAfter(readme(), "`results.unl`, 16 fields");
    ASSERT_EQ(listed.size(), 16u) << readme();

    const ScratchDirectory folder("readme-results", true);
    const std::string wac = tavi_test::readFile(std::string(TAVI_DATA_DIR) + "/wac.epd");
    folder.write("suite.epd", wac.substr(0, wac.find('\n') + 1));
    TaviProcess engine(folder.path);
    engine.command("runepd + suite.epd 1");
    engine.command("quit");
    ASSERT_EQ(engine.finish(), 0) << engine.text;
    std::string line = folder.read("results.unl");
    ASSERT_FALSE(line.empty()) << engine.text;
    line.pop_back();
    const std::vector<std::string> written = fields(line, '|');
    ASSERT_EQ(written.size(), listed.size()) << line;
    // A field listed as empty is empty; one that may be empty says when.
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(listed[i]);
        if (listed[i] == "empty") {
            EXPECT_TRUE(written[i].empty()) << line;
        } else if (listed[i].find("(empty when") == std::string::npos) {
            EXPECT_FALSE(written[i].empty()) << line;
        }
    }
    EXPECT_EQ(written[0], "suite.epd");
    EXPECT_EQ(written[2], "tavi");
    EXPECT_EQ(written[4], "16");  // the default Size = 20000000, as the list says
    EXPECT_EQ(written[9], "1");  // the seconds given on the command line
}

// Run where the README says, with a tavi.ini there that the engine would
// choke on: the benchmarks and the latency tool neither read it nor print a
// start-up line, and leave the folder as it was.
TEST(Readme, BenchmarksAndTheLatencyToolStartCleanlyAndLeaveNothingBehind) {
    const std::string build = fs::path(TAVI_BINARY).parent_path().string();
    const std::string emulator = TAVI_EMULATOR;
    auto command = [&](const std::string& program, const std::vector<std::string>& words) {
        std::vector<std::string> argv;
        if (!emulator.empty()) argv.push_back(emulator);
        argv.push_back(build + "/" + program);
        argv.insert(argv.end(), words.begin(), words.end());
        return argv;
    };
    struct Run {
        std::vector<std::string> argv;
        int status;
        std::string shows;
    };
    std::vector<Run> runs = {
        {command("reply_latency", {"-n", "2", "-w", "0:10"}), 0, "replies: 2 in "},
        {command("reply_latency", {"-h"}), 0, "usage: reply_latency"},
        {command("reply_latency", {"--help"}), 0, "  -h, --help"},
        {command("reply_latency", {"-x"}), 2, "usage: reply_latency"},
    };
    std::istringstream benchmarks(TAVI_BENCH_PROGRAMS);
    for (std::string name; benchmarks >> name;) {
        if (name == "bench_search") {
            std::vector<std::string> argv = command(name, {"--benchmark_filter=Wac"});
            argv.insert(argv.begin(), {"env", "TAVI_BENCH_DEPTH=2"});
            runs.push_back({argv, 0, "node signature (50 wac positions, depth 2): "});
        } else if (name == "bench_eval" || name == "bench_hash" || name == "bench_movegen") {
            runs.push_back({command(name, {"--benchmark_min_time=0.01"}), 0, "Benchmark"});
        } else {
            // The others run for minutes: their start-up, the same for all, is seen above.
            runs.push_back({command(name, {"--benchmark_list_tests"}), 0, "\n"});
        }
    }

    const ScratchDirectory folder("readme-tools", true);
    const std::string faulty = "this is no settings file\n[Hash]\nSize = 1\n";
    folder.write("tavi.ini", faulty);
    const std::set<std::string> before = entriesOf(folder.path);
    for (const Run& run : runs) {
        SCOPED_TRACE(run.argv.back());
        TaviProcess program(folder.path, run.argv, std::vector<std::string>{});
        ASSERT_EQ(program.finish(), run.status) << program.text;
        EXPECT_NE(program.text.find(run.shows), std::string::npos) << program.text;
        for (const char* mark : {"ERROR", "COULDN'T READ", "#Initializing", "Loading data"})
            EXPECT_EQ(program.text.find(mark), std::string::npos) << mark << " in:\n" << program.text;
        EXPECT_EQ(entriesOf(folder.path), before);
        EXPECT_EQ(folder.read("tavi.ini"), faulty);
    }

    // Stopped by Ctrl-C or SIGTERM while its engine plays, the latency tool
    // ends by the signal, leaves the folder it was started in as it was, and
    // removes its scratch directory.
    for (const int stopSignal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(stopSignal == SIGINT ? "SIGINT" : "SIGTERM");
        TaviProcess stopped(folder.path, command("reply_latency", {"-n", "50", "-w", "100:200"}),
                            std::vector<std::string>{});
        const fs::path scratch =
            fs::temp_directory_path() / ("scratch-reply-latency-" + std::to_string(stopped.processId()));
        for (int waited = 0; waited < 10000 && !fs::exists(scratch); waited += 50) ::usleep(50000);
        ASSERT_TRUE(fs::exists(scratch)) << stopped.text;
        stopped.signal(stopSignal);
        EXPECT_EQ(stopped.finish(), 128 + stopSignal) << stopped.text;
        EXPECT_FALSE(fs::exists(scratch));
        EXPECT_EQ(entriesOf(folder.path), before);
        fs::remove_all(scratch);
    }
}
