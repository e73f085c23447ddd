// The statistics that "dd h" prints, against counts worked out by hand from
// stores and probes of the engine's own tables: five positions that share
// one index fill its run of four slots, so every kind of store happens and
// each slot of the run answers its own probes.
#include <gtest/gtest.h>

#include <string>

#include "control/controller.h"
#include "position/board.h"
#include "position/hash.h"
#include "tests/cout_capture.h"

namespace {

constexpr u32 INDEX = 0x1234u;

HashEntry entry(u32 lock, int depth, int age) {
    HashEntry e;
    e.lock = lock;
    e.setState(depth, WHITE, 0, 0, age, EXACT);
    return e;
}

bool found(Hash& hash, u32 lock) {
    HashEntry query;
    query.setRootState(lock, 0, WHITE, 0, 0);
    return hash.probe(query, INDEX);
}

}  // namespace

TEST(HashStatistics, DebugCommandPrintsEveryCountOfEverySlot) {
    Controller& controller = getController();
    Board& board = *controller.board;
    {
        CoutCapture quiet;
        controller.executeCommand("new");  // clears the tables and their counts
    }
    Hash& hash = *board.hash;
    const u32 X = 0x111, Y = 0x222, Z = 0x333, W = 0x444, V = 0x555;
    hash.store(entry(X, 16, 5), INDEX, 0);  // free slot 0
    hash.store(entry(Y, 16, 5), INDEX, 0);  // free slot 1
    hash.store(entry(X, 32, 5), INDEX, 0);  // X again, deeper: slot 0
    hash.store(entry(Z, 16, 5), INDEX, 0);  // free slot 2
    hash.store(entry(W, 16, 5), INDEX, 0);  // free slot 3
    hash.store(entry(V, 8, 5), INDEX, 0);   // no room: the shallowest, Y in slot 1, goes
    hash.store(entry(Y, 16, 5), INDEX, 6);  // older than the root: X in slot 0 goes
    // The run is now Y, V, Z, W.
    EXPECT_TRUE(found(hash, Y));
    EXPECT_TRUE(found(hash, V));
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(found(hash, Z));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(found(hash, W));
    EXPECT_FALSE(found(hash, X));

    PawnHash& pawns = *board.pawnHash;
    PawnHashEntry p;
    p.lock = 0xBEEF;
    p.info = 1;
    pawns.store(p, 77);
    p.lock = 0xCAFE;
    pawns.store(p, 78);
    EXPECT_NE(pawns.probe(0xBEEF, 1, 77), nullptr);
    EXPECT_EQ(pawns.probe(0xBEEE, 1, 77), nullptr);
    EXPECT_EQ(pawns.probe(0xCAFE, 2, 78), nullptr);

    CoutCapture out;
    controller.executeCommand("dd h");
    EXPECT_EQ(out.text(),
              "TT-STATISTIC\n\n"
              "INSERT->FREE     : 4\n"
              "INSERT->DEPTH >= : 1\n"
              "INSERT->AGE   >= : 1\n"
              "INSERT->UNSAFE   : 1\n"
              "INSERT->FAILED   : 0\n\n"
              "FOUND [0] : 1\n"
              "FOUND [1] : 1\n"
              "FOUND [2] : 2\n"
              "FOUND [3] : 3\n\n"
              "PAWN TT STATISTIC\n\n"
              "NUMBER OF INSERTS: 2\n"
              "FOUND            : 1\n"
              "NOT FOUND        : 2\n\n");
    {
        CoutCapture quiet;
        controller.executeCommand("new");
    }
}
