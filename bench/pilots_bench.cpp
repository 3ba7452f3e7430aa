// zephyra-pilots-bench: whole games of computer pilots only, played by the real game on a host of
// its own (virtual clock, answers typed for every game), with a count of every take-off, death by
// its cause, kill and win, and the time the pilots of each frame cost against a 64000-byte copy.
// tools/bench-pilots.sh runs it and prints the tables.
//
//   zephyra-pilots-bench LEVELS GAMES SEED [MAX_FRAMES]
//
// LEVELS names each seat's level, such as 1,3 (one against one) or 2,2,2,2,2,2,2,2. Game g turns
// the levels g seats round, so that every level flies every seat equally often. Prints one line
// per seat level ("level L ...") and one per seat ("seat S wins W"), counts only.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "flow/program.h"
#include "pilot/pilot.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/keycodes.h"
#include "platform/tape.h"
#include "sim/sim.h"
#include "world/world.h"

namespace {

using Clock = std::chrono::steady_clock;

// CAUSES comes last so that it equals the number of causes: it sizes the death counts and
// CAUSE_NAMES, whose order must stay the same as here.
enum Cause { SHOT, COLLISION, GROUND, TOWER, STALL, CAUSES };
constexpr const char* CAUSE_NAMES[CAUSES] = {"shot", "collision", "ground", "tower", "stall"};
constexpr int TAKEOFF_SETTLE = 60;  // a take-off counts as made once the plane has flown this long

// Totals for one skill level, summed over every seat that flies it in any game. A life enters
// lives and firstTry once it is decided, so one still open when its game ends is in neither.
struct LevelCount {
    long lives = 0, firstTry = 0;
    std::array<long, CAUSES> deaths{};
    long kills = 0, frames = 0;  // frames: seat-frames in play
    long shots = 0;
    long ties = 0;  // shot down while its own bullet was on a foe: the seats decided
    long wins = 0, games = 0;
};

// The run's whole state, kept in one global because the host hooks below take no context argument.
// Arrays of 9 are indexed by seat 1 to 8, and entry 0 stays unused.
struct Bench {
    std::vector<int> levels;
    int games = 0, game = 0;
    uint32_t seed = 1;
    long maxFrames = 60000;
    int wait = 0;  // the blocking reads of the current game so far
    long frame = 0;
    bool timedOut = false;
    std::array<int, 9> seatLevel{};
    // The planes as the last frame left them; countFrame finds deaths, kills and take-offs by
    // comparing these with the present ones.
    std::array<world::Plane, 9> before{};
    std::array<std::array<world::Bullet, 3>, 9> bulletsBefore{};
    // per seat, this life: the frame of its take-off (0 none yet), and whether the life is decided
    std::array<long, 9> takeoff{};
    std::array<bool, 9> decided{};
    std::array<LevelCount, 4> level{};
    std::array<long, 9> seatWins{};
    long draws = 0, timeouts = 0, gameFrames = 0;
    double pilotNs = 0, worstNs = 0;
    long timedFrames = 0;
};

Bench bench;

void deliverAll(const std::vector<uint8_t>& bytes)
{
    for (uint8_t b : bytes)
        platform::keyboardByte(b);
}

void typeLine(const std::string& text)
{
    std::vector<uint8_t> bytes;
    platform::typeBytes(text, bytes);
    // A key is a press code followed by its release code, which is the press code with bit 7 set:
    // 0x1C, then 0x9C.
    bytes.push_back(0x1C);  // Enter
    bytes.push_back(0x9C);
    deliverAll(bytes);
}

bool stalled(const world::Plane& p)
{
    return p.airborne && p.speed <= sim::STALL_SPEED;
}

// Records the verdict on a seat's current life, once. The first verdict stands, so a plane that
// settled in the air and crashes later still counts as a first try; countFrame clears the flag at
// each death to open the next life.
void decideLife(int p, bool ok)
{
    if (bench.decided[p])
        return;
    bench.decided[p] = true;
    LevelCount& c = bench.level[static_cast<std::size_t>(bench.seatLevel[p])];
    ++c.lives;
    if (ok)
        ++c.firstTry;
}

// Turns one frame's changes into counts by comparing the world with the copy taken at the end of
// the frame before. It must run exactly once a frame, after bench.frame has been advanced.
void countFrame()
{
    using world::planes;
    const int n = world::numPlayers;
    // Deaths are found for all seats before any is explained, since the collision test for one
    // seat also asks whether a later seat died in this frame.
    std::array<bool, 9> died{};
    for (int p = 1; p <= n; ++p)
        died[p] = planes[p].lives < bench.before[p].lives;
    for (int p = 1; p <= n; ++p) {
        LevelCount& c = bench.level[static_cast<std::size_t>(bench.seatLevel[p])];
        const world::Plane& now = planes[p];
        const world::Plane& was = bench.before[p];
        // An exploding plane is out of play, but the frame in which it died still counts.
        if (!now.exploding || died[p])
            ++c.frames;
        // The difference is taken modulo 256, so a counter going from 255 to 0 adds 1.
        c.kills += static_cast<uint8_t>(now.kills - was.kills);
        // A bullet out of its parking place is a new shot if it was parked a frame ago, or if its
        // prevY is not the y it had then, which means the slot now holds another bullet.
        for (int b = 1; b <= world::BULLETS_PER_PLANE; ++b)
            if (world::bullets[p][b].y != world::PARKED_Y &&
                (bench.bulletsBefore[p][b].y == world::PARKED_Y || world::bullets[p][b].prevY != bench.bulletsBefore[p][b].y))
                ++c.shots;
        // Only the first take-off of a life is noted. Frames are numbered from 1, so 0 can stand
        // for none yet.
        if (now.airborne && !was.airborne && !now.exploding && bench.takeoff[p] == 0)
            bench.takeoff[p] = bench.frame;
        // A take-off at frame 100 settles at frame 160. This comes before the death handling, so a
        // plane that dies in frame 160 itself has still made its take-off.
        if (bench.takeoff[p] != 0 && bench.frame - bench.takeoff[p] >= TAKEOFF_SETTLE)
            decideLife(p, true);
        if (!died[p])
            continue;
        // The cause is inferred from where the plane died, and a shot is what remains when no
        // other test matches. Ground is tested before the tower, and the tower before a collision,
        // which needs another seat that died close by in the same frame.
        Cause cause = SHOT;
        // The stall is judged on the plane of the frame before, when it was still flying.
        if (now.y > world::GROUND_Y)
            cause = stalled(was) ? STALL : GROUND;
        else if (now.x >= sim::TOWER_LEFT && now.x <= sim::TOWER_RIGHT && now.y >= sim::TOWER_TOP &&
                 now.y <= sim::TOWER_BOTTOM)
            cause = TOWER;
        else if (n <= sim::PLANE_CONTACT_MAX_PLAYERS)
            for (int q = 1; q <= n; ++q)
                if (q != p && died[q] && std::abs(planes[q].x - now.x) < sim::PLANE_CONTACT_RANGE &&
                    std::abs(planes[q].y - now.y) < sim::PLANE_CONTACT_RANGE)
                    cause = COLLISION;
        ++c.deaths[cause];
        if (cause == SHOT)
            for (int q = 1; q <= n; ++q)
                for (int b = 1; b <= world::BULLETS_PER_PLANE && q != p; ++b)
                    if (world::bullets[p][b].y != world::PARKED_Y &&
                        std::abs(static_cast<int>(world::bullets[p][b].x) - planes[q].x) < sim::BULLET_HIT_RANGE &&
                        std::abs(static_cast<int>(world::bullets[p][b].y) - planes[q].y) < sim::BULLET_HIT_RANGE &&
                        !planes[q].exploding)
                        ++c.ties;
        // The environment is read once, at the first death. These lines go to standard error,
        // which keeps standard output for the counts.
        static const bool debug = std::getenv("PILOTS_DEBUG") != nullptr;
        if (debug)
            std::fprintf(stderr, "game %d frame %ld p %d cause %s at %d,%d pose %d speed %.2f since-takeoff %ld\n",
                         bench.game, bench.frame, p, CAUSE_NAMES[cause], now.x, now.y, was.pose, was.speed,
                         bench.takeoff[p] ? bench.frame - bench.takeoff[p] : -1);
        // A life that ends on the runway or soon after its take-off by its own fault failed it.
        decideLife(p, cause == SHOT || cause == COLLISION ? bench.takeoff[p] != 0 : false);
        // Both are cleared only after decideLife has used them; a flag left set would keep the
        // seat's next life from being counted.
        bench.takeoff[p] = 0;
        bench.decided[p] = false;
    }
    bench.before = planes;
    bench.bulletsBefore = world::bullets;
}

// Books the finished game. It reads the planes and bench.frame as the game left them, so it must
// run before the next play starts.
void gameOver()
{
    const int n = world::numPlayers;
    bench.gameFrames += bench.frame;
    // A game cut short adds its frames and a timeout, but no game, win or draw to any level.
    if (bench.timedOut) {
        ++bench.timeouts;
        return;
    }
    int alive = 0, winner = 0;
    for (int p = 1; p <= n; ++p)
        if (world::planes[p].lives != 0) {
            ++alive;
            winner = p;
        }
    for (int p = 1; p <= n; ++p)
        ++bench.level[static_cast<std::size_t>(bench.seatLevel[p])].games;
    // winner holds the last living seat found, so it means something only when exactly one is
    // alive; none or several make a draw.
    if (alive != 1) {
        ++bench.draws;
        return;
    }
    ++bench.seatWins[winner];
    ++bench.level[static_cast<std::size_t>(bench.seatLevel[winner])].wins;
}

}  // namespace

namespace platform::host {

// Stands in for the delay of a frame without sleeping: the pilots choose their key bytes here and
// the game receives them at once. Only the choosing is timed, not the delivery.
void pumpDelay(uint16_t)
{
    const auto start = Clock::now();
    std::vector<uint8_t> bytes;
    pilot::frameBytes(bytes);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    bench.pilotNs += ns;
    bench.worstNs = std::max(bench.worstNs, ns);
    ++bench.timedFrames;
    deliverAll(bytes);
    // The flag lets Esc go out once per game, and later tells gameOver why the play ended.
    if (bench.frame >= bench.maxFrames && !bench.timedOut) {
        bench.timedOut = true;
        platform::keyboardByte(0x01);  // Esc ends the play
    }
}

// Answers the game's blocking reads by their order alone: four answers lead into a play, and the
// fifth read is taken as the end of that game. A prompt added to or removed from the game would
// shift every later answer.
void pumpWait()
{
    const int n = static_cast<int>(bench.levels.size());
    switch (bench.wait++) {
    case 0: typeLine(std::to_string(n)); break;
    case 1: typeLine("0"); break;
    case 2: typeLine("0"); break;
    case 3: typeLine(""); break;  // the title
    // With GAMES 2, the first game ends with "a", and wait at 0 makes the same answers start over;
    // the second ends with "e".
    default: {
        gameOver();
        ++bench.game;
        bench.wait = 0;
        std::vector<uint8_t> key;
        platform::typeBytes(bench.game < bench.games ? "a" : "e", key);
        deliverAll(key);
        break;
    }
    }
}

void consoleCharacter(char) {}
void keepResponsive() {}

void playStarted()
{
    const int n = static_cast<int>(bench.levels.size());
    pilot::Settings s;
    for (int p = 1; p <= n; ++p) {
        // With levels 1,3, game 0 gives seat 1 level 1 and seat 2 level 3, and game 1 swaps them.
        // Seats come out even when GAMES is a multiple of the number of seats.
        bench.seatLevel[p] = bench.levels[static_cast<std::size_t>((p - 1 + bench.game) % n)];
        s.computer[p] = true;
        s.level[p] = static_cast<uint8_t>(bench.seatLevel[p]);
    }
    // Each game gets a seed of its own that depends only on SEED and its number: seed 1 gives game
    // 2 the seed 15839.
    s.seed = bench.seed + static_cast<uint32_t>(bench.game) * 7919u;
    pilot::configure(s);
    pilot::playStarted();
    bench.frame = 0;
    bench.timedOut = false;
    // Without this the first frame would be compared with the last planes of the previous game.
    bench.before = world::planes;
    bench.takeoff = {};
    bench.decided = {};
}

void playEnded() {}

void frameEnded()
{
    ++bench.frame;
    static const char* watch = std::getenv("PILOTS_WATCH");
    static const long watchFrom = std::getenv("PILOTS_WATCH_FROM") ? std::atol(std::getenv("PILOTS_WATCH_FROM")) : 0;
    // PILOTS_WATCH is the frame to stop before. Alone, 200 prints every fourth frame from 4 to
    // 196; with PILOTS_WATCH_FROM at 100 it prints each frame from 100 to 199.
    if (watch && (bench.frame % 4 == 0 || watchFrom) && bench.frame >= watchFrom && bench.frame < std::atol(watch)) {
        std::fprintf(stderr, "%5ld", bench.frame);
        for (int p = 1; p <= world::numPlayers; ++p) {
            const world::Plane& pl = world::planes[p];
            const pilot::PlanView v = pilot::planOf(p);
            std::fprintf(stderr, " | %d: %4d,%3d p%2d s%.1f %c t%+d", p, pl.x, pl.y, pl.pose, pl.speed,
                         pl.exploding ? 'X' : pl.airborne ? 'A' : 'g', v.turns);
        }
        std::fprintf(stderr, "\n");
    }
    countFrame();
}

}  // namespace platform::host

namespace {

// The median of a few timings of the 64000-byte copy, in ns.
double memcpyNs()
{
    static uint8_t from[64000], to[64000];
    std::memset(from, 1, sizeof from);
    std::vector<double> runs;
    for (int r = 0; r < 7; ++r) {
        const auto start = Clock::now();
        for (int i = 0; i < 2000; ++i) {
            std::memcpy(to, from, sizeof to);
            // An empty instruction that claims to read the buffer, so the compiler cannot drop the
            // repeated copies.
            asm volatile("" : : "r"(to) : "memory");
        }
        runs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / 2000);
    }
    std::sort(runs.begin(), runs.end());
    // Of the 7 sorted timings this is the fourth, so one disturbed run does not move the result.
    return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: zephyra-pilots-bench LEVELS GAMES SEED [MAX_FRAMES]\n");
        return 2;
    }
    // atoi stops at the comma and the inner loop steps past it, so "1,3" gives levels 1 and 3.
    for (const char* s = argv[1]; *s;) {
        bench.levels.push_back(std::atoi(s));
        while (*s && *s != ',')
            ++s;
        if (*s == ',')
            ++s;
    }
    bench.games = std::atoi(argv[2]);
    bench.seed = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
    if (argc > 4)
        bench.maxFrames = std::atol(argv[4]);
    if (chdir(ZEPHYRA_DATA_DIR) != 0) {
        std::perror(ZEPHYRA_DATA_DIR);
        return 2;
    }
    // The copy is timed before and after the games and averaged, so a change in the machine's
    // speed meanwhile weighs on both sides of the comparison.
    const double copy1 = memcpyNs();
    flow::resetProgram();
    // The game ends by throwing ProgramExit; any status but 0 drops the counts, so a broken run
    // prints no results.
    try {
        flow::programMain();
    } catch (const platform::ProgramExit& e) {
        if (e.status != 0) {
            std::fprintf(stderr, "zephyra-pilots-bench: the game ended with status %d\n", e.status);
            return 1;
        }
    }
    const double copy = (copy1 + memcpyNs()) / 2;
    for (int l = 1; l <= pilot::MAX_SKILL; ++l) {
        const LevelCount& c = bench.level[static_cast<std::size_t>(l)];
        // Lives are checked too, so a level whose games all timed out still gets its line.
        if (c.games == 0 && c.lives == 0)
            continue;
        std::printf("level %d games %ld wins %ld lives %ld firsttry %ld kills %ld frames %ld shots %ld ties %ld", l, c.games,
                    c.wins, c.lives, c.firstTry, c.kills, c.frames, c.shots, c.ties);
        for (int k = 0; k < CAUSES; ++k)
            std::printf(" %s %ld", CAUSE_NAMES[k], c.deaths[static_cast<std::size_t>(k)]);
        std::printf("\n");
    }
    for (std::size_t p = 1; p <= bench.levels.size(); ++p)
        std::printf("seat %zu wins %ld\n", p, bench.seatWins[p]);
    // The divisor is at least 1, so a run without a timed frame prints 0 rather than dividing by
    // zero.
    std::printf("games %d draws %ld timeouts %ld gameframes %ld pilotns %.1f worstns %.0f memcpyns %.1f\n", bench.games,
                bench.draws, bench.timeouts, bench.gameFrames, bench.pilotNs / static_cast<double>(std::max(1L, bench.timedFrames)),
                bench.worstNs, copy);
    return 0;
}
