// The one rule by which every line reader cuts its input into lines against
// a cap: the console's and the protocol's (LineReader) and the files' (tavi.ini,
// FEN, EPD and move-ordering files through readCappedLine).
//
// A line ends at "\n" or at the end of the input; neither the "\n" nor one
// "\r" before it belongs to the line. The cap counts the characters that are
// left, so a line of exactly the cap is read whether it ends in LF or in CRLF.
// A longer line is read to its end, so its tail never becomes a line of its
// own, keeps its first cap characters and is flagged too long.
#pragma once

#include <cstddef>
#include <string>

enum class CappedLineEnd {
    NONE,          // the input had ended: no line
    NEWLINE,       // the line ended at "\n"
    END_OF_INPUT,  // the input ended (or failed) inside the line
};

// Collects the next line from nextByte() (a byte 0..255, or a negative value
// at the end of the input) into line. Inline, so that a reader that takes its
// bytes one call at a time pays nothing for sharing the rule.
template <class NextByte>
CappedLineEnd collectCappedLine(NextByte&& nextByte, std::size_t cap, std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    int c = nextByte();
    if (c < 0) return CappedLineEnd::NONE;
    bool overflowed = false;
    for (; c >= 0 && c != '\n'; c = nextByte()) {
        // One character beyond the cap is kept: it may be the "\r" that is dropped.
        if (line.size() <= cap)
            line.push_back(char(c));
        else
            overflowed = true;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (overflowed || line.size() > cap) {
        tooLong = true;
        line.resize(cap);
    }
    return c < 0 ? CappedLineEnd::END_OF_INPUT : CappedLineEnd::NEWLINE;
}
