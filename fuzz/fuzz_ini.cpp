// An ini file of random bytes: the reader and the configuration built from it
// never fail hard, and every size it accepts is one this build can allocate.
#include <cstdint>
#include <string>

#include "base/config.h"
#include "fuzz/fuzz_support.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    silenceStandardOutput();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = scratchPath("tavi.ini");
    if (!writeFile(path, data, size)) return 0;
    IniFile ini(path);
    ini.parse();
    for (const auto& [key, value] : ini.entries) require(key.find('.') != std::string::npos, "keys are Section.Key");
    Config config(path);
    require(config.hashSize >= 0 && sizeFitsAddressSpace(config.hashSize), "hash size usable");
    require(config.pawnHashSize >= 0 && sizeFitsAddressSpace(config.pawnHashSize), "pawn hash size usable");
    (void)parseMegabytes(std::string(reinterpret_cast<const char*>(data), size < 64 ? size : 64));
    return 0;
}
