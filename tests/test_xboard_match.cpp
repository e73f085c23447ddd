// The engine under a real GUI: Debian's xboard, headless, plays short matches of
// tavi against tavi, one with a clock of periods and one with an increment. The
// tests fail (they never skip) when xboard or the virtual X server cannot be had.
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

// Plays a match with the script's clock ("periods" or "increment") in the given
// work directory; true when xboard ran to the end of it. The engine's words
// (the emulator, if any, and the program) go to the script one by one.
bool playMatch(const std::string& clock, const std::filesystem::path& work) {
    std::string engine = shellQuote(TAVI_BINARY);
    const std::string emulator = TAVI_EMULATOR;
    if (!emulator.empty()) engine = shellQuote(emulator) + " " + engine;
    std::string command = shellQuote(std::string(TAVI_SOURCE_DIR) + "/tests/xboard_match/run_match.sh") + " " +
                          shellQuote(TAVI_SOURCE_DIR) + " " + shellQuote(work.string()) + " " +
                          shellQuote((std::filesystem::current_path() / "kedb.kpk").string()) + " " + clock +
                          " " + engine;
    return std::system(command.c_str()) == 0;
}

std::vector<std::string> resultTags(const std::string& pgn) {
    std::vector<std::string> results;
    const std::string resultTag = "[Result \"";
    for (std::size_t at = pgn.find(resultTag); at != std::string::npos; at = pgn.find(resultTag, at + 1)) {
        std::size_t start = at + resultTag.size();
        results.push_back(pgn.substr(start, pgn.find('"', start) - start));
    }
    return results;
}

// The games of a match played in `work`; empty, with the failure reported,
// when the match did not run to its end or wrote no games.
std::string matchGames(const std::string& clock, const std::filesystem::path& work) {
    if (!playMatch(clock, work)) {
        ADD_FAILURE() << "xboard match did not run to its end\n" << readFile(work / "xboard.out");
        return "";
    }
    const std::string pgn = readFile(work / "match.pgn");
    if (pgn.empty()) ADD_FAILURE() << "no games written\n" << readFile(work / "xboard.out");
    return pgn;
}

// Each game's text ends with its result; the termination comment before it
// must not tell of a broken game, and every game has moves.
void expectProperlyFinishedGames(const std::string& pgn, std::size_t games) {
    const std::vector<std::string> results = resultTags(pgn);
    ASSERT_EQ(results.size(), games) << pgn;
    for (const std::string& result : results)
        EXPECT_TRUE(result == "1-0" || result == "0-1" || result == "1/2-1/2") << result << "\n" << pgn;
    std::string text = lower(pgn);
    for (const char* bad : {"illegal", "crash", "forfeit", "on time", "flag", "stalled", "disconnect", "exited",
                            "abort", "unfinished", "xboard exit"})
        EXPECT_EQ(text.find(bad), std::string::npos) << bad << "\n" << pgn;
    std::size_t withMoves = 0;
    for (std::size_t at = pgn.find("\n1. "); at != std::string::npos; at = pgn.find("\n1. ", at + 1)) ++withMoves;
    EXPECT_EQ(withMoves, games) << pgn;
}

}  // namespace

TEST(XBoardMatch, TwoGamesOfTaviAgainstTaviFinishProperly) {
    const std::filesystem::path work = std::filesystem::current_path() / "xboard_match";
    const std::string pgn = matchGames("periods", work);
    ASSERT_FALSE(pgn.empty());
    expectProperlyFinishedGames(pgn, 2);
}

// Whole seconds of increment, and a first clock below the engine's safety
// margin: the budget's cap and the increment are what the engine plays by.
TEST(XBoardMatch, AnIncrementGameOfTaviAgainstTaviFinishesProperly) {
    const std::filesystem::path work = std::filesystem::current_path() / "xboard_increment";
    const std::string pgn = matchGames("increment", work);
    ASSERT_FALSE(pgn.empty());
    EXPECT_NE(pgn.find("[TimeControl \"1+1\"]"), std::string::npos) << pgn;
    EXPECT_NE(readFile(work / "xboard.debug").find(": level 0 0:01 1\n"), std::string::npos);
    expectProperlyFinishedGames(pgn, 1);
}
