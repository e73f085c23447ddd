// A file (or a folder) held as another engine holds what it writes: open and
// under an exclusive lock, until the holder lets go. The file stays where it
// is afterwards, as a killed engine leaves it.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tavi_test {

class HeldFile {
public:
    // A file that does not exist is created with the text first.
    explicit HeldFile(const std::string& name, const std::string& text = "") : name(name) {
        if (!std::filesystem::exists(std::filesystem::symlink_status(name)))
            std::ofstream(name, std::ios::binary) << text;
        // Not inherited by the programs a test starts.
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldFile() { letGo(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool isHeld() const { return locked; }
    // The held file is still the one at its name: nobody removed or replaced it.
    bool isStillAtItsName() const {
        struct stat64 held{}, named{};
        return fd >= 0 && ::fstat64(fd, &held) == 0 && ::lstat64(name.c_str(), &named) == 0 &&
               held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    }
    void letGo() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        locked = false;
    }

private:
    std::string name;
    int fd = -1;
    bool locked = false;
};

}  // namespace tavi_test
