// The perft data files (tests/data/perft*.epd): one position a line, "FEN
// ;D1 20 ;D2 400 ...", read by the tests and the perft benchmark alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testdata {

struct PerftCase {
    std::string fen;
    std::vector<std::pair<int, std::uint64_t>> counts;  // depth, leaves, in file order
};

// Every line with a FEN and its counts; nothing when the file cannot be read.
inline std::vector<PerftCase> readPerftCases(const std::string& path) {
    std::vector<PerftCase> cases;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto semicolon = line.find(';');
        if (semicolon == std::string::npos) continue;
        PerftCase c;
        c.fen = line.substr(0, semicolon);
        std::istringstream rest(line.substr(semicolon));
        std::string field;
        while (std::getline(rest, field, ';')) {
            int depth = 0;
            unsigned long long leaves = 0;
            if (std::sscanf(field.c_str(), "D%d %llu", &depth, &leaves) == 2)
                c.counts.emplace_back(depth, std::uint64_t(leaves));
        }
        cases.push_back(c);
    }
    return cases;
}

}  // namespace testdata
