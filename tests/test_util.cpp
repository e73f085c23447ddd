/*
 * Checks three small helpers. Trim strips only spaces and tabs from both ends. The integer parsers
 * read text as atoi does but clamp out-of-range numbers to the type's limits. Move equality lets a
 * plain move match its promoting twin, while two promotions must also agree on the piece.
 */
#include <gtest/gtest.h>

#include "base/util.h"
#include "position/types.h"

TEST(Util, TrimRemovesBlanksAndTabsOnly) {
    EXPECT_EQ(trim("  \t go \t "), "go");
    EXPECT_EQ(trim(" \t "), "");
    EXPECT_EQ(trim("a\nb"), "a\nb");
}

TEST(Util, SaturatingParseKeepsAtoiRules) {
    struct Case { const char* text; std::int64_t value; } cases[] = {
        {"42", 42}, {"  -7x", -7}, {"+3", 3}, {"abc", 0}, {"", 0},
        {"99999999999999999999999", INT64_MAX}, {"-99999999999999999999999", INT64_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(parseInt64(c.text), c.value) << c.text;
    // Five billion is beyond the 32-bit range, so the 32-bit parser clamps to INT32_MAX and does
    // not wrap.
    EXPECT_EQ(parseInt32("5000000000"), INT32_MAX);
}

TEST(Move, EqualityIsAsymmetricOnPromotion) {
    Move quiet = Move::make(12, 4, PAWN, 0, MOVE_PAWN);
    Move promo = Move::make(12, 4, PAWN, 0, MOVE_PAWN | MOVE_PROMOTION);
    promo.setPromotionField(3);
    Move knightPromo = promo;
    knightPromo.setPromotionField(0);
    EXPECT_TRUE(quiet == promo);
    EXPECT_FALSE(promo == knightPromo);
    EXPECT_TRUE(promo == promo);
    EXPECT_EQ(promo.promotionPiece(), QUEEN);
    EXPECT_TRUE(containsMove(quiet, {knightPromo}));
    EXPECT_FALSE(containsMove(quiet, {Move::make(12, 5, PAWN)}));
}
