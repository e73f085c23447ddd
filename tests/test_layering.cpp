// The engine's folders build on one another: base/ at the ground, position/
// on it, search/ and files/ side by side on position/, control/ on top. An
// include that runs up (or across, between search/ and files/) would tie a
// lower layer to one above it; the sources are read as they stand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The project folders each engine folder may include from, itself included.
const std::map<std::string, std::set<std::string>> allowedIncludes = {
    {"base", {"base"}},
    {"position", {"base", "position"}},
    {"search", {"base", "position", "search"}},
    {"files", {"base", "position", "files"}},
    {"control", {"base", "position", "search", "files", "control"}},
};

// Every `#include "<folder>/..."` of a source file, as folder names.
std::vector<std::string> includedFolders(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> folders;
    std::string line;
    const std::string directive = "#include \"";
    while (std::getline(in, line)) {
        if (line.rfind(directive, 0) != 0) continue;
        const std::size_t slash = line.find('/', directive.size());
        if (slash != std::string::npos) folders.push_back(line.substr(directive.size(), slash - directive.size()));
    }
    return folders;
}

TEST(Layering, EveryIncludeRunsDown) {
    int filesRead = 0;
    for (const auto& [folder, allowed] : allowedIncludes) {
        for (const auto& entry : fs::directory_iterator(fs::path(TAVI_SOURCE_DIR) / folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".h" && extension != ".cpp") continue;
            ++filesRead;
            for (const std::string& included : includedFolders(entry.path()))
                EXPECT_TRUE(allowed.count(included)) << entry.path().string() << " includes from " << included << "/";
        }
    }
    // A moved source tree reads no file and would pass unseen.
    EXPECT_GT(filesRead, 50);
}

}  // namespace
