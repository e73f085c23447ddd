#include "search/bitbase.h"

KpkDatabase::KpkDatabase() {
    for (u32& w : words) w = 0;
}

KpkDatabase& getKpkDatabase() {
    static KpkDatabase database;
    return database;
}

bool KpkDatabase::testBit(u32 index) const {
    return (words[(index >> 5) & (KPK_WORDS - 1)] >> (index & 31)) & 1u;
}
