// Runs tools/prepare-run.sh, which prepares the console's folder for
// `make run`, for the build the tests belong to.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tavi_test {

inline std::string shellQuoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Prepares runDir (moving oldRunDir there when one is given and runDir is
// missing); the script's output goes to the file `log`. The shell's status.
inline int prepareRunFolder(const std::string& runDir, const std::string& log, const std::string& oldRunDir = "") {
    const std::string build = std::filesystem::path(TAVI_BINARY).parent_path().string();
    std::string command = "TAVI_EMULATOR=" + shellQuoted(TAVI_EMULATOR) + " TAVI_DATA_DIR=" +
                          shellQuoted(TAVI_DATA_DIR) + " " +
                          shellQuoted(std::string(TAVI_SOURCE_DIR) + "/tools/prepare-run.sh") + " " +
                          shellQuoted(build) + " " + shellQuoted(runDir);
    if (!oldRunDir.empty()) command += " " + shellQuoted(oldRunDir);
    command += " >" + shellQuoted(log) + " 2>&1";
    return std::system(command.c_str());
}

}  // namespace tavi_test
