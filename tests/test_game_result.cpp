// The result line of a finished game at the console: a mate stays a mate
// however often the engine is asked to move, and a resignation names the
// side that resigned, whatever is played after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/console_session.h"

using tavi_test::ScratchDirectory;

namespace {

// The reply of a line, from its result line on.
std::string fromResult(const std::string& reply) {
    const std::size_t at = reply.find("GAME OVER");
    return at == std::string::npos ? std::string() : reply.substr(at);
}

}  // namespace

// Resigning is on by default. A search of a mated position finds no move and
// scores a mate: that is no lost search to count towards a resignation.
TEST(GameResult, MateStaysAMateThroughEngineMoves) {
    ScratchDirectory dir("mate-result");
    const std::vector<std::string> lines = {"st 1", "m f2f3", "m e7e5", "m g2g4", "M Qh4#", "go", "go", "go", ""};
    const std::vector<std::string> r = tavi_test::consoleSession(dir, lines);
    ASSERT_EQ(r.size(), lines.size() + 1);
    for (std::size_t i = 5; i <= lines.size(); ++i)
        EXPECT_EQ(fromResult(r[i]), "GAME OVER  BLACK WON  \nCHECK!\n") << "line " << i << ": " << lines[i - 1];
}

// Black resigns on the third lost search and still makes its move; the line
// names black then, and still after white's next move. The lines of a game
// that ends at the resignation stay as they were.
TEST(GameResult, ResignationNamesTheSideThatResigned) {
    ScratchDirectory dir("resign-result");
    const std::vector<std::string> lines = {
        "sb k7/8/8/8/8/8/7P/3QQ2K b - - 0 1",
        "time 1",  // a nearly empty clock: every search gets the 1 ms floor
        "go", "m h2h3", "go", "m h3h4", "go", "", "m h4h5", "", "undo",
    };
    const std::vector<std::string> r = tavi_test::consoleSession(dir, lines);
    ASSERT_EQ(r.size(), lines.size() + 1);
    EXPECT_EQ(tavi_test::firstReplyWith(r, "GAME OVER"), 7);
    for (std::size_t i = 7; i <= lines.size(); ++i)
        EXPECT_EQ(fromResult(r[i]), "GAME OVER  BLACK RESIGNS\n") << "line " << i << ": " << lines[i - 1];
}
