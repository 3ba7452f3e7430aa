// The computer seats of a run: the option values, the seats refused in a game with fewer players,
// and the keys each pilot holds turned into make and break bytes as a keyboard sends them.
#include <charconv>

#include "input/bindings.h"
#include "pilot/state.h"
#include "platform/keycodes.h"
#include "world/world.h"

namespace pilot {

// Option text is parsed into a Settings, which configure copies here and turns into one skill per
// seat, 0 meaning no computer. From then on frameBytes asks think for the keys of each computer
// seat in the game and passes changes to keyBytes, which appends their keyboard bytes. The arrays
// are indexed by player number from 1, so element 0 stays unused. Separately, consoleCharacter
// follows the console text to report seats the game has no room for.
Settings settings;
std::array<Pilot, 9> pilots;
std::array<uint8_t, 9> skills{};

namespace {

std::string consoleLine;  // what the console wrote since its last line end

std::string seatText(int p)
{
    return std::to_string(p);
}

// The whole text must be the number: "2x" fails because parsing stops early, "-1" and "9" by the
// range, while "03" passes as 3. p may already be changed when this returns false.
bool seatNumber(std::string_view text, int& p)
{
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), p);
    return fault == std::errc() && end == text.data() + text.size() && !text.empty() && text[0] != '+' &&
           p >= 1 && p <= world::MAX_PLAYERS;
}

// The key that sends a binding's code: the one without the E0 prefix (Enter, not keypad Enter).
const platform::KeyCode* keyOf(uint8_t code)
{
    // The first key without the prefix wins and is not replaced; a prefixed key is kept only while
    // nothing better turns up.
    const platform::KeyCode* found = nullptr;
    for (const platform::KeyCode& k : platform::keyCodes())
        if (k.code == code && (!found || (found->extended && !k.extended)))
            found = &k;
    return found;
}

}  // namespace

bool parseSeats(std::string_view value, Settings& s, std::string& error)
{
    // Work on a copy, so that a bad item late in the list leaves s untouched. Starting from the
    // present seats makes a repeated option add to them.
    std::array<bool, 9> computer = s.computer;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        const std::string_view item = value.substr(start, comma == std::string_view::npos ? value.npos : comma - start);
        int p = 0;
        if (!seatNumber(item, p)) {
            error = "--computer takes players from 1 to 8 such as 2,3,4, not '" + std::string(value) + "'";
            return false;
        }
        computer[p] = true;
        if (comma == std::string_view::npos)
            break;
        // For "2,3" the comma at 1 moves start to 2, and the next item is "3". A trailing comma
        // leaves an empty item, which seatNumber refuses.
        start = comma + 1;
    }
    s.computer = computer;
    return true;
}

bool parseSkill(std::string_view value, Settings& s, std::string& error)
{
    const std::size_t eq = value.find('=');
    int p = 0, level = 0;
    // Exactly one character may follow the sign: "3=1" has eq 1 and size 3. This length test must
    // stay ahead of the reads of value[eq + 1].
    if (eq == std::string_view::npos || !seatNumber(value.substr(0, eq), p) || eq + 2 != value.size() ||
        value[eq + 1] < '0' + MIN_SKILL || value[eq + 1] > '0' + MAX_SKILL) {
        error = "--computer-skill takes PLAYER=LEVEL, a player from 1 to 8 and a level from 1 to 3 such as 3=1, not '" +
                std::string(value) + "'";
        return false;
    }
    level = value[eq + 1] - '0';
    s.level[p] = static_cast<uint8_t>(level);
    return true;
}

bool parseSeed(std::string_view value, Settings& s, std::string& error)
{
    uint32_t seed = 0;
    const auto [end, fault] = std::from_chars(value.data(), value.data() + value.size(), seed);
    // The first character must be a digit, and 4294967296 is refused through fault, as it
    // overflows 32 bits.
    if (value.empty() || value[0] < '0' || value[0] > '9' || fault != std::errc() || end != value.data() + value.size()) {
        error = "--computer-seed takes a whole number from 0 to 4294967295, not '" + std::string(value) + "'";
        return false;
    }
    s.seed = seed;
    return true;
}

// A level of 0 means none was given. The check stands apart from parseSkill so that the two
// options may come in either order.
bool checkSettings(const Settings& s, std::string& error)
{
    for (int p = 1; p <= world::MAX_PLAYERS; ++p)
        if (s.level[p] != 0 && !s.computer[p]) {
            error = "--computer-skill " + seatText(p) + "=" + std::to_string(s.level[p]) + ": player " + seatText(p) +
                    " is no computer seat (name it in --computer)";
            return false;
        }
    return true;
}

bool anySeat(const Settings& s)
{
    for (int p = 1; p <= world::MAX_PLAYERS; ++p)
        if (s.computer[p])
            return true;
    return false;
}

// Player p has bit p - 1: seats 2 and 4 give 2 + 8 = 10.
uint8_t seatMask(const Settings& s)
{
    uint8_t mask = 0;
    for (int p = 1; p <= world::MAX_PLAYERS; ++p)
        if (s.computer[p])
            mask = static_cast<uint8_t>(mask | (1u << (p - 1)));
    return mask;
}

void configure(const Settings& s)
{
    // Stored before the seedPilot calls, which get only the seat number while the seed is in
    // settings.
    settings = s;
    for (int p = 1; p <= world::MAX_PLAYERS; ++p)
        skills[p] = !s.computer[p] ? 0 : s.level[p] != 0 ? s.level[p] : DEFAULT_SKILL;
    for (int p = 1; p <= world::MAX_PLAYERS; ++p)
        seedPilot(p);
    consoleLine.clear();
}

void resetPilots()
{
    configure(Settings{});
}

bool anyComputer()
{
    for (int p = 1; p <= world::MAX_PLAYERS; ++p)
        if (skills[p] != 0)
            return true;
    return false;
}

// Counts only players in the present game, whereas seatSkill also answers for seats beyond
// numPlayers.
int skillOf(int p)
{
    return p >= 1 && p <= world::numPlayers ? skills[p] : 0;
}

int seatSkill(int p)
{
    return p >= 1 && p <= world::MAX_PLAYERS ? skills[p] : 0;
}

std::string consoleCharacter(char c)
{
    if (c == '\n' || c == '\r') {
        consoleLine.clear();
        return "";
    }
    consoleLine += c;
    // The line must equal this prompt to the last blank, so a change to its wording elsewhere
    // would silence the message. Any further character makes the line longer, so it matches once
    // per line.
    static const std::string cloudsQuestion = "Number of clouds (0 to " + std::to_string(world::MAX_CLOUDS) + ")-> ";
    if (consoleLine != cloudsQuestion)
        return "";
    std::string seats;
    int count = 0;
    // With 2 players and computer seats 2, 3 and 5, this collects "3,5".
    for (int p = world::numPlayers + 1; p <= world::MAX_PLAYERS; ++p)
        if (skills[p] != 0) {
            if (!seats.empty())
                seats += ',';
            seats += seatText(p);
            ++count;
        }
    if (count == 0)
        return "";
    return "--computer " + seats + ": " + (count == 1 ? "player " : "players ") + seats + (count == 1 ? " is" : " are") +
           " beyond the " + std::to_string(world::numPlayers) + " players answered; " +
           (count == 1 ? "that seat is" : "those seats are") + " refused and nobody flies " +
           (count == 1 ? "it" : "them") + " in this game";
}

// The random generator and lead are left alone, so a pilot's random sequence runs on from one play
// to the next.
void playStarted()
{
    for (int p = 1; p <= world::MAX_PLAYERS; ++p) {
        Pilot& me = pilots[p];
        me.held = Keys{};
        me.turns = 0;
        me.nextThink = 0;
        me.target = 0;
        me.takeoffSpeed = 0;
        me.stalled = false;
        me.quiet = 0;
        me.startWait = 0;
    }
}

void keyBytes(uint8_t code, bool down, std::vector<uint8_t>& out)
{
    // Looked up once per code: a pilot changes keys in most frames.
    static std::array<const platform::KeyCode*, 128> keys{};
    // Tells a code not yet looked up from one that has no key, since both have a null pointer in
    // keys. The pointers are kept, so the table behind keyCodes must stay in place.
    static std::array<bool, 128> looked{};
    if (code >= keys.size())
        return;
    if (!looked[code]) {
        keys[code] = keyOf(code);
        looked[code] = true;
    }
    if (!keys[code])
        return;
    uint8_t bytes[2];
    const int n = down ? platform::makeBytes(*keys[code], bytes) : platform::breakBytes(*keys[code], bytes);
    out.insert(out.end(), bytes, bytes + n);
}

void frameBytes(std::vector<uint8_t>& out)
{
    for (int p = 1; p <= world::numPlayers; ++p) {
        if (skillOf(p) == 0)
            continue;
        // A copy taken before think runs, so a change to held in there cannot hide a key change. A
        // key that stays down or up sends nothing.
        const Keys before = pilots[p].held;
        const Keys now = think(p);
        const input::KeyBinding& b = input::keyBindings[static_cast<std::size_t>(p)];
        if (now.fly != before.fly)
            keyBytes(b.fly, now.fly, out);
        if (now.left != before.left)
            keyBytes(b.left, now.left, out);
        if (now.right != before.right)
            keyBytes(b.right, now.right, out);
    }
}

}  // namespace pilot
