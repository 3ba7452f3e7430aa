// The tape: key events at the pump points of a run, one step a line (the headless runner plays them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stream/delivery.h"

namespace platform {

struct TapeStep {
    int line = 0;              // line number in the tape, from 1
    long frame = -1;           // @N: delivered in the delay of frame N; -1: a wait step
    int game = 0;              // @G:N: frame N of game G only; 0: of the game in play
    std::vector<uint8_t> bytes;  // what the keyboard sends for the step
};

// The most a tape may hold, and the longest line, in bytes: a tape from a device or a pipe that
// never ends is refused instead of filling the memory.
constexpr std::size_t TAPE_LIMIT = std::size_t{64} << 20;
constexpr std::size_t LINE_LIMIT = 4096;

// Reads a whole tape file ("-" for standard input) within those limits; false with the reason
// ("cannot read the tape ...", or which limit it passed) in `error`.
bool readTapeFile(const std::string& path, std::string& text, std::string& error);

// Parses tape text; on an unknown word, key or character returns false with a message naming
// the line.
bool parseTape(const std::string& text, std::vector<TapeStep>& steps, std::string& error);

// Whether frame step `step` is delivered in the delay of frame `frame` of game `game` when it is
// at the head of the tape: its frame has come (or passed) in the play it belongs to, or that play
// is over. Never for a wait step.
bool frameStepDue(const TapeStep& step, int game, long frame);

// The keys that type `text` on the US layout (Shift held for upper case and shifted symbols), as a
// `type` step sends them; false for a character no key types.
bool typeBytes(std::string_view text, std::vector<uint8_t>& bytes);

// The first line of a recorded tape: a comment with the program, its version and the date.
std::string tapeHeader(const std::string& program, const std::string& dateUtc);
// The tape line that makes the runner deliver `d` where it was delivered, given the pump point of
// the delivery before it (`previous.game` 0 for none). A frame step names its game when the
// delivery before it was in another play: a plain @N would count in whatever play is on when the
// step comes up, which is the wrong one if the earlier play ran past frame N.
std::string tapeLine(const stream::Delivery& d, const stream::PumpPoint& previous);

}  // namespace platform
