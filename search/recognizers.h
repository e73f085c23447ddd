// Exact endgame knowledge for very little material, found through the pair of
// material signatures of the two sides. Each recognizer answers a kind and
// leaves a score from the side to move in `score`.
#pragma once

#include "position/types.h"

class Board;

constexpr int RECOG_NONE = 0;         // no knowledge; score means nothing
constexpr int RECOG_LOWER_BOUND = 1;  // side to move scores at least score
constexpr int RECOG_UPPER_BOUND = 2;  // side to move scores at most score
constexpr int RECOG_EXACT = 3;        // worth exactly score

class RecogTable {
public:
    class Recognizer {
    public:
        virtual ~Recognizer() = default;
        virtual int recognize(const Board& board) = 0;
        virtual int firstSignature() const = 0;
        virtual int secondSignature() const = 0;
        i32 score = 0;
    };

    // Two bare kings.
    class KK_Recognizer : public Recognizer {
    public:
        int recognize(const Board& board) override;
        int firstSignature() const override { return 0; }
        int secondSignature() const override { return 0; }
    };
    // Bishops against a bare king.
    class KBK_Recognizer : public Recognizer {
    public:
        int recognize(const Board& board) override;
        int firstSignature() const override { return 4; }
        int secondSignature() const override { return 0; }
    };
    // Knights against a bare king.
    class KNK_Recognizer : public Recognizer {
    public:
        int recognize(const Board& board) override;
        int firstSignature() const override { return 2; }
        int secondSignature() const override { return 0; }
    };
    // Knights against knights.
    class KNKN_Recognizer : public Recognizer {
    public:
        int recognize(const Board& board) override;
        int firstSignature() const override { return 2; }
        int secondSignature() const override { return 2; }
    };
    // Pawns against a bare king (one pawn: the bitbase).
    class KPK_Recognizer : public Recognizer {
    public:
        int recognize(const Board& board) override;
        int firstSignature() const override { return 1; }
        int secondSignature() const override { return 0; }
    };
    // Bishops and pawns against a bare king (wrong rook pawn).
    class KBPK_Recognizer : public Recognizer {
    public:
        int recognize(const Board& board) override;
        int firstSignature() const override { return 5; }
        int secondSignature() const override { return 0; }
    };
    // Bishops against pawns.
    class KBKP_Recognizer : public Recognizer {
    public:
        int recognize(const Board& board) override;
        int firstSignature() const override { return 4; }
        int secondSignature() const override { return 1; }
    };
    // Knights against pawns.
    class KNKP_Recognizer : public Recognizer {
    public:
        int recognize(const Board& board) override;
        int firstSignature() const override { return 2; }
        int secondSignature() const override { return 1; }
    };

    RecogTable();
    RecogTable(const RecogTable&) = delete;
    RecogTable& operator=(const RecogTable&) = delete;

    // Slot (a, b); callers pass (white's signature, black's signature). Null when
    // no recognizer covers the pair or a signature is outside 0..31.
    Recognizer* lookup(int a, int b) const;

private:
    KK_Recognizer kk;
    KBK_Recognizer kbk;
    KNK_Recognizer knk;
    KNKN_Recognizer knkn;
    KPK_Recognizer kpk;
    KBPK_Recognizer kbpk;
    KBKP_Recognizer kbkp;
    KNKP_Recognizer knkp;
    Recognizer* slots[32 * 32];
};

RecogTable& getRecogTable();
