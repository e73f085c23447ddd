// Settings from tavi.ini, read once at start-up, plus the run-time switches that
// have no key in the file. All output here goes to standard output only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/input_file.h"

// Turns an ini file into a map from "Section.Key" to value text.
class IniFile {
public:
    explicit IniFile(const std::string& fileName);

    // True when the file opened, was read to its end and every line was
    // good. Bad lines print "WARNING: PARSE ERROR IN LINE <n>" while
    // reportErrors is set; a read error prints "Couldn't read '<name>'." and
    // leaves no entries, so the engine runs on the defaults.
    bool parse();

    std::map<std::string, std::string> entries;
    bool reportErrors = true;

private:
    bool parseLine(std::string line);

    InputFile stream;
    std::string fileName;
    std::string section;
};

struct Config {
    // Reads tavi.ini in the working directory.
    Config();
    // Reads the given file instead (tests, tools).
    explicit Config(const std::string& iniFileName);

    // Path prefixes: a file name is appended unchanged, so a value ends with its
    // own separator.
    std::string fenDirectory;
    std::string bookDirectory;
    std::string epdDirectory;
    std::string pgnDirectory;
    std::int64_t hashSize = 20000000;     // bytes
    std::int64_t pawnHashSize = 4000000;  // bytes
    bool useBook = false;
    std::string standardBookName = "std_open.bin";
    std::int32_t xboardMode = 0;  // 1 once the protocol is spoken; never reset
    bool logging = true;
    bool ponder = true;
    bool post = true;
    bool resign = true;
    bool useKEDB = true;

    // Finds a full key; a missing one prints "COULDN'T READ <key> - USING DEFAULT".
    bool lookup(const std::string& key, std::string& value, const IniFile& ini);

private:
    void load(const std::string& iniFileName);
    void readSize(const std::string& key, std::int64_t& field, const IniFile& ini);
};

// The one configuration record, built (and the file read) on first use.
Config& getConfig();

// "<number>[.<digits>]M" as a byte count: the last character is dropped, the
// integer part read as atoi reads it, the digits after the point are a decimal
// fraction; (integer + fraction) * 1048576, truncated toward zero.
std::int64_t parseMegabytes(const std::string& text);

// Byte counts that a table of this build could never hold take the
// illegal-value path.
bool sizeFitsAddressSpace(std::int64_t bytes);
