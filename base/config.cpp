/*
 * Reads tavi.ini into a map keyed "Section.Key" through IniFile, then copies the known keys into
 * the Config fields and echoes each final value to standard output. IniFile::parse feeds each
 * capped line to parseLine, which carries the current section from line to line. Config::load then
 * queries the map through lookup, and a field keeps its default when its key is missing or, for
 * sizes, out of range. getConfig builds one Config on its first call.
 */
#include "base/config.h"

#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <limits>

#include "base/input_file.h"
#include "base/util.h"

namespace {

constexpr const char* INI_FILE_NAME = "tavi.ini";
// Keys are padded to this width so that the "= value" column lines up in the start-up echo.
constexpr int ECHO_KEY_WIDTH = 27;

void echo(const std::string& key, const std::string& value) {
    std::cout << std::left << std::setw(ECHO_KEY_WIDTH) << key << std::right << "= " << value
              << std::endl;
}

// Off for anything but the accepted words, without a message.
bool isTrueOrOne(const std::string& value) { return value == "true" || value == "1"; }
bool isOn(const std::string& value) { return value == "on" || value == "ON" || value == "On"; }

bool isKeyChar(char c) { return isAsciiAlnum(c) || c == '_'; }

// Double to signed 64-bit, toward zero, saturating instead of overflowing.
std::int64_t truncateToInt64(double value) {
    // NaN is the only value unequal to itself, and it becomes 0. Both bounds are 2^63 and -2^63 as
    // doubles, so every value that gets past them converts without overflow.
    if (value != value) return 0;
    if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(value);
}

}  // namespace

// ---------------------------------------------------------------------------
// IniFile

IniFile::IniFile(const std::string& name) : fileName(name) {}

bool IniFile::parse() {
    if (!stream.open(fileName)) return false;
    section = "default";
    bool result = true;
    std::int64_t lineNumber = 0;
    std::string line;
    bool tooLong = false;
    // Each line within a bound, like every other line the engine reads; a
    // longer one is a bad line.
    while (readCappedLine(stream, line, tooLong)) {
        // Blank and comment lines are counted too, so the warning numbers lines as an editor does.
        ++lineNumber;
        if (tooLong || !parseLine(line)) {
            if (reportErrors) std::cout << "WARNING: PARSE ERROR IN LINE " << lineNumber << std::endl;
            result = false;
        }
    }
    // Half a file is no configuration.
    if (stream.readFailed()) {
        if (reportErrors) std::cout << readErrorMessage(fileName) << std::endl;
        // After a read failure no entry survives, not even those from good lines, so every lookup
        // falls back to its default.
        entries.clear();
        result = false;
    }
    stream.close();
    return result;
}

bool IniFile::parseLine(std::string line) {
    std::size_t start = 0;
    while (start < line.size() && isAsciiBlank(line[start])) ++start;
    line.erase(0, start);
    if (line.empty() || line[0] == ';') return true;
    std::size_t comment = line.find(';');
    // line[0] is not ';' here, so cutting at the first ';' leaves at least one character for the
    // tests below. A ';' inside a value also ends the value.
    if (comment != std::string::npos) line.erase(comment);

    if (line[0] == '[') {
        std::size_t close = line.find(']');
        // A header needs a closing bracket and a non-empty name. Text after ']' is ignored and the
        // name is not trimmed, so "[ Hash ]" names the section " Hash ".
        if (close == std::string::npos || close == 1) return false;
        section = line.substr(1, close - 1);
        return true;
    }
    if (isAsciiAlpha(line[0])) {
        std::size_t end = 1;
        while (end < line.size() && isKeyChar(line[end])) ++end;
        std::string key = line.substr(0, end);
        std::size_t pos = end;
        while (pos < line.size() && isAsciiBlank(line[pos])) ++pos;
        if (pos >= line.size() || line[pos] != '=') return false;
        std::string value = trim(line.substr(pos + 1));
        // An empty value is stored as one space, so "Key =" still counts as present for lookup.
        if (value.empty()) value.assign(1, ' ');
        // A repeated key in the same section overwrites the earlier value. Example: after
        // "[Hash]", the line "Size = 64M ; big" stores "Hash.Size" as "64M".
        entries[section + "." + key] = value;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Config

Config::Config() { load(INI_FILE_NAME); }

Config::Config(const std::string& iniFileName) { load(iniFileName); }

bool Config::lookup(const std::string& key, std::string& value, const IniFile& ini) {
    auto it = ini.entries.find(key);
    if (it == ini.entries.end()) {
        value.clear();
        std::cout << "COULDN'T READ " << key << " - USING DEFAULT" << std::endl;
        return false;
    }
    value = it->second;
    return true;
}

void Config::readSize(const std::string& key, std::int64_t& field, const IniFile& ini) {
    std::string value;
    if (lookup(key, value, ini)) {
        char last = value.empty() ? '\0' : value.back();
        // A trailing M or m selects megabytes, so "16M" gives 16777216 bytes. Otherwise the whole
        // text is read as a byte count.
        std::int64_t count = (last == 'M' || last == 'm') ? parseMegabytes(value) : parseInt64(value);
        // A negative or unrepresentable count leaves field as it was. The echo below prints
        // whatever field holds, also when the key was missing.
        if (count < 0 || !sizeFitsAddressSpace(count))
            std::cout << "ILLEGAL VALUE FOR '" << key << "' - USING DEFAULT" << std::endl;
        else
            field = count;
    }
    echo(key, std::to_string(field));
}

void Config::load(const std::string& iniFileName) {
    std::cout << "Loading data from " << iniFileName << " ..." << std::endl;
    IniFile ini(iniFileName);
    // A failed parse only prints a message; loading goes on with whatever entries remain, which is
    // none after a file that would not open or read.
    if (!ini.parse()) std::cout << "ERROR IN " << iniFileName << std::endl;

    struct TextKey {
        const char* key;
        std::string* field;
    };
    const TextKey directories[] = {
        {"Directories.Fen_Directory", &fenDirectory},
        {"Directories.Pgn_Directory", &pgnDirectory},
        {"Directories.Book_Directory", &bookDirectory},
        {"Directories.Epd_Directory", &epdDirectory},
    };
    std::string value;
    for (const TextKey& d : directories) {
        if (lookup(d.key, value, ini)) *d.field = value;
        echo(d.key, *d.field);
    }
    if (lookup("Book.Use_Book", value, ini)) useBook = isTrueOrOne(value);
    echo("Book.Use_Book", useBook ? "1" : "0");
    if (lookup("Book.Standard_Book_Name", value, ini)) standardBookName = value;
    echo("Book.Standard_Book_Name", standardBookName);
    if (lookup("General.Logging", value, ini)) logging = isOn(value);
    echo("General.Logging", logging ? "1" : "0");
    if (lookup("General.Resign", value, ini)) resign = isOn(value);
    echo("General.Resign", resign ? "1" : "0");
    readSize("Hash.Size", hashSize, ini);
    readSize("PawnHash.Size", pawnHashSize, ini);
}

Config& getConfig() {
    static Config config;
    return config;
}

// ---------------------------------------------------------------------------

std::int64_t parseMegabytes(const std::string& text) {
    std::string number = text.empty() ? text : text.substr(0, text.size() - 1);
    std::size_t point = number.find('.');
    double integerPart = double(parseInt64(number.substr(0, point)));
    double fraction = 0.0;
    if (point != std::string::npos) {
        std::string decimal = "0.";
        // Only the digits right after the point are collected, and the first other character ends
        // the fraction. Example: "1.5M" gives integer 1 and decimal "0.5", so (1 + 0.5) * 1048576
        // = 1572864.
        for (std::size_t i = point + 1; i < number.size() && isAsciiDigit(number[i]); ++i)
            decimal.push_back(number[i]);
        // No setlocale anywhere, so strtod reads "." as the decimal point.
        if (decimal.size() > 2) fraction = std::strtod(decimal.c_str(), nullptr);
    }
    return truncateToInt64((integerPart + fraction) * 1048576.0);
}

bool sizeFitsAddressSpace(std::int64_t bytes) {
    // With a 64-bit size_t every non-negative count passes; with a 32-bit one the limit is
    // 4294967295 bytes.
    return bytes >= 0 && std::uint64_t(bytes) <= std::uint64_t(SIZE_MAX);
}
