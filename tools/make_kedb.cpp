// Build-time generator of the KPK bitbase: make_kedb <path>.
#include <fstream>
#include <iostream>

#include "position/board.h"
#include "search/bitbase.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_kedb <path>" << std::endl;
        return 2;
    }
    getBoard();
    KpkDatabase& database = getKpkDatabase();
    database.generate(argv[1]);
    // The generator reports a failed write but carries on; a build step must not.
    std::ifstream probe(argv[1], std::ios::binary | std::ios::ate);
    if (!probe || probe.tellg() != KPK_FILE_BYTES) {
        std::cerr << "make_kedb: " << argv[1] << " was not written" << std::endl;
        return 1;
    }
    return 0;
}
