#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>

#include "search_fixture.h"

using namespace search_fixture;

namespace {

std::vector<std::string> wacLines(int count) {
    std::ifstream in(std::string(TAVI_DATA_DIR) + "/wac.epd");
    std::vector<std::string> lines;
    std::string line;
    while ((int)lines.size() < count && std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(SearchExplore, Wac) {
    SearchFixture f;
    int depth = 6;
    if (const char* d = std::getenv("EXPLORE_DEPTH")) depth = std::atoi(d);
    std::uint64_t total = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (const std::string& line : wacLines(20)) {
        ASSERT_TRUE(f.setup(SearchFixture::epdPosition(line)));
        SearchRun r = f.think(depth);
        total += f.search->nodes + f.search->qNodes;
        std::cout << f.search->nodes << "+" << f.search->qNodes << " " << r.best.toCoordinates() << " " << r.score << " d" << r.depth << "\n";
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    std::cout << "total " << total << " in " << ms << " ms\n";
    std::cout << f.console.str().substr(0, 3000);
}
