// The engine under a real GUI: Debian's xboard, headless, plays a short match of
// tavi against tavi. The test fails (it never skips) when xboard or the virtual
// X server cannot be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

TEST(XBoardMatch, TwoGamesOfTaviAgainstTaviFinishProperly) {
    const std::filesystem::path work = std::filesystem::current_path() / "xboard_match";
    std::string engine = TAVI_BINARY;
    std::string emulator = TAVI_EMULATOR;
    if (!emulator.empty()) engine = emulator + " " + engine;

    std::string command = shellQuote(std::string(TAVI_SOURCE_DIR) + "/tests/xboard_match/run_match.sh") + " " +
                          shellQuote(TAVI_SOURCE_DIR) + " " + shellQuote(work.string()) + " " +
                          shellQuote((std::filesystem::current_path() / "kedb.kpk").string()) + " " + engine;
    int status = std::system(command.c_str());
    ASSERT_EQ(status, 0) << "xboard match did not run to its end\n" << readFile(work / "xboard.out");

    std::string pgn = readFile(work / "match.pgn");
    ASSERT_FALSE(pgn.empty()) << readFile(work / "xboard.out");

    std::vector<std::string> results;
    const std::string resultTag = "[Result \"";
    for (std::size_t at = pgn.find(resultTag); at != std::string::npos; at = pgn.find(resultTag, at + 1)) {
        std::size_t start = at + resultTag.size();
        results.push_back(pgn.substr(start, pgn.find('"', start) - start));
    }
    ASSERT_EQ(results.size(), 2u) << pgn;
    for (const std::string& result : results)
        EXPECT_TRUE(result == "1-0" || result == "0-1" || result == "1/2-1/2") << result << "\n" << pgn;

    // Each game's text ends with its result; the termination comment before it
    // must not tell of a broken game.
    std::string text = lower(pgn);
    for (const char* bad : {"illegal", "crash", "forfeit", "on time", "flag", "stalled", "disconnect", "exited",
                            "abort", "unfinished", "xboard exit"})
        EXPECT_EQ(text.find(bad), std::string::npos) << bad << "\n" << pgn;
    // Both games have moves.
    std::ptrdiff_t games = 0;
    for (std::size_t at = pgn.find("\n1. "); at != std::string::npos; at = pgn.find("\n1. ", at + 1)) ++games;
    EXPECT_EQ(games, 2) << pgn;
}
