// The sample tavi.ini that README.md shows, read as a user who copies it
// verbatim would read it: every key found, every switch on.
#include <gtest/gtest.h>

#include <string>

#include "control/config.h"
#include "tests/cout_capture.h"
#include "tests/tavi_process.h"

namespace {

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
        fencedBlockAfter(tavi_test::readFile(std::string(TAVI_SOURCE_DIR) + "/README.md"), "## Settings: tavi.ini");
    ASSERT_NE(sample.find("[General]"), std::string::npos) << sample;
    const tavi_test::ScratchDirectory directory("readme", false);
    directory.write("tavi.ini", sample);
    CoutCapture out;
    const Config config(directory.file("tavi.ini"));
    const std::string echo = out.text();
    EXPECT_EQ(echo.find("COULDN'T READ"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("ERROR"), std::string::npos) << echo;
    EXPECT_EQ(echo.find("WARNING"), std::string::npos) << echo;
    EXPECT_NE(echo.find("General.Logging            = 1\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("General.Resign             = 1\n"), std::string::npos) << echo;
    EXPECT_NE(echo.find("Book.Use_Book              = 1\n"), std::string::npos) << echo;
    EXPECT_TRUE(config.logging && config.resign && config.useBook);
}
