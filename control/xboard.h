// The xboard/WinBoard protocol: a loop that reads one protocol line at a time,
// 25 keyword objects that act on the lines (mostly by issuing console command
// lines to the Controller), and the small state machine that decides when the
// engine moves, ponders or analyses and when a finished game is announced.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

class XBoardInterface {
public:
    // Values of `state`; 2 is never used.
    enum ProtocolState : std::int32_t {
        WAITING = 0,    // the engine has just moved and waits for its opponent
        PLAYING = 1,    // the engine moves whenever engineSide is to move
        IDLE = 3,       // no engine moves, no analysis, no announcements
        ANALYZING = 4,  // the engine analyses after every line
        NEW_GAME = 5,   // a new game is set up; waiting for a move or "go"
        QUIT = 6,       // the loop ends
    };

    // Longer lines are cut to this many characters; the rest of the line is
    // read and thrown away, so it can never be taken as a move.
    static constexpr std::size_t MAX_LINE = 255;

    class XBoardCommand {
    public:
        XBoardCommand(XBoardInterface* ownerInterface, const char* keywordText);
        virtual ~XBoardCommand() = default;
        XBoardCommand(const XBoardCommand&) = delete;
        XBoardCommand& operator=(const XBoardCommand&) = delete;

        // rest: the line after the keyword and its one separating blank or
        // tab, neither trimmed nor tested.
        virtual void execute(const std::string& rest) = 0;

        XBoardInterface* owner;
        const char* keyword;
    };

#define TAVI_XB_KEYWORD(name)                                      \
    class XB_##name : public XBoardCommand {                       \
    public:                                                        \
        XB_##name(XBoardInterface* o, const char* k)               \
            : XBoardCommand(o, k) {}                               \
        void execute(const std::string& rest) override;            \
    }
    TAVI_XB_KEYWORD(xboard);
    TAVI_XB_KEYWORD(usermove);
    TAVI_XB_KEYWORD(new);
    TAVI_XB_KEYWORD(quit);
    TAVI_XB_KEYWORD(playother);
    TAVI_XB_KEYWORD(protover);
    TAVI_XB_KEYWORD(white);
    TAVI_XB_KEYWORD(black);
    TAVI_XB_KEYWORD(st);
    TAVI_XB_KEYWORD(level);
    TAVI_XB_KEYWORD(time);
    TAVI_XB_KEYWORD(otime);  // the keyword "otim"
    TAVI_XB_KEYWORD(force);
    TAVI_XB_KEYWORD(go);
    TAVI_XB_KEYWORD(setboard);
    TAVI_XB_KEYWORD(accepted);
    TAVI_XB_KEYWORD(random);
    TAVI_XB_KEYWORD(hard);
    TAVI_XB_KEYWORD(easy);
    TAVI_XB_KEYWORD(post);
    TAVI_XB_KEYWORD(nopost);
    TAVI_XB_KEYWORD(analyze);
    TAVI_XB_KEYWORD(undo);
    TAVI_XB_KEYWORD(hint);
    TAVI_XB_KEYWORD(exit);
#undef TAVI_XB_KEYWORD

    XBoardInterface();
    XBoardInterface(const XBoardInterface&) = delete;
    XBoardInterface& operator=(const XBoardInterface&) = delete;

    // Unit-buffered standard output, unbuffered standard input, the keyword
    // map, IDLE with the engine on black. Runs at start-up in console mode too.
    void init();
    void registerCommands();

    // The protocol loop on standard input; returns on "quit" or end of input.
    void run();
    // One line as the loop handles it (keyword, then the end-of-line steps).
    void handleLine(const std::string& line);
    // Announces a finished game once: "resign", "1/2-1/2", "1-0" or "0-1".
    void announceResult();

    // True once "new" or a set-up gave the board a position: before that the
    // engine neither moves nor analyses (-xboard starts with an empty board).
    static bool positionIsSet();

    std::map<std::string, XBoardCommand*> commands;
    std::int32_t state = IDLE;
    std::int32_t engineSide = 1;  // colour code: 1 black, 2 white

private:
    // Steps after the keyword: announcement, the engine's move, analysis.
    void endOfLine();
    void makeEngineMove();

    // The keyword objects live for the whole run; the interface owns them.
    std::vector<std::unique_ptr<XBoardCommand>> keywordObjects;
};

XBoardInterface& getXBoardInterface();

// Reads one protocol line of at most XBoardInterface::MAX_LINE characters from
// an unbuffered C stream: the newline and one trailing "\r" are not part of it;
// the rest of an over-long line is discarded. False at end of input.
bool readProtocolLine(std::FILE* input, std::string& line);

// The switch to protocol mode, from "-xboard" on the command line
// (fromConsole false) or from the console line "xboard" (fromConsole true):
// sets the protocol mode, runs the loop and returns when it ends.
void runXBoardMode(bool fromConsole);
