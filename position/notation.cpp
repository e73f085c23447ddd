/*
 * Converts moves between Move values and text: coordinate text such as e7e8q, and standard
 * algebraic notation (SAN) in both directions. Both SAN directions take the position's moves from
 * ply list 0 of the Board. They narrow them with collectSanCandidates by target, promotion and any
 * known from-file or from-row, then keep the legal ones of the right piece through
 * legalCandidates. toSan also plays the move and takes it back to choose the check or mate suffix.
 */
#include "position/notation.h"

#include "position/board.h"

namespace {

constexpr char pieceLetters[8] = {'?', '\0', 'N', 'B', 'R', 'Q', 'K', '?'};

std::string squareName(int square) {
    // Square 0 is a8 and rows count down from rank 8, so square 60 (file 4, row 7) reads e1.
    return std::string{char('a' + (square & 7)), char('8' - (square >> 3))};
}

int pieceFromLetter(char c) {
    switch (c) {
        case 'P': return PAWN;
        case 'N': return KNIGHT;
        case 'B': return BISHOP;
        case 'R': return ROOK;
        case 'Q': return QUEEN;
        case 'K': return KING;
        default: return NO_PIECE;
    }
}

// The candidates with the given moving piece that do not leave the own king attacked.
std::vector<Move> legalCandidates(Board& board, const std::vector<Move>& candidates, int piece) {
    std::vector<Move> kept;
    for (const Move& m : candidates)
        if (m.piece() == piece && board.isLegal(m)) kept.push_back(m);
    return kept;
}

}  // namespace

// Keeps the list's moves onto `to`; promotion 0 accepts any promotion piece, and the from-file and
// from-row are compared only when fileKnown or rowKnown says they were given.
std::vector<Move> PlyMoveList::collectSanCandidates(int fromSquare, int to, int promotion,
                                                    bool fileKnown, bool rowKnown) const {
    std::vector<Move> found;
    for (int i = 0; i < count; ++i) {
        const Move m = moves[i];
        if (m.to() != to) continue;
        if (promotion != 0 && m.promotionPiece() != promotion) continue;
        if (fileKnown && (m.from() & 7) != (fromSquare & 7)) continue;
        // Masking with 56 keeps eight times the row, so e2 (52) and a2 (48) both give 48.
        if (rowKnown && (m.from() & 56) != (fromSquare & 56)) continue;
        found.push_back(m);
    }
    return found;
}

std::string Move::toCoordinates() const {
    std::string text = squareName(from()) + squareName(to());
    if (isPromotion()) {
        static constexpr char letters[4] = {'n', 'b', 'r', 'q'};
        text += letters[promotionField()];
    }
    return text;
}

std::ostream& operator<<(std::ostream& out, const Move& move) { return out << move.toCoordinates(); }

std::string Move::toSan(Board& board) const {
    if (isNull()) return "null";
    // A full game record takes no trial move, so no move can be shown legal.
    if (!board.historyHasRoom()) return "ILLEGAL";
    const int fromSq = from();
    const int toSq = to();
    const int movingPiece = piece();
    std::string text;
    const bool king = movingPiece == KING;
    if (king && ((fromSq == sq::E1 && toSq == sq::G1) || (fromSq == sq::E8 && toSq == sq::G8))) {
        text = "O-O";
    } else if (king && ((fromSq == sq::E1 && toSq == sq::C1) || (fromSq == sq::E8 && toSq == sq::C8))) {
        text = "O-O-O";
    } else {
        if (movingPiece != PAWN) text += pieceLetters[movingPiece];
        const std::string target = std::string(isCapture() || isEnPassant() ? "x" : "") + squareName(toSq);
        // A pawn capture always starts with its from-file, as in exd5, and needs no further
        // disambiguation.
        if (movingPiece == PAWN && (isCapture() || isEnPassant())) {
            text += char('a' + (fromSq & 7));
        } else {
            const std::vector<Move> candidates = legalCandidates(
                board, board.plyLists[0].collectSanCandidates(0, toSq, promotionField() + 2, false, false),
                movingPiece);
            if (candidates.empty()) return "ILLEGAL";
            if (candidates.size() > 1) {
                bool sharesFile = false;
                bool sharesRow = false;
                for (const Move& c : candidates) {
                    if (c == *this) continue;
                    if ((c.from() & 7) == (fromSq & 7)) sharesFile = true;
                    if ((c.from() >> 3) == (fromSq >> 3)) sharesRow = true;
                }
                // The file is used when it alone separates the movers, else the rank, else the
                // whole square: knights on b1 and f3 reaching d2 give Nbd2, rooks on a1 and a5
                // reaching a3 give R1a3.
                if (!sharesFile) {
                    text += char('a' + (fromSq & 7));
                } else if (!sharesRow) {
                    text += char('8' - (fromSq >> 3));
                } else {
                    text += squareName(fromSq);
                }
            }
        }
        text += target;
    }
    if (isPromotion()) {
        text += '=';
        text += pieceLetters[promotionPiece()];
    }

    if (!board.makeMoveIfKingSafe(*this)) return "ILLEGAL (CHECKED)";
    if (board.inCheck(board.sideToMove)) {
        bool hasReply = true;
        // With no room left to try the replies it is a check, mate or not.
        if (board.historyHasRoom()) {
            // hasLegalMove reads the replies from ply list 1, so ply list 0 stays intact; a check
            // with no legal reply is mate.
            board.generateMoves(1, true);
            hasReply = board.hasLegalMove(board.plyLists[1]);
        }
        text += hasReply ? '+' : '#';
    }
    board.unmakeMove();
    return text;
}

Move parseSAN(std::string san, int& error, Board& board) {
    // The error stays a syntax error through every early return until the whole text has parsed.
    error = SAN_SYNTAX_ERROR;
    if (san.size() <= 1) return Move();
    for (int mark = 0; mark < 2; ++mark)
        if (san.back() == '?' || san.back() == '!') san.pop_back();
    if (san.size() <= 1) return Move();

    if (san[0] == 'O') {
        const bool white = board.sideToMove == WHITE;
        // O-O-O is tested before its prefix O-O; castling becomes the king's move with any suffix
        // kept, so black's O-O+ becomes Kg8+.
        if (san.compare(0, 5, "O-O-O") == 0) {
            san = (white ? "Kc1" : "Kc8") + san.substr(5);
        } else if (san.compare(0, 3, "O-O") == 0) {
            san = (white ? "Kg1" : "Kg8") + san.substr(3);
        } else {
            return Move();
        }
    }
    // A leading file letter marks a pawn move; the added P makes every text start with a piece
    // letter, so exd5 becomes Pexd5.
    if (isFileLetter(san[0])) san.insert(0, 1, 'P');
    if (san.back() == '+' || san.back() == '#') san.pop_back();
    if (san.size() <= 2) return Move();

    int promotion = 0;
    // A promotion needs the = form: e8=Q leaves Pe8 with promotion QUEEN, while e8Q is a syntax
    // error. A bare e8 keeps promotion 0, which matches every promotion piece and so ends as
    // SAN_AMBIGUOUS.
    if (isPromotionLetter(san.back())) {
        promotion = pieceFromLetter(san.back());
        if (san[san.size() - 2] != '=') return Move();
        san.resize(san.size() - 2);
        if (san.size() <= 2) return Move();
    }

    const char toFile = san[san.size() - 2];
    const char toRank = san[san.size() - 1];
    if (!isFileLetter(toFile) || !isRankDigit(toRank)) return Move();
    // e4 gives 4 + 8 * 4 = 36.
    const int to = (toFile - 'a') + 8 * ('8' - toRank);
    san.resize(san.size() - 2);

    if (!isPieceLetter(san[0])) return Move();
    const int movingPiece = pieceFromLetter(san[0]);

    // Optional disambiguation: a from-file, a from-rank and one "x", in this order.
    std::size_t i = 1;
    int fromSquare = 0;
    bool fileKnown = false;
    bool rowKnown = false;
    if (i < san.size() && isFileLetter(san[i])) {
        fromSquare += san[i] - 'a';
        fileKnown = true;
        ++i;
    }
    if (i < san.size() && isRankDigit(san[i])) {
        fromSquare += 8 * ('8' - san[i]);
        rowKnown = true;
        ++i;
    }
    if (i < san.size() && san[i] == 'x') ++i;
    // Nbd7 leaves Nb (fromSquare 1, file known) and R1a3 leaves R1 (fromSquare 56, row known); any
    // other leftover, such as a rank before a file, is a syntax error.
    if (i != san.size()) return Move();

    std::vector<Move> candidates =
        board.plyLists[0].collectSanCandidates(fromSquare, to, promotion, fileKnown, rowKnown);
    std::vector<Move> samePiece;
    for (const Move& m : candidates)
        if (m.piece() == movingPiece) samePiece.push_back(m);
    // From here the text is well formed: no legal match gives SAN_NO_SUCH_MOVE, and two or more
    // mean the disambiguation given was not enough.
    error = SAN_NO_SUCH_MOVE;
    if (samePiece.empty()) return Move();
    const std::vector<Move> legal = legalCandidates(board, samePiece, movingPiece);
    if (legal.empty()) return Move();
    if (legal.size() > 1) {
        error = SAN_AMBIGUOUS;
        return Move();
    }
    error = SAN_FOUND;
    return legal[0];
}
