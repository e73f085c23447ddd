#include <gtest/gtest.h>

#include <memory>

#include "search/search.h"

namespace {

// A clock the test moves by hand, and an input poll it switches.
std::int64_t fakeNow = 0;
bool fakeInput = false;
std::int64_t fakeClock() { return fakeNow; }
bool fakePoll() { return fakeInput; }

std::unique_ptr<Search> makeSearch() {
    auto search = std::make_unique<Search>(nullptr);
    search->setClock(&fakeClock);
    search->setInputPoll(&fakePoll);
    fakeNow = 0;
    fakeInput = false;
    return search;
}

Move move(int from, int to) { return Move::make(from, to, KNIGHT); }

}  // namespace

TEST(SearchRecord, StartsZeroFilledWithOptionsOn) {
    auto s = makeSearch();
    EXPECT_TRUE(s->useExtensions);
    EXPECT_TRUE(s->useNullMove);
    EXPECT_TRUE(s->useFutilityPruning);
    EXPECT_FALSE(s->noPost);
    EXPECT_FALSE(s->ponderMoveValid);
    EXPECT_EQ(s->nodeCheckMask, 0x7fffu);
    // The ponder choice reads cells beyond the PV length: all of them start empty.
    for (int row : {0, 1, 255, 511})
        for (int cell : {0, 1, 300, 511}) {
            EXPECT_TRUE(s->pv[row][cell].move.isNull());
            EXPECT_EQ(s->pv[row][cell].tag, 0);
        }
    EXPECT_EQ(s->pvLength[511], 0);
    EXPECT_EQ(s->rootMoveNodes[191], 0u);
    EXPECT_EQ(s->nodes + s->qNodes + s->timeChecks, 0u);
    EXPECT_TRUE(s->ponderMove.isNull());
    EXPECT_TRUE(s->hintMove().isNull());
}

TEST(SearchRecord, UpdatePVTakesTheRowBelow) {
    auto s = makeSearch();
    // An empty child row gives a line of one move.
    s->resetPV(4);
    s->updatePV(3, move(1, 2), PV_SEARCHED);
    EXPECT_EQ(s->pvLength[3], 1);
    EXPECT_TRUE(s->pv[3][3].move.sameWord(move(1, 2)));
    EXPECT_EQ(s->pv[3][3].tag, PV_SEARCHED);

    // A row of two moves below: the parent takes its move and both.
    s->updatePV(2, move(5, 6), PV_QUIESCENCE);
    s->pv[2][3].tag = PV_FROM_HASH;
    s->pv[2][4] = PvEntry{move(7, 8), PV_END};
    s->pvLength[2] = 3;
    s->updatePV(1, move(9, 10), PV_SEARCHED);
    EXPECT_EQ(s->pvLength[1], 4);
    EXPECT_TRUE(s->pv[1][1].move.sameWord(move(9, 10)));
    EXPECT_TRUE(s->pv[1][2].move.sameWord(move(5, 6)));
    EXPECT_EQ(s->pv[1][2].tag, PV_QUIESCENCE);
    EXPECT_TRUE(s->pv[1][3].move.sameWord(move(1, 2)));
    EXPECT_EQ(s->pv[1][3].tag, PV_FROM_HASH);
    EXPECT_TRUE(s->pv[1][4].move.sameWord(move(7, 8)));
    EXPECT_EQ(s->pv[1][4].tag, PV_END);

    s->resetPV(1);
    EXPECT_EQ(s->pvLength[1], 0);
    EXPECT_TRUE(s->pv[1][1].move.isNull());
    EXPECT_EQ(s->pv[1][1].tag, PV_END);

    // The deepest row has no row below it to copy.
    s->pvLength[MAX_PLY - 1] = 7;
    s->updatePV(MAX_PLY - 1, move(3, 4), PV_SEARCHED);
    EXPECT_EQ(s->pvLength[MAX_PLY - 1], 1);
}

TEST(SearchRecord, CheckMaskAdaptsWithinItsBounds) {
    // Checks 100 ms apart once past 1.5 s: the mask doubles up to 0x3ffff and stops.
    auto s = makeSearch();
    s->timeLimit = 1e9;
    std::uint32_t expected[] = {0xffff, 0x1ffff, 0x3ffff, 0x3ffff, 0x3ffff};
    s->timeChecks = 15;
    fakeNow = 1500;
    for (std::uint32_t mask : expected) {
        fakeNow += 100;
        EXPECT_FALSE(s->checkTime());
        EXPECT_EQ(s->nodeCheckMask, mask);
    }

    // Checks 400 ms apart: the mask halves down to 0x1fff and stops.
    s = makeSearch();
    s->timeLimit = 1e9;
    for (int i = 0; i < 3; ++i) {
        fakeNow += 400;
        s->checkTime();
    }
    EXPECT_EQ(s->nodeCheckMask, 0x7fffu);
    std::uint32_t shrinking[] = {0x3fff, 0x1fff, 0x1fff};
    for (std::uint32_t mask : shrinking) {
        fakeNow += 400;
        s->checkTime();
        EXPECT_EQ(s->nodeCheckMask, mask);
    }

    // Before 1.5 s nothing adapts, however fast the checks come.
    s = makeSearch();
    s->timeLimit = 1e9;
    fakeNow = 1500;
    s->checkTime();
    EXPECT_EQ(s->nodeCheckMask, 0x7fffu);
    EXPECT_EQ(s->timeChecks, 1u);
}

TEST(SearchRecord, CheckTimeStopsOnTimeOrWaitingInput) {
    auto s = makeSearch();
    s->startTime = 10000;
    s->timeLimit = 2.0;
    fakeNow = 12000;  // exactly at the limit: not yet over it
    EXPECT_FALSE(s->checkTime());
    fakeNow = 12001;
    EXPECT_TRUE(s->checkTime());
    fakeNow = 10500;
    fakeInput = true;
    EXPECT_TRUE(s->checkTime());
    fakeInput = false;
    EXPECT_FALSE(s->checkTime());
    EXPECT_EQ(s->timeChecks, 4u);
}

// Between two time checks (here 1024 nodes into a 32768-node interval) a
// reading tests the time at once but polls the input only when the last poll
// is a millisecond old; it neither counts as a time check nor adapts the mask.
TEST(SearchRecord, ClockReadingsBetweenTimeChecks) {
    static int polls = 0;
    auto s = makeSearch();
    s->setInputPoll([] {
        ++polls;
        return fakeInput;
    });
    s->nodes = 0x400;
    s->timeLimit = 3.0;
    s->lastInputPoll = -1;
    polls = 0;
    const struct {
        const char* what;
        std::int64_t now;
        bool input;
        bool stops;
        int polls;
    } steps[] = {
        {"first reading polls", 0, false, false, 1},
        {"same millisecond: no poll", 0, true, false, 1},
        {"a millisecond later: polls", 1, true, true, 2},
        {"fast readings past 1.5 s", 2000, false, false, 3},
        {"time up, seen without a poll", 3001, false, true, 3},
    };
    for (const auto& step : steps) {
        fakeNow = step.now;
        fakeInput = step.input;
        EXPECT_EQ(s->checkTime(), step.stops) << step.what;
        EXPECT_EQ(polls, step.polls) << step.what;
    }
    EXPECT_EQ(s->timeChecks, 0u);
    EXPECT_EQ(s->nodeCheckMask, NODE_CHECK_MASK_DEFAULT);
}
