// Computer pilots: a seat flown by the computer through the same three keys a person presses.
// Host-side code: at a frame's delay a pilot reads the world (planes, bullets, the tower, the
// field's edges) and its own state, decides which of its player's keys are down, and the changes
// become make and break bytes as a keyboard sends them. It never writes the game's state, so a
// recording of its bytes replays the game without it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pilot {

constexpr int MIN_SKILL = 1, MAX_SKILL = 3, DEFAULT_SKILL = 2;
constexpr uint32_t DEFAULT_SEED = 1;

// Which seats the computer flies and how well; from the command line, fixed for the run.
struct Settings {
    std::array<bool, 9> computer{};  // [1..8]: the computer flies this seat
    std::array<uint8_t, 9> level{};  // [1..8]: its level, 1 to 3; 0 for the default
    uint32_t seed = DEFAULT_SEED;
};

// The option values, as both programs read them; false with the reason in `error`.
bool parseSeats(std::string_view value, Settings& settings, std::string& error);      // "2,3,4"
bool parseSkill(std::string_view value, Settings& settings, std::string& error);      // "3=1"
bool parseSeed(std::string_view value, Settings& settings, std::string& error);       // "12345"
// The same as the `apply` of an entry of either program's options table: --computer,
// --computer-skill and --computer-seed set the `pilots` of the program's options `O`.
namespace option {
template <class O>
bool seats(O& o, std::string_view value, std::string& error)
{
    return parseSeats(value, o.pilots, error);
}
template <class O>
bool skill(O& o, std::string_view value, std::string& error)
{
    return parseSkill(value, o.pilots, error);
}
template <class O>
bool seed(O& o, std::string_view value, std::string& error)
{
    return parseSeed(value, o.pilots, error);
}
}  // namespace option
// After all options: a --computer-skill for a seat that --computer does not name is an error.
bool checkSettings(const Settings& settings, std::string& error);
bool anySeat(const Settings& settings);
// The seats the computer flies as players of a machine: bit p-1 for player p. The hosting machine
// sends its pilots' keys as its own.
uint8_t seatMask(const Settings& settings);

// The keys of one seat that are down.
struct Keys {
    bool fly = false, left = false, right = false;
    bool operator==(const Keys&) const = default;
};

// Takes the seats for the run and seeds every pilot. resetPilots: no computer seat (tests).
void configure(const Settings& settings);
void resetPilots();
bool anyComputer();
// The level of player p's pilot in the game in play (0: a person, or a seat beyond the players).
int skillOf(int p);
// The level the run gives seat p, whatever the number of players (0: a person).
int seatSkill(int p);

// Every character the console writes. When the players' answer has just been taken (the next
// question is asked) and a computer seat lies beyond it, gives the line telling that the seat is
// refused for this game; otherwise an empty string.
std::string consoleCharacter(char c);

// At every play's start: every pilot's keys are up (the game cleared its key table after the
// last play) and it starts the play afresh.
void playStarted();
// At every frame's delay in play, after the frame's other key bytes: appends the bytes of the
// key changes of every computer seat in the game.
void frameBytes(std::vector<uint8_t>& out);

// One pilot's decision for the coming frame, from the world as the last frame left it; it
// updates that pilot's own state (its plan, its held keys). The table tests call it directly.
Keys think(int p);
// The make (down) or break (up) bytes of player p's key `code` (a binding's scan code).
void keyBytes(uint8_t code, bool down, std::vector<uint8_t>& out);

// What a pilot's plan says, for tests and the benchmark.
struct PlanView {
    int turns;       // turns still to make: + to the right, - to the left
    int target;      // the player it hunts, 0 for none
    bool stalled;    // the plane was stalled at the last thought
};
PlanView planOf(int p);

}  // namespace pilot
