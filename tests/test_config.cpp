/*
 * Exercises the Config loader and the IniFile parser beneath it by writing INI text to a scratch
 * file, building a Config while standard output is captured, and comparing the echoed lines and
 * the resulting fields. The load helper deletes the file right after construction, so Config has
 * to read everything in its constructor. It also rewrites the per-run file name to tavi.ini so the
 * expected output stays fixed. Tables cover each key's accepted and refused spellings, section and
 * line-number errors, both line ends, non-regular files, overlong lines and parseMegabytes on its
 * own.
 */
#include <gtest/gtest.h>

#include "tests/cout_capture.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/config.h"
#include "tests/child_process.h"
#include "tests/config_echo.h"

namespace {

// Tests of one binary may run in parallel in one working directory.
std::string uniqueName(const char* stem) {
    // The counter keeps names distinct within one process and the pid keeps them distinct between
    // processes sharing the directory.
    static int counter = 0;
    return std::string(stem) + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".ini";
}

// Holds the captured output and the Config built from it, so a case can check both the echo and
// the parsed fields.
struct Loaded {
    std::string output;
    Config config;
};

// Loads a config from a file with the given content (or no file at all).
Loaded load(const std::string* content) {
    std::string name = uniqueName("config_test");
    // A null pointer writes no file, which produces the missing-file case; a non-null empty string
    // writes an empty file, which loads without error.
    if (content != nullptr) {
        // Binary mode writes the text byte for byte, so carriage returns reach the parser only
        // where a case puts them.
        std::ofstream file(name, std::ios::binary);
        file << *content;
    }
    // The ofstream was closed at the end of the block above, before Config opens the file; capture
    // starts here so only the loader's output is recorded.
    CoutCapture out;
    Config config(name);
    std::remove(name.c_str());
    std::string text = out.text();
    // The file name varies; show it as tavi.ini.
    for (std::size_t p; (p = text.find(name)) != std::string::npos;) text.replace(p, name.size(), "tavi.ini");
    return {text, config};
}

Loaded loadText(const std::string& content) { return load(&content); }

}  // namespace

TEST(Config, MissingFileEchoesEveryDefault) {
    // With no file the loader prints its error after the loading line, then echoes every default,
    // and the fields take the defaults checked here.
    Loaded l = load(nullptr);
    EXPECT_EQ(l.output, std::string("Loading data from tavi.ini ...\nERROR IN tavi.ini\n") + DEFAULT_CONFIG_ECHO);
    EXPECT_EQ(l.config.hashSize, 20000000);
    EXPECT_EQ(l.config.pawnHashSize, 4000000);
    EXPECT_TRUE(l.config.logging);
    EXPECT_TRUE(l.config.resign);
    EXPECT_FALSE(l.config.useBook);
    EXPECT_EQ(l.config.standardBookName, "std_open.bin");
    EXPECT_EQ(l.config.xboardMode, 0);
    EXPECT_TRUE(l.config.ponder && l.config.post && l.config.useKEDB);
}

TEST(Config, EmptyFileIsGood) {
    Loaded l = loadText("");
    EXPECT_EQ(l.output, std::string("Loading data from tavi.ini ...\n") + DEFAULT_CONFIG_ECHO);
}

TEST(Config, FullFileSetsEveryKey) {
    // A ';' starts a comment even after a value, blanks and tabs around '=' and the value are
    // trimmed, switches echo as 1 or 0, and 64M becomes 64 * 1048576 = 67108864 bytes.
    Loaded l = loadText(
        "; tavi settings\n"
        "[Directories]\n"
        "Fen_Directory = fen/\n"
        "Pgn_Directory=pgn/\n"
        "Book_Directory = /books/ ; where the books are\n"
        "Epd_Directory = \tepd/\t\n"
        "[Book]\n"
        "Use_Book = true\n"
        "Standard_Book_Name = big.bin\n"
        "[General]\n"
        "Logging = off\n"
        "Resign = On\n"
        "[Hash]\n"
        "Size = 64M\n"
        "[PawnHash]\n"
        "Size = 1000000\n");
    EXPECT_EQ(l.output,
              "Loading data from tavi.ini ...\n"
              "Directories.Fen_Directory  = fen/\n"
              "Directories.Pgn_Directory  = pgn/\n"
              "Directories.Book_Directory = /books/\n"
              "Directories.Epd_Directory  = epd/\n"
              "Book.Use_Book              = 1\n"
              "Book.Standard_Book_Name    = big.bin\n"
              "General.Logging            = 0\n"
              "General.Resign             = 1\n"
              "Hash.Size                  = 67108864\n"
              "PawnHash.Size              = 1000000\n");
    EXPECT_EQ(l.config.bookDirectory, "/books/");
    EXPECT_EQ(l.config.hashSize, 64 * 1048576);
}

TEST(Config, SingleLines) {
    struct Case {
        const char* lines;
        const char* expected;  // a line of the output
        bool error;            // "ERROR IN tavi.ini" printed
    };
    // Section names must match exactly, so "[ General ]" and "[general]" leave Logging at its
    // default 1; switch words match exact spellings, so "True" and "oN" read as false; "20MB"
    // keeps only its number; a key before any section gives COULDN'T READ instead of an error; and
    // "[Book]x" still opens the section.
    const Case cases[] = {
        {"[Hash]\nSize = 20M\n", "Hash.Size                  = 20971520\n", false},
        {"[Hash]\nSize=1000\n", "Hash.Size                  = 1000\n", false},
        {"[Hash]\nSize = 20MB\n", "Hash.Size                  = 20\n", false},
        {"[Hash]\nSize = -5\n", "ILLEGAL VALUE FOR 'Hash.Size' - USING DEFAULT\nHash.Size                  = 20000000\n", false},
        {"[PawnHash]\nSize = -1M\n", "ILLEGAL VALUE FOR 'PawnHash.Size' - USING DEFAULT\nPawnHash.Size              = 4000000\n", false},
        {"[Hash]\nSize = 1.05m\n", "Hash.Size                  = 1101004\n", false},
        {"[Hash]\nSize =\n", "Hash.Size                  = 0\n", false},
        {"[General]\nHash.Size = 5\n", "WARNING: PARSE ERROR IN LINE 2\n", true},
        {"Size = 5\n", "COULDN'T READ Hash.Size - USING DEFAULT\n", false},
        {"[ General ]\nLogging = off\n", "General.Logging            = 1\n", false},
        {"[general]\nLogging = off\n", "General.Logging            = 1\n", false},
        {"[Book]\nUse_Book = True\n", "Book.Use_Book              = 0\n", false},
        {"[Book]\nUse_Book = 1\n", "Book.Use_Book              = 1\n", false},
        {"[General]\nLogging = on ; comment\n", "General.Logging            = 1\n", false},
        {"[General]\nLogging = oN\n", "General.Logging            = 0\n", false},
        {"[General]\nLogging =\n", "General.Logging            = 0\n", false},
        {"[Directories]\nFen_Directory =\n", "Directories.Fen_Directory  =  \n", false},
        {"[General\nLogging = off\n", "WARNING: PARSE ERROR IN LINE 1\n", true},
        {"[]\n", "WARNING: PARSE ERROR IN LINE 1\n", true},
        {"9Lives = 1\n", "WARNING: PARSE ERROR IN LINE 1\n", true},
        {"[General]\nLogging\n", "WARNING: PARSE ERROR IN LINE 2\n", true},
        {"[Book]x\nUse_Book = 1\n", "Book.Use_Book              = 1\n", false},
        {"  \t\n\t[Book]\n  Use_Book = 1\n", "Book.Use_Book              = 1\n", false},
    };
    for (const Case& c : cases) {
        Loaded l = loadText(c.lines);
        SCOPED_TRACE(c.lines);
        EXPECT_NE(l.output.find(c.expected), std::string::npos) << l.output;
        // The ERROR IN line appears only for parse errors; an illegal or unreadable value falls
        // back to its default with its own message and no ERROR line.
        EXPECT_EQ(l.output.find("ERROR IN tavi.ini") != std::string::npos, c.error) << l.output;
    }
}

// Every value form of every key, written with Unix and with Windows line
// ends (the same meaning either way): for the switches every accepted
// spelling and refused ones, for the sizes the forms with and without the
// megabyte suffix and the refused ones; the echo shows the converted value.
TEST(Config, EveryValueFormOfEveryKeyWithEitherLineEnd) {
    // echo is what follows "= " on the echo line: an empty directory or book name echoes as one
    // blank, and a refused size echoes the default.
    const struct {
        const char* section;
        const char* key;
        const char* value;
        const char* echo;  // the echo line's value
        bool illegal;      // the illegal-value line is printed
    } rows[] = {
        {"Directories", "Fen_Directory", "fen/", "fen/", false},
        {"Directories", "Fen_Directory", "", " ", false},
        {"Directories", "Pgn_Directory", "games\\pgn\\", "games\\pgn\\", false},
        {"Directories", "Pgn_Directory", "", " ", false},
        {"Directories", "Book_Directory", "/books/ ; where they are", "/books/", false},
        {"Directories", "Book_Directory", "", " ", false},
        {"Directories", "Epd_Directory", "suites dir/", "suites dir/", false},
        {"Directories", "Epd_Directory", "", " ", false},
        {"Book", "Use_Book", "true", "1", false},
        {"Book", "Use_Book", "1", "1", false},
        {"Book", "Use_Book", "True", "0", false},
        {"Book", "Use_Book", "yes", "0", false},
        {"Book", "Use_Book", "on", "0", false},
        {"Book", "Use_Book", "", "0", false},
        {"Book", "Standard_Book_Name", "big.bin", "big.bin", false},
        {"Book", "Standard_Book_Name", "", " ", false},
        {"General", "Logging", "on", "1", false},
        {"General", "Logging", "ON", "1", false},
        {"General", "Logging", "On", "1", false},
        {"General", "Logging", "oN", "0", false},
        {"General", "Logging", "off", "0", false},
        {"General", "Logging", "1", "0", false},
        {"General", "Logging", "true", "0", false},
        {"General", "Logging", "", "0", false},
        {"General", "Resign", "on", "1", false},
        {"General", "Resign", "ON", "1", false},
        {"General", "Resign", "On", "1", false},
        {"General", "Resign", "oN", "0", false},
        {"General", "Resign", "off", "0", false},
        {"General", "Resign", "1", "0", false},
        {"General", "Resign", "", "0", false},
        {"Hash", "Size", "67108864", "67108864", false},
        {"Hash", "Size", "64M", "67108864", false},
        {"Hash", "Size", "64m", "67108864", false},
        {"Hash", "Size", "1.5M", "1572864", false},
        {"Hash", "Size", "20MB", "20", false},
        {"Hash", "Size", "0", "0", false},
        {"Hash", "Size", "", "0", false},
        {"Hash", "Size", "-5", "20000000", true},
        {"Hash", "Size", "-1M", "20000000", true},
        {"PawnHash", "Size", "1048576", "1048576", false},
        {"PawnHash", "Size", "1M", "1048576", false},
        {"PawnHash", "Size", "1m", "1048576", false},
        {"PawnHash", "Size", "0.25M", "262144", false},
        {"PawnHash", "Size", "12KB", "12", false},
        {"PawnHash", "Size", "", "0", false},
        {"PawnHash", "Size", "-7", "4000000", true},
        {"PawnHash", "Size", "-2M", "4000000", true},
    };
    for (const auto& row : rows) {
        const std::string fullKey = std::string(row.section) + "." + row.key;
        std::string echo = fullKey;
        // Padding the full key to 27 columns reproduces the echo's alignment: "Hash.Size" has 9
        // characters and gets 18 blanks before "= ".
        echo.resize(27, ' ');
        echo += std::string("= ") + row.echo + "\n";
        std::string outputs[2];
        for (int windows = 0; windows < 2; ++windows) {
            const std::string end = windows ? "\r\n" : "\n";
            // An empty value writes "Key =" with nothing after it, so the empty rows test a bare
            // equals sign and not a trailing blank.
            const std::string value = *row.value ? std::string(" ") + row.value : std::string();
            Loaded l = loadText(std::string("[") + row.section + "]" + end + row.key + " =" + value + end);
            SCOPED_TRACE(fullKey + " = [" + row.value + "]" + (windows ? " with CR LF" : " with LF"));
            EXPECT_NE(l.output.find(echo), std::string::npos) << l.output;
            EXPECT_EQ(l.output.find("ILLEGAL VALUE FOR '" + fullKey + "'") != std::string::npos, row.illegal);
            // No row may print any ERROR text, so every form here, refused sizes included, is a
            // well-formed line.
            EXPECT_EQ(l.output.find("ERROR"), std::string::npos) << l.output;
            outputs[windows] = l.output;
        }
        // Both runs must print the same text, so a carriage return never leaks into a value or its
        // echo.
        EXPECT_EQ(outputs[0], outputs[1]) << fullKey << " = " << row.value;
    }
}

TEST(Config, BadLinesAreNumberedAndGoodLinesStillCount) {
    Loaded l = loadText(
        "; comment\n"
        "\n"
        "[General\n"
        "[General]\n"
        "Logging = off\n"
        "9Lives = 1\n"
        "Resign = off\n");
    EXPECT_NE(l.output.find("Loading data from tavi.ini ...\n"
                            "WARNING: PARSE ERROR IN LINE 3\n"
                            "WARNING: PARSE ERROR IN LINE 6\n"
                            "ERROR IN tavi.ini\n"),
              std::string::npos)
        << l.output;
    // Both keys under the valid [General] header apply despite the bad lines around them.
    EXPECT_FALSE(l.config.logging);
    EXPECT_FALSE(l.config.resign);
}

// Only a regular file is read: a pipe would hang the start for good and a
// device such as /dev/zero would grow memory without end. Each is taken for a
// missing file, at once; the child that reads it is killed when it hangs.
TEST(Config, FilesThatAreNotRegularAreTakenForMissingOnes) {
    namespace fs = std::filesystem;
    const tavi_test::NonRegularFiles files(uniqueName("config_fifo"), uniqueName("config_zero"));
    const std::string directory = uniqueName("config_dir");
    // The loop below opens the fifo, so the test stops here unless its status is 0.
    ASSERT_EQ(files.fifoStatus, 0);
    fs::create_directory(directory);
    for (const std::string& name : {files.fifo, files.zero, directory}) {
        // Each open runs in a child process, so a hang ends with the child killed and shows as
        // CHILD_TIMED_OUT here instead of stalling the run; the child returns 0 only when its
        // output equals the missing-file output exactly.
        const int status = tavi_test::runInChild([&name] {
            CoutCapture out;
            { Config config(name); }
            return out.text() == "Loading data from " + name + " ...\nERROR IN " + name + "\n" + DEFAULT_CONFIG_ECHO
                       ? 0
                       : 1;
        });
        EXPECT_EQ(status, 0) << name << (status == tavi_test::CHILD_TIMED_OUT ? " hangs" : "");
    }
    fs::remove(directory);
}

// A line is read within a bound; a longer one is one bad line, and the lines
// after it count.
TEST(Config, AnOverlongLineIsOneBadLine) {
    // A 100000-character value is past the line bound: Resign keeps its default true, while
    // Logging = off on the following line is still read.
    Loaded l = loadText("[General]\nResign = " + std::string(100000, 'x') + "\nLogging = off\n");
    EXPECT_NE(l.output.find("Loading data from tavi.ini ...\nWARNING: PARSE ERROR IN LINE 2\nERROR IN tavi.ini\n"),
              std::string::npos)
        << l.output.substr(0, 200);
    EXPECT_TRUE(l.config.resign);
    EXPECT_FALSE(l.config.logging);
}

TEST(Config, LaterDuplicateKeyWins) {
    // A key repeated in the same section, even with another section between, takes its last value;
    // the PawnHash value is unaffected.
    Loaded l = loadText("[Hash]\nSize = 1000\n[PawnHash]\nSize = 7\n[Hash]\nSize = 2000\n");
    EXPECT_EQ(l.config.hashSize, 2000);
    EXPECT_EQ(l.config.pawnHashSize, 7);
}

TEST(Config, WindowsLineEndsAreRead) {
    // Carriage returns before each line end are dropped, so section names, switch words and the
    // book name match as with Unix ends.
    Loaded l = loadText("[General]\r\nLogging = on\r\nResign = off\r\n[Hash]\r\nSize = 20\r\n"
                        "[Book]\r\nStandard_Book_Name = b.bin\r\n");
    EXPECT_TRUE(l.config.logging);
    EXPECT_FALSE(l.config.resign);
    EXPECT_EQ(l.config.hashSize, 20);
    EXPECT_EQ(l.config.standardBookName, "b.bin");
    EXPECT_EQ(l.output.find("ERROR"), std::string::npos);
}

TEST(Config, IniFileMapsFullKeys) {
    std::string name = uniqueName("ini_test");
    {
        std::ofstream file(name);
        // A key before any section is filed under "default."; a section name may contain blanks; a
        // value's trailing blanks are trimmed but inner ones kept, as "a b" shows.
        file << "top = 1\n[Sec tion]\nKey_2 = a b  \n";
    }
    IniFile ini(name);
    ASSERT_TRUE(ini.parse());
    std::remove(name.c_str());
    EXPECT_EQ(ini.entries.size(), 2u);
    EXPECT_EQ(ini.entries["default.top"], "1");
    EXPECT_EQ(ini.entries["Sec tion.Key_2"], "a b");
    // The file was already removed, so parse returns false.
    IniFile missing(name);
    EXPECT_FALSE(missing.parse());
}

TEST(Config, ParseMegabytes) {
    struct Case { const char* text; std::int64_t bytes; };
    // 0.5 * 1048576 = 524288, and 1.05 * 1048576 = 1101004.8 truncates to 1101004; a bare "M" is
    // 0; leading blanks, a trailing dot or text before the M are accepted; overflowing input
    // saturates at INT64_MAX or INT64_MIN.
    const Case cases[] = {
        {"20M", 20 * 1048576LL}, {"0.5M", 524288},           {"1.05M", 1101004},
        {"4096M", 4096 * 1048576LL}, {"M", 0},               {"-1M", -1048576},
        {"1.5xM", 1572864},      {"2.M", 2097152},           {" 3M", 3145728},
        {"99999999999999999999999M", INT64_MAX},             {"-99999999999999999999999M", INT64_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(parseMegabytes(c.text), c.bytes) << c.text;
}

TEST(Config, SizesBeyondTheAddressSpaceAreIllegal) {
    struct Case { const char* lines; std::int64_t bytes; };
    const Case cases[] = {{"[Hash]\nSize = 4096M\n", 4096 * 1048576LL},
                          {"[Hash]\nSize = 99999999999\n", 99999999999LL}};
    for (const Case& c : cases) {
        Loaded l = loadText(c.lines);
        // 4096M is 4294967296 bytes, one more than a 32-bit size_t holds, so such builds refuse it
        // and use the 20000000 default, while 64-bit builds keep it.
        bool fits = sizeof(std::size_t) >= 8;
        EXPECT_EQ(l.output.find("ILLEGAL VALUE FOR 'Hash.Size' - USING DEFAULT") == std::string::npos, fits);
        EXPECT_EQ(l.config.hashSize, fits ? c.bytes : 20000000);
    }
}

TEST(Config, GetConfigIsOneRecord) {
    // The capture hides any load output from the first getConfig call; both calls must return the
    // same object.
    CoutCapture quiet;
    EXPECT_EQ(&getConfig(), &getConfig());
}
