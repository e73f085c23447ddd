// Console sessions against the built program, one reply per line: each line
// is sent once the prompt is back, and the transcript is cut at the prompts.
#pragma once

#include <string>
#include <vector>

#include "tests/tavi_process.h"

namespace tavi_test {

// The output that followed each console line: element i belongs to line i
// (element 0 is everything before the first prompt).
inline std::vector<std::string> consoleReplies(const std::string& transcript) {
    std::vector<std::string> parts;
    const std::string prompt = TaviProcess::PROMPT;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = transcript.find(prompt, start);
        parts.push_back(transcript.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + prompt.size();
    }
}

// Runs the lines one after the other in a console started in the directory
// and returns the replies to them (what the end of input brings is left out).
inline std::vector<std::string> consoleSession(const ScratchDirectory& dir, const std::vector<std::string>& lines) {
    TaviProcess tavi(dir.path);
    for (const std::string& line : lines) tavi.command(line);
    tavi.waitFor(TaviProcess::PROMPT, 0, int(lines.size()) + 1);
    tavi.finish();
    std::vector<std::string> replies = consoleReplies(tavi.text);
    if (replies.size() > lines.size() + 1) replies.resize(lines.size() + 1);
    return replies;
}

// The number (from 1) of the first line whose reply holds the text, 0 when
// none does.
inline int firstReplyWith(const std::vector<std::string>& replies, const std::string& text) {
    for (std::size_t i = 1; i < replies.size(); ++i)
        if (replies[i].find(text) != std::string::npos) return int(i);
    return 0;
}

}  // namespace tavi_test
