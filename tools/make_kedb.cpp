// Build-time generator of the KPK bitbase: make_kedb <path> [<log>].
// With a log, everything the engine prints while it starts and generates goes
// there, and a failure names the log.
#include <fstream>
#include <iostream>
#include <string>

#include "position/board.h"
#include "search/bitbase.h"

namespace {

bool generate(const char* path) {
    getBoard();
    getKpkDatabase().generate(path);
    // The generator reports a failed write but carries on; a build step must not.
    std::ifstream probe(path, std::ios::binary | std::ios::ate);
    return probe && probe.tellg() == KPK_FILE_BYTES;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: make_kedb <path> [<log>]" << std::endl;
        return 2;
    }
    const std::string seeLog = argc == 3 ? std::string(", see ") + argv[2] : std::string();
    std::ofstream log;
    std::streambuf* const console = std::cout.rdbuf();
    if (argc == 3) {
        log.open(argv[2], std::ios::out | std::ios::trunc);
        if (!log) {
            std::cerr << "make_kedb: cannot write " << argv[2] << std::endl;
            return 1;
        }
        std::cout.rdbuf(log.rdbuf());
    }
    const bool written = generate(argv[1]);
    std::cout.flush();
    std::cout.rdbuf(console);
    if (!written) {
        std::cerr << "make_kedb: " << argv[1] << " was not written" << seeLog << std::endl;
        return 1;
    }
    return 0;
}
