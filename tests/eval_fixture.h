// Helpers for the evaluation, recognizer and bitbase tests: quiet FEN set-up on
// the global board, colour mirroring of FEN text, reading suite positions.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "position/board.h"
#include "search/eval.h"

namespace evaltest {

// Swallows standard output for its lifetime (set-up prints its hash clearing).
class QuietStdout {
public:
    QuietStdout() : saved(std::cout.rdbuf(sink.rdbuf())) {}
    ~QuietStdout() { std::cout.rdbuf(saved); }
    std::string text() const { return sink.str(); }

private:
    std::ostringstream sink;
    std::streambuf* saved;
};

inline bool setUp(const std::string& fen) {
    QuietStdout quiet;
    std::string text = fen;
    return getBoard().setupFEN(text);
}

inline int evaluateWide() { return getEval().evaluate(getBoard(), -100000, 100000); }

// The same position with the ranks mirrored, the colours of all men swapped and
// the other side to move (castling rights and en passant follow).
inline std::string mirrorFen(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side, castling = "-", ep = "-", rest;
    in >> placement >> side >> castling >> ep;
    std::getline(in, rest);
    std::vector<std::string> ranks;
    std::string rank;
    for (char c : placement) {
        if (c == '/') {
            ranks.push_back(rank);
            rank.clear();
        } else {
            rank += c;
        }
    }
    ranks.push_back(rank);
    std::string mirrored;
    for (auto it = ranks.rbegin(); it != ranks.rend(); ++it) {
        if (!mirrored.empty()) mirrored += '/';
        for (char c : *it) {
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            else if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            mirrored += c;
        }
    }
    std::string rights;
    if (castling != "-") {
        for (char c : std::string("kqKQ"))
            if (castling.find(c) != std::string::npos)
                rights += char(c >= 'a' ? c - 'a' + 'A' : c - 'A' + 'a');
    }
    if (rights.empty()) rights = "-";
    if (ep != "-" && ep.size() == 2) ep[1] = char('1' + ('8' - ep[1]));
    return mirrored + (side == "w" ? " b " : " w ") + rights + " " + ep + (rest.empty() ? " 0 1" : rest);
}

// The position part (placement, side, castling, en passant) of each EPD line.
inline std::vector<std::string> readSuite(const std::string& path) {
    std::vector<std::string> fens;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string placement, side, castling, ep;
        if (!(fields >> placement >> side >> castling >> ep)) continue;
        fens.push_back(placement + " " + side + " " + castling + " " + ep + " 0 1");
    }
    return fens;
}

inline std::vector<std::string> suitePositions() {
    std::vector<std::string> all = readSuite(std::string(TAVI_DATA_DIR) + "/wac.epd");
    const std::vector<std::string> perft = readSuite(std::string(TAVI_DATA_DIR) + "/perftsuite.epd");
    all.insert(all.end(), perft.begin(), perft.end());
    // An oracle over no positions proves nothing.
    if (all.size() < 400) ADD_FAILURE() << "suite files missing under " << TAVI_DATA_DIR;
    return all;
}

}  // namespace evaltest

#include "search/bitbase.h"

namespace evaltest {

// The bitbase the build generated into the test directory, loaded once.
inline void ensureBitbase() {
    static bool loaded = false;
    if (loaded) return;
    QuietStdout quiet;
    getKpkDatabase().load();
    loaded = true;
}

}  // namespace evaltest
