#include "files/replacing_file.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A chain of links longer than the system's own limit is a loop.
constexpr int MAX_LINK_DEPTH = 40;

// The file a name finally stands for: links in its last component are
// followed, relative ones from the link's own directory. Empty when the
// chain does not end.
std::string resolveLinks(const std::string& name) {
    fs::path path(name);
    for (int depth = 0; depth <= MAX_LINK_DEPTH; ++depth) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return path.string();
        const fs::path link = fs::read_symlink(path, ec);
        if (ec) return std::string();
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return std::string();
}

// Something (a dangling link too) stands under the name.
bool taken(const std::string& name) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(name, ec));
}

}  // namespace

ReplacingFile::~ReplacingFile() { discard(); }

bool ReplacingFile::open(const std::string& path) {
    discard();
    target = resolveLinks(path);
    if (target.empty()) return false;
    // Renaming over a directory, a device or a pipe would destroy it rather
    // than fill it.
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) return false;
    // A free name, so no other file is overwritten on the way.
    std::string name = target + ".tmp";
    for (int i = 1; i < 1000 && taken(name); ++i) name = target + ".tmp" + std::to_string(i);
    if (taken(name)) return false;
    file.open(name, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        file.clear();
        return false;
    }
    temporary = name;
    return true;
}

ReplacingFile::Commit ReplacingFile::commit() {
    file.close();
    if (!file) {
        discard();
        return Commit::WRITE_FAILED;
    }
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec) return Commit::RENAME_FAILED;
    temporary.clear();
    return Commit::REPLACED;
}

void ReplacingFile::discard() {
    if (file.is_open()) file.close();
    file.clear();
    if (temporary.empty()) return;
    std::error_code ec;
    fs::remove(temporary, ec);
    temporary.clear();
}
