// The sample tavi.ini that README.md shows, read as a user who copies it
// verbatim would read it: every key found, every switch on.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "control/config.h"
#include "tests/cout_capture.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first fenced block after the given heading, without its fences.
std::string fencedBlockAfter(const std::string& text, const std::string& heading) {
    const std::size_t at = text.find("\n" + heading + "\n");
    if (at == std::string::npos) return "";
    const std::size_t open = text.find("\n```\n", at);
    if (open == std::string::npos) return "";
    const std::size_t begin = open + 5;
    const std::size_t close = text.find("\n```\n", begin - 1);
    if (close == std::string::npos) return "";
    return text.substr(begin, close + 1 - begin);
}

}  // namespace

TEST(Readme, SampleSettingsFileSetsEverySwitchItShows) {
    const std::string sample =
        fencedBlockAfter(readFile(std::string(TAVI_SOURCE_DIR) + "/README.md"), "## Settings: tavi.ini");
    ASSERT_NE(sample.find("[General]"), std::string::npos) << sample;
    const std::string name = "readme_sample_" + std::to_string(getpid()) + ".ini";
    {
        std::ofstream file(name, std::ios::binary);
        file << sample;
    }
    CoutCapture out;
    const Config config(name);
    const std::string echo = out.text();
    std::remove(name.c_str());
    EXPECT_EQ(echo.find("COULDN'T READ"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("ERROR"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("WARNING"), std::string::npos) << echo;
    EXPECT_NE(echo.find("General.Logging            = 1\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("General.Resign             = 1\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("Book.Use_Book              = 1\n"), std::string::npos) << echo;
    EXPECT_TRUE(config.logging && config.resign && config.useBook);
}
