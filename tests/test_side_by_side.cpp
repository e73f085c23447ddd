// Two engines in one folder write the same file: the one that comes second
// finds what the first holds (a book's or the bitbase's temporary, a suite
// report it rewrites) and is refused with nothing changed, saying that
// another engine holds it; the test holds the file as a running engine
// would. Once it lets go, the next run succeeds, and a temporary left behind
// unheld (the leftover of a killed run) is taken over. What another program
// puts at a writer's temporary is never put in place, and a refused suite run
// takes back the reports it created.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/replacing_file.h"
#include "base/util.h"
#include "files/book.h"
#include "files/epd.h"
#include "search/bitbase.h"
#include "tests/cout_capture.h"
#include "tests/epd_fixture.h"
#include "tests/held_file.h"
#include "tests/tavi_process.h"

namespace fs = std::filesystem;
using namespace epd_test;
using tavi_test::HeldFile;
using tavi_test::diskContents;
using tavi_test::readFile;

namespace {

// What a writer said and whether it said it wrote.
struct Said {
    bool wrote = false;
    std::string text;
};

class SideBySide : public EpdRun {
protected:
    Said createBook() {
        std::vector<BookEntry> entries = {BookEntry(7, 3, BLACK)};
        std::ostringstream out;
        const bool wrote = writeBook("book.bin", entries, out);
        return {wrote, out.str()};
    }
    Said createBitbase() {
        const std::vector<u32> words(KPK_WORDS, 0x01020304u);
        CoutCapture out;
        const bool wrote = getKpkDatabase().write("kedb.kpk", words.data());
        return {wrote, out.text()};
    }
    Said runSuite(const std::string& arguments) {
        std::ostringstream out;
        try {
            runEpdSuite(arguments, engine, out);
        } catch (const BadCmdException& e) {
            return {false, e.message + " (" + std::to_string(e.code) + ")"};
        }
        return {out.str().find("\nLoser-positions written to 'loser.epd'.\n") != std::string::npos, out.str()};
    }
};

std::string newBook() {
    u8 bytes[BookEntry::RECORD_SIZE];
    BookEntry(7, 3, BLACK).encode(bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

// The words createBitbase writes, little-endian.
std::string newBitbase() {
    std::string bytes;
    for (int i = 0; i < KPK_WORDS; ++i) bytes += "\x04\x03\x02\x01";
    return bytes;
}

// What another program puts at a writer's temporary while the writer runs,
// just before the writer renames it.
enum class Intruder { RENAMED_OVER, MADE_AFRESH, LINK };
Intruder intruder = Intruder::RENAMED_OVER;
bool intruded = false;
const char* const INTRUDER_TEXT = "another program's file";

void intrude(const std::string& temporary) {
    intruded = true;
    if (intruder == Intruder::RENAMED_OVER) {
        std::ofstream("intruder.txt", std::ios::binary) << INTRUDER_TEXT;
        fs::rename("intruder.txt", temporary);
        return;
    }
    fs::remove(temporary);
    if (intruder == Intruder::MADE_AFRESH)
        std::ofstream(temporary, std::ios::binary) << INTRUDER_TEXT;
    else
        fs::create_symlink("user.txt", temporary);
}

// The writers call intrude before each rename while it lives.
class Intrusion {
public:
    explicit Intrusion(Intruder kind) {
        intruder = kind;
        intruded = false;
        ReplacingFile::beforeRename = intrude;
    }
    ~Intrusion() { ReplacingFile::beforeRename = nullptr; }
    Intrusion(const Intrusion&) = delete;
    Intrusion& operator=(const Intrusion&) = delete;
};

}  // namespace

TEST_F(SideBySide, WhatAnotherWriterHoldsIsRefusedWithNothingChanged) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // there before: name, text
        std::function<void()> prepare;                            // anything else there before
        const char* held;  // what the other writer holds
        std::function<Said()> write;
        const char* refusal;   // in what the refused writer says
        const char* written;   // the file that gets the new content
        std::string content;   // what it then holds
    };
    const std::string anotherHoldsIt = " (another tavi in this folder holds it)";
    const std::string bookRefusal = "\nERROR in book\nCouldn't open book.bin" + anotherHoldsIt + "\n";
    const std::string bitbaseRefusal = "\nERROR in kedb\nCouldn't open kedb.kpk" + anotherHoldsIt + "\n";
    const std::string loserFileRefusal = "Couldn't write 'loser.epd'." + anotherHoldsIt + " (3)";
    const std::string runFileRefusal = "Couldn't write '" + RUN_FILE + "'." + anotherHoldsIt + " (3)";
    const Case cases[] = {
        {"createbook",
         {{"book.bin", "old book, 12"}, {"book.bin.tmp", "half of another writer's book"}},
         nullptr, "book.bin.tmp", [this] { return createBook(); }, bookRefusal.c_str(), "book.bin", newBook()},
        {"create_kedb",
         {{"kedb.kpk", "old bitbase"}, {"kedb.kpk.tmp", "half of another writer's bitbase"}},
         nullptr, "kedb.kpk.tmp", [this] { return createBitbase(); }, bitbaseRefusal.c_str(), "kedb.kpk",
         newBitbase()},
        // A link at the temporary is no writer's and is removed, but not while
        // another writer is handling the names in the folder.
        {"createbook, a link at the temporary",
         {{"book.bin", "old book, 12"}, {"user.txt", "the user's own file"}},
         [] { fs::create_symlink("user.txt", "book.bin.tmp"); }, ".", [this] { return createBook(); },
         bookRefusal.c_str(), "book.bin", newBook()},
        {"loser.epd", {{"loser.epd", "another run's losers\n"}}, nullptr, "loser.epd",
         [this] { return runSuite("suite.epd 1"); }, loserFileRefusal.c_str(), "loser.epd", SUITE_LOSERS},
        {"per-run file", {{RUN_FILE, "another run's times\n"}, {"results.unl", "earlier run\n"}}, nullptr,
         RUN_FILE.c_str(), [this] { return runSuite("+ suite.epd 1"); }, runFileRefusal.c_str(), RUN_FILE.c_str(),
         SUITE_SOLVE_TIMES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        writeSuite("suite.epd");
        for (const auto& [name, text] : c.files) std::ofstream(name, std::ios::binary) << text;
        if (c.prepare) c.prepare();
        searchTimes.clear();
        fixedTime = 0;

        HeldFile other(c.held);
        ASSERT_TRUE(other.isHeld());
        const auto before = diskContents();
        const Said refused = c.write();
        EXPECT_FALSE(refused.wrote) << refused.text;
        EXPECT_NE(refused.text.find(c.refusal), std::string::npos) << refused.text;
        EXPECT_EQ(diskContents(), before);
        EXPECT_TRUE(other.isStillAtItsName());
        EXPECT_TRUE(searchTimes.empty());
        EXPECT_EQ(fixedTime, 0);

        other.letGo();
        const Said next = c.write();
        EXPECT_TRUE(next.wrote) << next.text;
        EXPECT_EQ(readFile(c.written), c.content);
        for (const auto& entry : fs::directory_iterator("."))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
        if (fs::exists("user.txt")) {
            EXPECT_EQ(readFile("user.txt"), "the user's own file");
        }
    }
}

// A book or bitbase writer puts in place only the temporary it created and
// still holds: whatever another program puts at the temporary's name while
// the writer runs (a file renamed over it, a file made afresh after it was
// removed, a link) is never renamed over the book or the bitbase, nor
// removed; the writer says it could not write, and the old file stands.
TEST_F(SideBySide, AWriterRenamesOnlyTheTemporaryItHolds) {
    struct Writer {
        const char* target;
        std::function<Said()> write;
        const char* failure;
    };
    const Writer writers[] = {
        {"book.bin", [this] { return createBook(); }, "\nERROR in book\nCouldn't open book.bin\n"},
        {"kedb.kpk", [this] { return createBitbase(); }, "\nERROR in kedb\nCouldn't open kedb.kpk\n"},
    };
    const std::pair<Intruder, const char*> intruders[] = {
        {Intruder::RENAMED_OVER, "a file renamed over the temporary"},
        {Intruder::MADE_AFRESH, "a file made afresh at the temporary's name"},
        {Intruder::LINK, "a link at the temporary's name"},
    };
    for (const Writer& w : writers) {
        for (const auto& [kind, name] : intruders) {
            SCOPED_TRACE(std::string(w.target) + ", " + name);
            for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
            std::ofstream(w.target, std::ios::binary) << "the old file";
            std::ofstream("user.txt", std::ios::binary) << "the user's own file";
            const std::string temporary = ReplacingFile::temporaryFor(w.target);
            Said said;
            {
                const Intrusion intrusion(kind);
                said = w.write();
            }
            ASSERT_TRUE(intruded);
            EXPECT_FALSE(said.wrote) << said.text;
            EXPECT_NE(said.text.find(w.failure), std::string::npos) << said.text;
            EXPECT_EQ(readFile(w.target), "the old file");
            EXPECT_FALSE(fs::is_symlink(w.target));
            EXPECT_EQ(readFile("user.txt"), "the user's own file");
            if (kind == Intruder::LINK) {
                ASSERT_TRUE(fs::is_symlink(temporary));
                EXPECT_EQ(fs::read_symlink(temporary), "user.txt");
            } else {
                EXPECT_EQ(readFile(temporary), INTRUDER_TEXT);
            }
        }
    }
}

// A suite run that is refused takes back every report it created and leaves
// every other file as it was: a recorded run creates the per-run file (and
// loser.epd, when it is missing) before it finds loser.epd held by another
// run or results.unl unwritable (a directory stands there).
TEST_F(SideBySide, ARefusedRunTakesBackTheReportsItCreated) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // there before: name, text
        const char* held;                                         // what another run holds, if anything
        const char* directory;                                    // a directory there before, if any
        std::string refusal;
    };
    const std::string anotherHoldsIt = " (another tavi in this folder holds it)";
    const Case cases[] = {
        {"loser.epd held by another run", {{"loser.epd", "another run's losers\n"}}, "loser.epd", nullptr,
         "Couldn't write 'loser.epd'." + anotherHoldsIt + " (3)"},
        {"results.unl unwritable, no loser.epd", {}, nullptr, "results.unl", "Couldn't write 'results.unl'. (3)"},
        {"results.unl unwritable, earlier losers", {{"loser.epd", "earlier losers\n"}}, nullptr, "results.unl",
         "Couldn't write 'results.unl'. (3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
        writeSuite("suite.epd");
        for (const auto& [name, text] : c.files) std::ofstream(name, std::ios::binary) << text;
        if (c.directory) fs::create_directory(c.directory);
        std::optional<HeldFile> other;
        if (c.held) {
            other.emplace(c.held);
            ASSERT_TRUE(other->isHeld());
        }
        searchTimes.clear();
        fixedTime = 0;
        const auto before = diskContents();
        const Said refused = runSuite("+ suite.epd 1");
        EXPECT_FALSE(refused.wrote);
        EXPECT_EQ(refused.text, c.refusal);
        EXPECT_EQ(diskContents(), before);
        EXPECT_FALSE(fs::exists(RUN_FILE));
        EXPECT_TRUE(searchTimes.empty());
        if (other) {
            EXPECT_TRUE(other->isStillAtItsName());
        }
    }
}
