// The engine's folders build on one another: base/ at the ground, position/
// on it, search/ and files/ side by side on position/, control/ on top. An
// include that runs up (or across, between search/ and files/) would tie a
// lower layer to one above it; the sources are read as they stand, every
// include line of them, indented ones inside an #if too.
#include <gtest/gtest.h>

#include <algorithm>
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

// The folders of sources that build on the engine as a whole and may include
// from every engine folder.
const std::set<std::string> clientFolders = {"tests", "bench", "fuzz", "tools"};

bool isSource(const fs::path& file) {
    const std::string extension = file.extension().string();
    return extension == ".h" || extension == ".cpp";
}

// The build trees and the console's folder that the Makefile keeps in the
// checkout (git ignores both), and a tree that CMake was pointed at there.
bool isBuildOutput(const fs::path& folder) {
    const std::string name = folder.filename().string();
    return name == "build" || name == "run" || name.front() == '.' || fs::exists(folder / "CMakeCache.txt");
}

bool holdsSources(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && isSource(entry.path())) return true;
    return false;
}

struct Include {
    std::string folder;  // the first component of the quoted path
    std::string path;    // the whole quoted path
    int line = 0;
};

// The quoted path of an include line, however it is indented and spaced
// ("#include", "  #  include"); empty for any other line.
std::string quotedInclude(const std::string& text) {
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos || text[at] != '#') return "";
    at = text.find_first_not_of(" \t", at + 1);
    const std::string keyword = "include";
    if (at == std::string::npos || text.compare(at, keyword.size(), keyword) != 0) return "";
    at = text.find_first_not_of(" \t", at + keyword.size());
    if (at == std::string::npos || text[at] != '"') return "";
    const std::size_t end = text.find('"', at + 1);
    return end == std::string::npos ? "" : text.substr(at + 1, end - at - 1);
}

// Every `#include "<folder>/..."` of a source file.
std::vector<Include> projectIncludes(const fs::path& file) {
    std::ifstream in(file);
    std::vector<Include> includes;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        const std::string path = quotedInclude(text);
        const std::size_t slash = path.find('/');
        if (slash != std::string::npos) includes.push_back({path.substr(0, slash), path, line});
    }
    return includes;
}

// The sources of a folder, its subfolders included.
std::vector<fs::path> sourcesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && isSource(entry.path())) files.push_back(entry.path());
    return files;
}

const fs::path sourceRoot{TAVI_SOURCE_DIR};

TEST(Layering, EveryIncludeRunsDown) {
    int filesRead = 0;
    for (const auto& [folder, allowed] : allowedIncludes) {
        for (const fs::path& file : sourcesIn(sourceRoot / folder)) {
            ++filesRead;
            for (const Include& include : projectIncludes(file))
                EXPECT_TRUE(allowed.count(include.folder))
                    << file.string() << ":" << include.line << " includes from " << include.folder << "/";
        }
    }
    // A moved source tree reads no file and would pass unseen.
    EXPECT_GT(filesRead, 50);
}

// A folder of sources that the layers do not name would pass the test above
// unseen, whatever it includes and whoever includes it.
TEST(Layering, EverySourceFolderHasItsPlace) {
    for (const auto& entry : fs::directory_iterator(sourceRoot)) {
        if (!entry.is_directory() || isBuildOutput(entry.path())) continue;
        const std::string folder = entry.path().filename().string();
        if (allowedIncludes.count(folder) || clientFolders.count(folder)) continue;
        EXPECT_FALSE(holdsSources(entry.path())) << folder << "/ holds sources but has no place among the layers";
    }
}

// Each block of project includes is in order, so that a reader finds an
// include at a glance and a duplicate stands beside its twin. A .cpp file's
// own header comes first, before every block.
TEST(Layering, ProjectIncludesAreSorted) {
    std::vector<std::string> folders;
    for (const auto& [folder, allowed] : allowedIncludes) folders.push_back(folder);
    folders.insert(folders.end(), clientFolders.begin(), clientFolders.end());
    for (const std::string& folder : folders) {
        if (!fs::exists(sourceRoot / folder)) continue;
        for (const fs::path& file : sourcesIn(sourceRoot / folder)) {
            std::vector<Include> includes = projectIncludes(file);
            const std::string ownHeader = fs::relative(file, sourceRoot).replace_extension(".h").generic_string();
            if (file.extension() == ".cpp" && !includes.empty() && includes.front().path == ownHeader)
                includes.erase(includes.begin());
            // A block is a run of include lines with nothing between them.
            for (std::size_t i = 1; i < includes.size(); ++i) {
                if (includes[i].line != includes[i - 1].line + 1) continue;
                EXPECT_LT(includes[i - 1].path, includes[i].path)
                    << file.string() << ":" << includes[i].line << " is out of order";
            }
        }
    }
}

}  // namespace
