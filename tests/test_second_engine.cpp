// A second engine started in the folder where another one sits idle at its
// prompt, holding tavi.log and the error.log of its last PGN command: the
// second one logs nothing, reads PGN files without error.log and says why,
// and never touches the first one's logs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/tavi_process.h"

namespace fs = std::filesystem;
using tavi_test::ScratchDirectory;
using tavi_test::TaviProcess;

namespace {

int occurrences(const std::string& text, const std::string& marker) {
    int n = 0;
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) ++n;
    return n;
}

}  // namespace

// The second engine's PGN and PGNscan print their results as usual, each
// saying once that another engine holds error.log (PGNnext, which creates no
// log, says nothing); the first engine's log holds its own games only and
// goes on with them. Once the first engine quits, the log is written again.
TEST(SecondEngine, ReadsPGNFilesWhileAnIdleEngineHoldsTheLog) {
    ScratchDirectory dir("second-engine");
    fs::copy_file(std::string(TAVI_DATA_DIR) + "/games-annotated.pgn", dir.file("games.pgn"));
    const std::string anotherHoldsIt = " (another tavi in this folder holds it)\n";
    const std::string noLog = "tavi: cannot create the log file; logging is off" + anotherHoldsIt;
    const std::string noErrorLog = "Error - Couldn't create 'error.log'." + anotherHoldsIt;

    TaviProcess first(dir.path);
    first.command("PGN games.pgn");
    ASSERT_TRUE(first.waitFor(TaviProcess::PROMPT, 0, 2)) << first.text;
    const std::string firstLog = dir.read("error.log");
    ASSERT_EQ(occurrences(firstLog, "taglist"), 1) << firstLog;

    TaviProcess second(dir.path);
    second.command("PGN games.pgn");
    second.command("PGNnext");
    second.command("PGNscan games.pgn");
    ASSERT_TRUE(second.waitFor(TaviProcess::PROMPT, 0, 4)) << second.text;
    EXPECT_EQ(occurrences(second.text, noLog), 1) << second.text;
    EXPECT_NE(second.text.find("TOTAL GAMES READ: 5\n" + noErrorLog + TaviProcess::PROMPT), std::string::npos)
        << second.text;
    EXPECT_EQ(occurrences(second.text, noErrorLog), 2) << second.text;
    EXPECT_EQ(occurrences(second.text, "Error - "), 2) << second.text;
    EXPECT_EQ(dir.read("error.log"), firstLog);

    // The first engine's next game goes to its own log, after its first one.
    first.command("PGNnext");
    ASSERT_TRUE(first.waitFor(TaviProcess::PROMPT, 0, 3)) << first.text;
    const std::string grown = dir.read("error.log");
    EXPECT_EQ(grown.substr(0, firstLog.size()), firstLog);
    EXPECT_EQ(occurrences(grown, "taglist"), 2) << grown;
    // By its command: the second engine, started after it, inherited its input
    // pipe, so closing the test's end would not end it.
    first.command("quit");
    EXPECT_EQ(first.finish(), 0);
    EXPECT_EQ(first.text.find("another"), std::string::npos) << first.text;
    const std::string firstConsoleLog = dir.read("tavi.log");
    EXPECT_EQ(firstConsoleLog.find("PGNscan"), std::string::npos) << firstConsoleLog;

    const std::size_t from = second.text.size();
    second.command("PGNscan games.pgn");
    ASSERT_TRUE(second.waitFor(TaviProcess::PROMPT, 0, 5)) << second.text;
    EXPECT_NE(second.text.find("TOTAL GAMES READ: 5\n" + std::string(TaviProcess::PROMPT), from), std::string::npos)
        << second.text.substr(from);
    EXPECT_EQ(occurrences(dir.read("error.log"), "taglist"), 5);
    EXPECT_EQ(second.finish(), 0);
    EXPECT_EQ(dir.read("tavi.log"), firstConsoleLog);
}
