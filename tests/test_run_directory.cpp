// The working directory that `make run` prepares: the bitbase, an opening book
// built by the engine's own createbook from the bundled master games, and a
// tavi.ini that opens it, each written once. The engine started there plays
// its first move from that book, at the console and under the protocol.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "files/book.h"
#include "position/board.h"
#include "tests/cout_capture.h"
#include "tests/run_folder.h"
#include "tests/tavi_process.h"

namespace {

namespace fs = std::filesystem;
using tavi_test::ScratchDirectory;
using tavi_test::TaviProcess;

// Book count of the start-position move written in coordinates.
int startPositionBookCount(const std::string& bookPath, const std::string& move) {
    CoutCapture quiet;
    Board& board = getBoard();
    board.newGame();
    board.generateMoves(0, true);
    Book book;
    if (!book.open(bookPath)) return -1;
    const std::vector<int> counts = bookCountsOfMoves(board, book);
    for (int i = 0; i < board.plyLists[0].count; ++i)
        if (board.plyLists[0].moves[i].toCoordinates() == move) return counts[std::size_t(i)];
    return -1;
}

}  // namespace

TEST(RunDirectory, IsPreparedOnceAndPlaysFromItsBook) {
    ScratchDirectory scratch("run-directory", false);
    const std::string run = scratch.file("run");
    ASSERT_EQ(tavi_test::prepareRunFolder(run, scratch.file("prepare.out")), 0) << scratch.read("prepare.out");
    ASSERT_TRUE(fs::is_regular_file(run + "/kedb.kpk"));
    ASSERT_TRUE(fs::is_regular_file(run + "/tavi.ini"));
    const std::string book = run + "/books/std_open.bin";
    ASSERT_TRUE(fs::is_regular_file(book));
    const auto bookSize = fs::file_size(book);
    EXPECT_GT(bookSize, 12000u);
    EXPECT_EQ(bookSize % BookEntry::RECORD_SIZE, 0u);
    // Nothing of the book's construction is left behind.
    for (const auto& entry : fs::directory_iterator(run))
        EXPECT_TRUE(entry.path().filename() == "kedb.kpk" || entry.path().filename() == "tavi.ini" ||
                    entry.path().filename() == "books")
            << entry.path();

    {
        // Console: the book opens at start and `go` plays without searching.
        TaviProcess console(run);
        console.command("go");
        console.command("d");
        console.command("quit");
        ASSERT_EQ(console.finish(), 0) << console.text;
        EXPECT_NE(console.text.find("Using opening book books/std_open.bin.\n"), std::string::npos) << console.text;
        // The settings written for the user hold every key: a clean start.
        EXPECT_EQ(console.text.find("COULDN'T READ"), std::string::npos) << console.text;
        EXPECT_EQ(console.text.find("ERROR"), std::string::npos) << console.text;
        EXPECT_NE(console.text.find("Directories.Fen_Directory  = ./\n"), std::string::npos) << console.text;
        EXPECT_NE(console.text.find("General.Logging            = 1\n"), std::string::npos) << console.text;
        const std::string afterGo = console.text.substr(console.text.find("TAVI> "));
        EXPECT_EQ(afterGo.find("TIME USED"), std::string::npos) << afterGo;
        EXPECT_NE(afterGo.find("BLACK TO MOVE"), std::string::npos) << afterGo;
    }
    {
        // Protocol: the first engine move is one the book holds, with no
        // thinking although posting is on.
        TaviProcess gui(run, {"-xboard"});
        gui.sendLine("protover 2");
        gui.readUntil("done=1");
        gui.sendLine("new");
        gui.sendLine("post");
        gui.sendLine("go");
        const std::string reply = gui.readUntil("\n", tavi_test::DEFAULT_TIMEOUT_MS);
        std::string piece = reply;
        while (piece.find("move ") == std::string::npos) piece += gui.readUntil("\n");
        gui.sendLine("quit");
        EXPECT_EQ(gui.finish(), 0);
        EXPECT_FALSE(tavi_test::hasThinkingLine(piece)) << piece;
        const std::size_t at = piece.find("move ");
        const std::string move = piece.substr(at + 5, piece.find('\n', at) - at - 5);
        ASSERT_TRUE(tavi_test::isCoordinateMove(move)) << piece;
        EXPECT_GT(startPositionBookCount(book, move), 0) << move;
    }

    // A second preparation leaves the user's settings and the book alone.
    const std::string edited = scratch.read("run/tavi.ini") + "[Hash]\nSize = 8M\n";
    scratch.write("run/tavi.ini", edited);
    const auto bookTime = fs::last_write_time(book);
    ASSERT_EQ(tavi_test::prepareRunFolder(run, scratch.file("prepare2.out")), 0) << scratch.read("prepare2.out");
    EXPECT_EQ(scratch.read("run/tavi.ini"), edited);
    EXPECT_EQ(fs::last_write_time(book), bookTime);
    EXPECT_EQ(fs::file_size(book), bookSize);
}

namespace {

// A prepared run folder with the user's own files in it.
void writeUserFolder(const ScratchDirectory& scratch, const std::string& name, const std::string& settings) {
    fs::create_directories(scratch.file(name + "/books"));
    fs::copy_file("kedb.kpk", scratch.file(name + "/kedb.kpk"));
    scratch.write(name + "/tavi.ini", settings);
    scratch.write(name + "/books/std_open.bin", "the user's book");
    scratch.write(name + "/results.unl", "the user's results\n");
}

}  // namespace

// A run folder of the older layout becomes the run folder when there is none
// yet, and is left alone, with a word, when there is one.
TEST(RunDirectory, AnOldRunFolderMovesOnceAndOnlyWhereThereIsNone) {
    for (const bool runFolderThere : {false, true}) {
        SCOPED_TRACE(runFolderThere ? "run folder there" : "no run folder yet");
        ScratchDirectory scratch("run-move", false);
        writeUserFolder(scratch, "old", "; old settings\n");
        if (runFolderThere) writeUserFolder(scratch, "run", "; new settings\n");
        ASSERT_EQ(tavi_test::prepareRunFolder(scratch.file("run"), scratch.file("out"), scratch.file("old")), 0)
            << scratch.read("out");
        const std::string out = scratch.read("out");
        if (runFolderThere) {
            EXPECT_EQ(out, "Left " + scratch.file("old") + " as it is: tavi runs in " + scratch.file("run") + ", and " +
                               scratch.file("old") + " is not read.\n");
            EXPECT_EQ(scratch.read("old/tavi.ini"), "; old settings\n");
            EXPECT_EQ(scratch.read("run/tavi.ini"), "; new settings\n");
        } else {
            EXPECT_EQ(out, "Moved " + scratch.file("old") + " to " + scratch.file("run") +
                               ", outside the build trees: make clean keeps it.\n");
            EXPECT_FALSE(fs::exists(scratch.file("old")));
            EXPECT_EQ(scratch.read("run/tavi.ini"), "; old settings\n");
            EXPECT_EQ(scratch.read("run/books/std_open.bin"), "the user's book");
            EXPECT_EQ(scratch.read("run/results.unl"), "the user's results\n");
        }
    }
}

// A preparation stopped while it built the book (make run interrupted) may
// leave its hidden scratch folder behind: the next one removes it and builds
// the book.
TEST(RunDirectory, APreparationRemovesTheScratchFolderOfAStoppedOne) {
    ScratchDirectory scratch("run-stopped", false);
    fs::create_directories(scratch.file("run/.book-Ab3dEf"));
    fs::copy_file("kedb.kpk", scratch.file("run/kedb.kpk"));
    fs::copy_file("kedb.kpk", scratch.file("run/.book-Ab3dEf/kedb.kpk"));
    scratch.write("run/.book-Ab3dEf/createbook.out", "Creating opening book book.bin ...\n");
    scratch.write("run/.book-Ab3dEf/book.bin.tmp", "half a book");
    ASSERT_EQ(tavi_test::prepareRunFolder(scratch.file("run"), scratch.file("out")), 0) << scratch.read("out");
    std::set<std::string> entries;
    for (const auto& entry : fs::directory_iterator(scratch.file("run"))) entries.insert(entry.path().filename());
    EXPECT_EQ(entries, (std::set<std::string>{"books", "kedb.kpk", "tavi.ini"}));
    EXPECT_GT(fs::file_size(scratch.file("run/books/std_open.bin")), 12000u);
}
