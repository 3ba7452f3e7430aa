// When keyboard bytes reach the emulated keyboard, whichever source offers them (the keyboard, a
// controller): every change of a key the game is told stands until the game has ended a frame with
// it, and a key held from the play into a question does not type by its repeat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace stream {

// Bytes offered at a pump point, whole key messages (make or break, with their E0 prefix; the
// Pause sequence). `gameHasKeyboard`: the game's own routine is on vector 9 now. Appends what is
// to be delivered now to `out`.
// - With the game's routine, a key whose change the game was told in this frame (it has not
//   ended a frame since) changes no more: later changes wait, in order. A tap inside one delay is
//   a press in one frame and a release in the next, and two taps are two presses. A repeated make
//   of a key that is down goes as it comes.
// - With the system's routine (the questions, the title, the pause, the results) bytes go as they
//   come, except the repeated makes of a key whose make went to the game: a key held as the play
//   ends types nothing until it is let go and pressed again.
void flowOffer(const uint8_t* bytes, std::size_t count, bool gameHasKeyboard, std::vector<uint8_t>& out);
// The changes that waited, one per key, once a frame has ended since that key's last change (the
// stream's clock counts the frames). Called at the start of every frame's delay, before its events.
void flowDue(std::vector<uint8_t>& out);
void flowPlayStarted();  // a play begins: the game's table is all up, nothing waits

void resetKeyFlow();

}  // namespace stream
