// The computer pilots' decisions. On the ground: roll, and take off with the first right turn once
// the roll is fast enough and the climb is clear. In the air: every few frames (the level's
// reaction time) a plan "turn k steps, hold the heading until the next thought, then pull out to
// level flight" is picked from a few, each tried by flying a copy of the plane with the game's own
// flight rules, rejecting those that meet the ground, the tower or a bullet in flight and scoring
// the rest for the chances to fire at the target, the chase, the foes' guns and other planes,
// speed and height. Between plans the trigger fires whenever a bullet fired now would meet a
// foe's path.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pilot/state.h"
#include "sim/sim.h"
#include "world/world.h"

namespace pilot {

namespace {

using world::Plane;

// What sets the levels apart: reaction time (frames between plans: 300, 180 and 90 ms at the
// classic delay of 15), the look-ahead of a plan, how much of a foe's motion the aim allows for,
// how much the threats of foes count, and the roll speed of the take-off.
struct Level {
    int reaction;
    int horizon;
    double leadLow, leadHigh;
    double caution;
    double takeoffLow, takeoffHigh;
};
constexpr Level LEVELS[MAX_SKILL + 1] = {
    {},
    {20, 30, 0.0, 0.6, 0.3, 4.2, 4.9},
    {12, 34, 0.5, 1.0, 0.7, 4.4, 4.9},
    {6, 40, 1.0, 1.0, 1.0, 4.6, 4.9},
};

constexpr int MAX_TARGET_RANGE = 170;   // the trigger looks no further along the bullet's line
constexpr int TRIGGER_FRAMES = 26;      // the longest bullet flight the trigger waits for
constexpr int HURRY_X = 240;            // rolling left past this towards the tower: any clear climb
constexpr int BORED_FRAMES = 600;       // frames without a shot after which a pilot is at its boldest
constexpr int ROW_WAIT = 48;            // frames a plane in a row may wait before it starts its engine
constexpr double DEATH = -1e6;          // a plan that ends in a crash, less the later it comes
constexpr double AIM_WEIGHT = 60;       // a firing chance, by how early in the plan it comes
constexpr double CHASE_WEIGHT = 4;      // per pixel to the target, at the nearest and at the end
constexpr double THREAT_WEIGHT = 800;   // in front of a foe's guns
constexpr int VIRTUAL_SHOT_RANGE = 36;  // a foe's guns this near the plane's way make a threat
constexpr int CONTACT_RANGE = sim::PLANE_CONTACT_RANGE + 1;   // planes that come this near meet
constexpr int CONTACT_MARGIN = sim::PLANE_CONTACT_RANGE + 6;  // and this near they may: kept apart
constexpr double CLOSE_WEIGHT = 3000;                         // a plan that passes within that margin

uint32_t nextRandom(uint32_t& s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

double unitRandom(uint32_t& s)
{
    return static_cast<double>(nextRandom(s) >> 8) / static_cast<double>(1u << 24);
}

bool nextFrameEven()
{
    const int next = world::frameCounter + 1 >= 254 ? 0 : world::frameCounter + 1;
    return next % 2 == 0;
}

bool inTower(int x, int y)
{
    return x >= sim::TOWER_LEFT && x <= sim::TOWER_RIGHT && y >= sim::TOWER_TOP && y <= sim::TOWER_BOTTOM;
}

bool inField(int x, int y)
{
    return x >= 1 && x <= sim::FIELD_RIGHT && y >= 1 && y <= sim::FIELD_BOTTOM;
}

// The frames n = 0, 1, ... (at most `most`) in which x + n dx, y + n dy is still inside the field,
// counted until the first outside: a line leaves the field once.
int framesInField(int x, int y, int dx, int dy, int most)
{
    if (!inField(x, y))
        return 0;
    auto axis = [](int at, int step, int high) {  // the first n outside [1, high] along one axis
        if (step > 0)
            return (high - at) / step + 1;
        if (step < 0)
            return (at - 1) / -step + 1;
        return 1 << 20;
    };
    return std::max(0, std::min({most, axis(x, dx, sim::FIELD_RIGHT), axis(y, dy, sim::FIELD_BOTTOM)}));
}

// Whole pixels a velocity moves a plane in a frame.
int pixels(double v)
{
    return static_cast<int>(v);  // the conversion truncates towards zero
}

// Horizontal distance the short way round the field (planes wrap, bullets do not).
int wrappedDx(int dx)
{
    if (dx >= -sim::WRAP_WIDTH / 2 && dx <= sim::WRAP_WIDTH / 2)
        return dx;
    dx %= sim::WRAP_WIDTH;
    if (dx > sim::WRAP_WIDTH / 2)
        dx -= sim::WRAP_WIDTH;
    if (dx < -sim::WRAP_WIDTH / 2)
        dx += sim::WRAP_WIDTH;
    return dx;
}

// a / b rounded down, b > 0.
int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The whole frames tau >= 1 in which |r + tau v| < range; false if none.
bool window(int r, int v, int range, int& lo, int& hi)
{
    if (v == 0) {
        if (std::abs(r) >= range)
            return false;
        lo = 1;
        hi = 1 << 20;
        return true;
    }
    if (v < 0) {
        r = -r;
        v = -v;
    }
    // -range < r + tau v < range
    lo = std::max(1, floorDiv(-range - r, v) + 1);
    hi = -floorDiv(-(range - r), v) - 1;  // the ceiling of (range - r) / v, less one
    return lo <= hi;
}

// The first frame tau in [1, last] in which an object at relative position (rx, ry), closing at
// (vx, vy) a frame, is within range on both axes; 0 for none.
int firstMeeting(int rx, int ry, int vx, int vy, int range, int last)
{
    int xl = 0, xh = 0, yl = 0, yh = 0;
    if (!window(rx, vx, range, xl, xh) || !window(ry, vy, range, yl, yh))
        return 0;
    const int lo = std::max(xl, yl), hi = std::min({xh, yh, last});
    return lo <= hi ? lo : 0;
}

// A foe as the pilot sees it: where it is and where it is going, in whole pixels a frame.
struct Foe {
    int q;
    int x, y, vx, vy;
};

// A bullet's path: at frame t of the plan it is at (x + t dx, y + t dy) while t <= last.
struct Shot {
    int x, y, dx, dy;
    int last;
    bool real;  // in flight now; otherwise one a foe could fire at once
};

struct Context {
    int p = 0;
    double caution = 1, chase = 1;  // the level's, grown bolder by a long time without a shot
    const Level* level = nullptr;
    int horizon = 0;
    bool contact = false;  // planes collide in this game
    std::array<Foe, 8> foes{};
    int foeCount = 0;
    int target = -1;       // index into foes
    double lead = 1.0;
    std::array<Shot, 24> shots{};
    int shotCount = 0;
};

// The frames for which a bullet from (x, y) stepping (dx, dy) stays a threat: it moves in the
// frame after it was last inside the field, then is parked.
int lastFrameOf(int x, int y, int dx, int dy, int horizon)
{
    return framesInField(x, y, dx, dy, horizon);
}

// Whether a bullet's path comes within reach of a plane that flies at most 6 pixels a frame
// from where it is now, looked at every third frame.
bool mayMeet(const Shot& s, const Plane& me)
{
    for (int t = 1; t <= s.last; t += 3) {
        const int reach = sim::BULLET_HIT_RANGE + 6 * (t + 2);
        if (std::abs(s.x + t * s.dx - me.x) < reach && std::abs(s.y + t * s.dy - me.y) < reach)
            return true;
    }
    return false;
}

void gatherShots(Context& c, const Plane& me)
{
    auto keep = [&](const Shot& s) {
        if (mayMeet(s, me))
            c.shots[static_cast<std::size_t>(c.shotCount++)] = s;
    };
    for (int q = 1; q <= world::numPlayers; ++q) {
        if (q == c.p || world::planes[q].exploding)
            continue;
        bool free = false;
        for (int b = 1; b <= world::BULLETS_PER_PLANE; ++b) {
            const world::Bullet& bullet = world::bullets[q][b];
            if (bullet.y == world::PARKED_Y) {
                free = true;
                continue;
            }
            if (bullet.dir < 0 || bullet.dir > 11 || c.shotCount == static_cast<int>(c.shots.size()))
                continue;
            const sim::Step s = sim::bulletSteps[static_cast<std::size_t>(bullet.dir)];
            const int x = bullet.x, y = bullet.y;
            keep({x, y, s.dx, s.dy, lastFrameOf(x, y, s.dx, s.dy, c.horizon), true});
        }
        // A foe in the air with a bullet to spare is a threat along its heading.
        const Plane& foe = world::planes[q];
        if (free && foe.airborne && foe.pose >= 0 && foe.pose <= 11 &&
            c.shotCount < static_cast<int>(c.shots.size()) && std::abs(foe.x - me.x) < 140 &&
            std::abs(foe.y - me.y) < 140) {
            const sim::Step s = sim::bulletSteps[static_cast<std::size_t>(foe.pose)];
            const sim::Step o = sim::launchOffsets[static_cast<std::size_t>(foe.pose)];
            const int x = foe.x + o.dx + pixels(foe.vx), y = foe.y + o.dy + pixels(foe.vy);
            // Only a foe whose guns point near the plane's way counts.
            const Shot shot{x, y, s.dx, s.dy, lastFrameOf(x, y, s.dx, s.dy, c.horizon), false};
            if (firstMeeting(x - me.x, y - me.y, s.dx - pixels(me.vx), s.dy - pixels(me.vy), VIRTUAL_SHOT_RANGE,
                             shot.last) != 0)
                keep(shot);
        }
    }
}

void gatherFoes(Context& c, const Plane& me, int previousTarget)
{
    int best = 1 << 30;
    for (int q = 1; q <= world::numPlayers; ++q) {
        const Plane& foe = world::planes[q];
        if (q == c.p || foe.exploding || !foe.airborne)
            continue;
        Foe f{q, foe.x, foe.y, pixels(foe.vx), pixels(foe.vy)};
        c.foes[static_cast<std::size_t>(c.foeCount)] = f;
        const int dx = wrappedDx(f.x - me.x), dy = f.y - me.y;
        int d = std::abs(dx) + std::abs(dy);
        if (q == previousTarget)
            d -= 40;  // keep the hunt unless another is much nearer
        if (d < best) {
            best = d;
            c.target = c.foeCount;
        }
        ++c.foeCount;
    }
}

// The heading 0..11 nearest to the direction (dx, dy), 0 up and clockwise.
int headingOf(double dx, double dy)
{
    const double angle = std::atan2(dx, -dy);  // 0 up, positive to the right
    int h = static_cast<int>(std::lround(angle / (M_PI / 6)));
    return (h % 12 + 12) % 12;
}

// Signed turns from heading `from` to `to`, the short way (6: to the right).
int turnsBetween(int from, int to)
{
    int d = ((to - from) % 12 + 12) % 12;
    return d > 6 ? d - 12 : d;
}

// Frames a bullet from (x, y) stepping s stays where it can hit: it moves in the frame after the
// one in which it was last inside the field.
int bulletFrames(int x, int y, sim::Step s, int most)
{
    return framesInField(x, y, s.dx, s.dy, most);
}

// Whether a bullet fired in the next frame by a plane at (x, y) with heading `pose` would meet a
// foe now at (fx, fy) that moves (fvx, fvy) a frame.
bool wouldHit(int x, int y, int pose, double fx, double fy, double fvx, double fvy)
{
    const sim::Step s = sim::bulletSteps[static_cast<std::size_t>(pose)];
    const sim::Step o = sim::launchOffsets[static_cast<std::size_t>(pose)];
    const int lx = x + o.dx, ly = y + o.dy;
    const int rx = static_cast<int>(fx) - lx, ry = static_cast<int>(fy) - ly;
    if (std::abs(rx) > MAX_TARGET_RANGE || std::abs(ry) > MAX_TARGET_RANGE || !inField(lx, ly))
        return false;
    // A foe farther off the bullet's line than it can fly (6 pixels a frame) by the time the bullet
    // comes by is missed. `along` and `across` are seven times the distances along and across the
    // line; the bullet flies 7 pixels a frame.
    const int along = rx * s.dx + ry * s.dy, across = std::abs(rx * s.dy - ry * s.dx);
    const int frames = std::max(along, 0) / 49 + 2;
    if (along < -14 * 7 || across > 7 * (2 * sim::BULLET_HIT_RANGE + 6 * frames))
        return false;
    const int vx = static_cast<int>(std::floor(fvx + 0.5)) - s.dx, vy = static_cast<int>(std::floor(fvy + 0.5)) - s.dy;
    const int meet = firstMeeting(rx, ry, vx, vy, sim::BULLET_HIT_RANGE, TRIGGER_FRAMES);
    return meet != 0 && meet <= bulletFrames(lx, ly, s, TRIGGER_FRAMES);
}

// The poses in which a plane that is not stalled keeps its speed, so that it moves the same whole
// pixels in every frame: level flight and the 30-degree climbs and dives.
bool steadyPose(int pose)
{
    return pose == 2 || pose == 3 || pose == 4 || pose == 8 || pose == 9 || pose == 10;
}

// For how many of the next `most` frames a plane holding its heading moves the same whole pixels
// as in the first, without stalling; `after` is the plane's flight state after them. A heading
// that changes the speed changes its pixels only now and then, so whole stretches are worked out
// at once.
int sameStepFrames(const Plane& plane, int most, Plane& after)
{
    Plane probe = plane;
    sim::flightStep(probe);
    const int dx = pixels(probe.vx), dy = pixels(probe.vy);
    if (probe.speed <= sim::STALL_SPEED)
        return 0;
    int n = 1;
    after = probe;
    while (n < most) {
        sim::flightStep(probe);
        if (pixels(probe.vx) != dx || pixels(probe.vy) != dy || probe.speed <= sim::STALL_SPEED)
            break;
        after = probe;
        ++n;
    }
    return n;
}

// The level heading a plane pulls out to after its plan's first part: the one on its side.
int levelHeading(int pose, bool towardsRight)
{
    if (pose >= 1 && pose <= 5)
        return 3;
    if (pose >= 7 && pose <= 11)
        return 9;
    return towardsRight ? 3 : 9;
}

// What a plan's flight met, frame by frame.
struct Flight {
    const Context& c;
    const Foe* target;
    Plane plane;
    int t = 0;  // frames flown
    int stalledFrames = 0, minY, maxY;
    int aimedAt = 0;
    int nearest = 1 << 20;  // the nearest the plan comes to its target
    bool threatened = false;
    bool crowded = false, close = false;  // a foe within contact range, and within the margin past it
    double death = 0;  // the score of the first death met, 0 while alive

    Flight(const Context& context, const Plane& start)
        : c(context), target(c.target >= 0 ? &c.foes[static_cast<std::size_t>(c.target)] : nullptr), plane(start),
          minY(start.y), maxY(start.y)
    {
    }

    // The distance to the target at frame t, the short way round, with the plane at (x, y).
    void noteDistance(int x, int y)
    {
        if (target)
            nearest = std::min(nearest, std::abs(wrappedDx(target->x + t * target->vx - x)) +
                                            std::abs(target->y + t * target->vy - y));
    }

    void aimCheck()
    {
        noteDistance(plane.x, plane.y);
        if (target && !aimedAt && std::abs(wrappedDx(target->x + t * target->vx - plane.x)) < MAX_TARGET_RANGE + 40 &&
            wouldHit(plane.x, plane.y, plane.pose, target->x + t * target->vx, target->y + t * target->vy,
                     target->vx * c.lead, target->vy * c.lead))
            aimedAt = t;
    }

    // One frame with the game's rules; `turn` is -1, 0 or 1.
    void step(int turn)
    {
        ++t;
        plane.pose = static_cast<int16_t>((plane.pose + turn + 12) % 12);
        sim::flightStep(plane);
        sim::moveStep(plane);
        if (plane.y > world::GROUND_Y || inTower(plane.x, plane.y)) {
            death = DEATH + t * 1000.0;
            return;
        }
        sim::ceilingStep(plane);
        if (plane.speed <= sim::STALL_SPEED)
            ++stalledFrames;
        minY = std::min<int>(minY, plane.y);
        maxY = std::max<int>(maxY, plane.y);
        for (int i = 0; i < c.shotCount; ++i) {
            const Shot& s = c.shots[static_cast<std::size_t>(i)];
            if (t <= s.last && std::abs(s.x + t * s.dx - plane.x) < sim::BULLET_HIT_RANGE &&
                std::abs(s.y + t * s.dy - plane.y) < sim::BULLET_HIT_RANGE) {
                if (s.real) {
                    death = DEATH / 2 + t * 1000.0;
                    return;
                }
                threatened = true;
            }
        }
        for (int i = 0; i < c.foeCount && c.contact; ++i) {
            const Foe& f = c.foes[static_cast<std::size_t>(i)];
            const int gap = std::max(std::abs(wrappedDx(f.x + t * f.vx - plane.x)), std::abs(f.y + t * f.vy - plane.y));
            crowded = crowded || gap < CONTACT_RANGE;
            close = close || gap < CONTACT_MARGIN;
        }
        if (t % 2 == 1)
            aimCheck();
    }

    // n frames holding a heading that keeps the speed: the same whole pixels every frame, so the
    // meetings are worked out at once. Returns false if the rest of the plan is not worth flying
    // (a death, or the ceiling, after which the plane is stalled for the rest of it).
    bool steady(int n, const Plane& after)
    {
        Plane next = plane;
        sim::flightStep(next);
        const int dx = pixels(next.vx), dy = pixels(next.vy);
        const int t0 = t;
        if (dy > 0 && plane.y + n * dy > world::GROUND_Y) {
            death = DEATH + (t0 + (world::GROUND_Y - plane.y) / dy + 1) * 1000.0;
            return false;
        }
        // The tower only matters to a path that ends low; walk that one (the wrap included).
        if (std::max<int>(plane.y, plane.y + n * dy) >= sim::TOWER_TOP) {
            Plane walk = plane;
            walk.vx = next.vx;
            walk.vy = next.vy;
            for (int i = 1; i <= n; ++i) {
                sim::moveStep(walk);
                if (inTower(walk.x, walk.y)) {
                    death = DEATH + (t0 + i) * 1000.0;
                    return false;
                }
            }
        }
        for (int i = 0; i < c.shotCount; ++i) {
            const Shot& s = c.shots[static_cast<std::size_t>(i)];
            if (s.last <= t0)
                continue;
            const int meet = firstMeeting(s.x + t0 * s.dx - plane.x, s.y + t0 * s.dy - plane.y, s.dx - dx, s.dy - dy,
                                          sim::BULLET_HIT_RANGE, std::min(n, s.last - t0));
            if (meet != 0 && s.real) {
                death = DEATH / 2 + (t0 + meet) * 1000.0;
                return false;
            }
            threatened = threatened || meet != 0;
        }
        for (int i = 0; i < c.foeCount && c.contact && !crowded; ++i) {
            const Foe& f = c.foes[static_cast<std::size_t>(i)];
            // Planes meet across the field's wrap too.
            const int rx = wrappedDx(f.x + t0 * f.vx - plane.x), ry = f.y + t0 * f.vy - plane.y;
            crowded = firstMeeting(rx, ry, f.vx - dx, f.vy - dy, CONTACT_RANGE, n) != 0;
            close = close || crowded || firstMeeting(rx, ry, f.vx - dx, f.vy - dy, CONTACT_MARGIN, n) != 0;
        }
        const int16_t x0 = plane.x, y0 = plane.y;
        // A firing chance far in the plan is a guess: look for one every fourth frame, up to a few
        // frames past the next thought.
        const int aimUntil = std::min(n, c.level->reaction + 8 - t0);
        for (int i = 1; i <= aimUntil && target && !aimedAt; i += 4) {
            plane.x = static_cast<int16_t>(x0 + i * dx);
            plane.y = static_cast<int16_t>(y0 + i * dy);
            t = t0 + i;
            aimCheck();
        }
        for (int i = aimUntil + 1; i <= n && target; i += 4) {
            t = t0 + i;
            noteDistance(x0 + i * dx, y0 + i * dy);
        }
        // Where the plane is after n frames: the wrap goes one way for a plane moving one way.
        int x = x0 + n * dx;
        while (x >= sim::WRAP_WIDTH)
            x -= sim::WRAP_WIDTH;
        while (x <= sim::WRAP_LEFT)
            x += sim::WRAP_WIDTH;
        plane.x = static_cast<int16_t>(x);
        plane.y = static_cast<int16_t>(y0 + n * dy);
        plane.speed = after.speed;
        plane.vx = after.vx;
        plane.vy = after.vy;
        t = t0 + n;
        minY = std::min<int>(minY, plane.y);
        maxY = std::max<int>(maxY, plane.y);
        if (plane.y <= 0) {  // the ceiling: stalled from then on
            stalledFrames += c.horizon - t + 1;
            return false;
        }
        return true;
    }
};

// Flies a copy of the plane through the plan and scores it: `k` turns, the heading held until
// frame `commit` (when the pilot thinks again), then a pull-out to level flight, up to the
// look-ahead. Frames with turns, stalls or speed changes are flown one by one with the game's
// rules; a heading that keeps its speed is worked out at once.
double tryPlan(const Context& c, const Plane& start, int k, int commit, bool heldLeft, bool heldRight, bool even)
{
    Flight f(c, start);
    const bool stalledAtStart = start.speed <= sim::STALL_SPEED;
    const int H = c.horizon;
    int left = k;
    bool recovering = false;
    int explicitUntil = 0;
    while (f.t < H) {
        // After the part the pilot flies before it thinks again, the plan pulls out to level
        // flight: a dive is safe only if there is room to pull out of it. A stall is dived out of first.
        if (f.t >= commit && !recovering && f.plane.speed > sim::STALL_SPEED) {
            recovering = true;
            const bool right = f.target ? wrappedDx(f.target->x - f.plane.x) > 0 : f.plane.x < 150;
            left = turnsBetween(f.plane.pose, levelHeading(f.plane.pose, right));
        }
        if (left == 0 && f.plane.speed > sim::STALL_SPEED && f.t >= explicitUntil) {
            const int end = recovering ? H : std::min(H, commit);
            Plane after = f.plane;
            int n = 0;
            if (end > f.t && steadyPose(f.plane.pose) && f.plane.speed <= sim::SPEED_LIMIT) {
                sim::flightStep(after);  // the speed is kept: every frame the same
                n = end - f.t;
            } else if (end > f.t) {
                n = sameStepFrames(f.plane, end - f.t, after);
            }
            if (n >= 3) {
                if (!f.steady(n, after))
                    break;
                // No key is held while the heading is held, and the frames' parity moves on.
                heldLeft = heldRight = false;
                even = n % 2 == 0 ? even : !even;
                continue;
            }
            explicitUntil = f.t + std::max(n, 1);  // the pixels change there: fly those frames one by one
        }
        const int d = left > 0 ? 1 : left < 0 ? -1 : 0;
        const bool held = d > 0 ? heldRight : heldLeft;
        const bool turn = d != 0 && (!held || even);
        if (turn)
            left -= d;
        heldRight = d > 0;
        heldLeft = d < 0;
        even = !even;
        f.step(turn ? d : 0);
        if (f.death != 0)
            break;
    }
    if (f.death != 0)
        return f.death;
    const Plane& plane = f.plane;
    double score = 0;
    if (f.aimedAt)
        score += AIM_WEIGHT * (H - f.aimedAt + 1);
    if (f.target) {
        const int dx = wrappedDx(f.target->x + H * f.target->vx - plane.x);
        const int dy = f.target->y + H * f.target->vy - plane.y;
        // Both how near the plan comes to the target and where it ends: a pass through the
        // wrap towards a plane that flies away at the same speed counts too.
        score -= CHASE_WEIGHT * c.chase * 0.5 * (std::abs(dx) + std::abs(dy) + std::min(f.nearest, 400));
    } else {
        score -= 2.0 * std::abs(plane.y - 85);
    }
    if (f.stalledFrames > 0)
        score -= stalledAtStart ? 60.0 * f.stalledFrames : 3000.0 + 60.0 * f.stalledFrames;
    if (f.threatened)
        score -= THREAT_WEIGHT * c.caution;
    // Planes that meet both fall; one that passes close may meet a foe that turns.
    if (f.crowded)
        score -= 100000.0;
    else if (f.close)
        score -= CLOSE_WEIGHT * c.caution;
    if (f.minY < 20)
        score -= 30.0 * (20 - f.minY);
    if (f.maxY > 145)
        score -= 40.0 * (f.maxY - 145);
    // Heading down near the ground at the end: the next plan may have no room left to pull out.
    if (plane.y + 12 * std::max(0, pixels(plane.vy)) > 160)
        score -= 4000.0;
    score += 200.0 * std::min(plane.speed, sim::SPEED_LIMIT);
    score -= 15.0 * std::abs(k);
    return score;
}

void plan(int p, Pilot& me)
{
    const Plane& plane = world::planes[p];
    Context c;
    c.p = p;
    c.level = &LEVELS[skillOf(p)];
    c.horizon = c.level->horizon;
    c.contact = world::numPlayers <= sim::PLANE_CONTACT_MAX_PLAYERS;
    // A long time without a shot: less care for the foes' guns, more haste to close in.
    const double quiet = std::min(1.0, me.quiet / static_cast<double>(BORED_FRAMES));
    c.caution = c.level->caution * (1 - quiet);
    c.chase = 1 + 3 * quiet;
    gatherFoes(c, plane, me.target);
    gatherShots(c, plane);
    c.lead = c.level->leadLow + (c.level->leadHigh - c.level->leadLow) * unitRandom(me.random);
    me.lead = c.lead;
    me.target = c.target >= 0 ? c.foes[static_cast<std::size_t>(c.target)].q : 0;
    me.stalled = plane.speed <= sim::STALL_SPEED;

    std::array<int, 16> candidates{0, 1, -1, 2, -2};
    int count = 5;
    auto add = [&](int k) {
        if (count < static_cast<int>(candidates.size()) &&
            std::find(candidates.begin(), candidates.begin() + count, k) == candidates.begin() + count)
            candidates[static_cast<std::size_t>(count++)] = k;
    };
    if (c.target >= 0) {
        const Foe& f = c.foes[static_cast<std::size_t>(c.target)];
        const int k = turnsBetween(plane.pose, headingOf(wrappedDx(f.x - plane.x), f.y - plane.y));
        add(k);
        // A target behind: turning round either way, over the top or through a dive.
        if (std::abs(k) >= 4) {
            add(k > 0 ? k - 12 : k + 12);
            add(k > 0 ? -6 : 6);
        }
    }
    if (me.stalled)
        add(turnsBetween(plane.pose, 6));  // straight down is the way out of a stall
    // Long without a shot (two planes chasing each other round the field at one speed): turn round.
    if (me.quiet > BORED_FRAMES / 3) {
        add(6);
        add(-6);
    }
    // Near the ground, the quickest pull-outs too.
    if (plane.y > 110) {
        add(turnsBetween(plane.pose, 10));
        add(turnsBetween(plane.pose, 2));
    }

    const bool even = nextFrameEven();
    double best = 0;
    int bestK = 0;
    for (int i = 0; i < count; ++i) {
        const int k = candidates[static_cast<std::size_t>(i)];
        const double s = tryPlan(c, plane, k, c.level->reaction, me.held.left, me.held.right, even);
        if (i == 0 || s > best) {
            best = s;
            bestK = k;
        }
    }
    me.turns = bestK;
}

// Whether a bullet fired this frame would meet a foe flying on as the pilot expects.
// Whether a bullet fired this frame would meet a foe flying on as the pilot expects.
bool shotWouldHit(int p, Pilot& me)
{
    const Plane& plane = world::planes[p];
    if (plane.pose < 0 || plane.pose > 11)
        return false;
    bool free = false;
    for (int b = 1; b <= world::BULLETS_PER_PLANE; ++b)
        free = free || world::bullets[p][b].y == world::PARKED_Y;
    if (!free)
        return false;
    for (int q = 1; q <= world::numPlayers; ++q) {
        const Plane& foe = world::planes[q];
        if (q == p || foe.exploding || !foe.airborne)
            continue;
        if (!wouldHit(plane.x, plane.y, plane.pose, foe.x, foe.y, pixels(foe.vx) * me.lead, pixels(foe.vy) * me.lead))
            continue;
        // Guns facing guns: two shots that land in one frame are decided by the seats (the
        // higher-numbered plane survives). So the lower seat fires at once and the higher one
        // only every other frame, at random: each wins half of such exchanges.
        if (q < p && foe.pose >= 0 && foe.pose <= 11 &&
            wouldHit(foe.x, foe.y, foe.pose, plane.x, plane.y, pixels(plane.vx), pixels(plane.vy)) &&
            (nextRandom(me.random) & 1) != 0)
            return false;
        return true;
    }
    return false;
}
// Whether a take-off now would keep clear of the planes in the air and of the bullets in flight,
// flying on as they do, for the first frames of the climb.
bool takeoffClear(int p)
{
    constexpr int CLIMB_FRAMES = 16;
    Plane plane = world::planes[p];
    plane.pose = 10;
    plane.airborne = true;
    const bool contact = world::numPlayers <= sim::PLANE_CONTACT_MAX_PLAYERS;
    // Two planes rolling side by side would leave the ground into each other: the one behind waits.
    for (int q = 1; q <= world::numPlayers && contact; ++q) {
        const Plane& other = world::planes[q];
        const int ahead = wrappedDx(plane.x - other.x);  // > 0: the other is ahead, rolling left
        if (q != p && !other.airborne && !other.exploding && other.engineOn && ahead >= 0 &&
            ahead < CONTACT_MARGIN && (ahead > 0 || q < p))
            return false;
    }
    // The climb, frame by frame, then what could meet it.
    std::array<int, CLIMB_FRAMES + 1> cx{}, cy{};
    for (int t = 1; t <= CLIMB_FRAMES; ++t) {
        sim::flightStep(plane);
        sim::moveStep(plane);
        cx[static_cast<std::size_t>(t)] = plane.x;
        cy[static_cast<std::size_t>(t)] = plane.y;
    }
    auto meets = [&](int x, int y, int t, int range) {
        return std::abs(x - cx[static_cast<std::size_t>(t)]) < range && std::abs(y - cy[static_cast<std::size_t>(t)]) < range;
    };
    for (int q = 1; q <= world::numPlayers; ++q) {
        const Plane& foe = world::planes[q];
        if (q == p || foe.exploding)
            continue;
        for (int t = 1; t <= CLIMB_FRAMES && contact && foe.airborne; ++t)
            if (std::abs(wrappedDx(foe.x + t * pixels(foe.vx) - cx[static_cast<std::size_t>(t)])) < CONTACT_MARGIN &&
                std::abs(foe.y + t * pixels(foe.vy) - cy[static_cast<std::size_t>(t)]) < CONTACT_MARGIN)
                return false;
        bool free = false;
        for (int b = 1; b <= world::BULLETS_PER_PLANE; ++b) {
            const world::Bullet& bullet = world::bullets[q][b];
            free = free || bullet.y == world::PARKED_Y;
            if (bullet.y == world::PARKED_Y || bullet.dir < 0 || bullet.dir > 11)
                continue;
            const sim::Step st = sim::bulletSteps[static_cast<std::size_t>(bullet.dir)];
            const int life = bulletFrames(bullet.x, bullet.y, st, CLIMB_FRAMES);
            for (int t = 1; t <= life; ++t)
                if (meets(bullet.x + t * st.dx, bullet.y + t * st.dy, t, sim::BULLET_HIT_RANGE))
                    return false;
        }
        // A foe in the air whose guns cover the climb, flying on and firing in one of the next
        // frames: a plane that waits over the runway for the next one to take off.
        if (!free || !foe.airborne || foe.pose < 0 || foe.pose > 11)
            continue;
        const sim::Step st = sim::bulletSteps[static_cast<std::size_t>(foe.pose)];
        const sim::Step o = sim::launchOffsets[static_cast<std::size_t>(foe.pose)];
        for (int fire = 1; fire <= 7; fire += 2) {
            const int x = foe.x + (fire - 1) * pixels(foe.vx) + o.dx, y = foe.y + (fire - 1) * pixels(foe.vy) + o.dy;
            const int life = bulletFrames(x, y, st, CLIMB_FRAMES);
            for (int flown = 1; flown <= life && fire - 1 + flown <= CLIMB_FRAMES; ++flown)
                if (meets(x + flown * st.dx, y + flown * st.dy, fire - 1 + flown, sim::BULLET_HIT_RANGE))
                    return false;
        }
    }
    return true;
}

// Whether a plane rolling towards the tower must take off now: one more frame on the ground and
// its climb would meet the tower (kept clear by a few pixels). Until then it may wait for a clear sky.
bool lastChance(const Plane& rolling)
{
    constexpr int MARGIN = 3;
    if (rolling.x <= sim::TOWER_RIGHT)
        return false;
    Plane plane = rolling;
    sim::flightStep(plane);  // the frame it would still roll
    sim::moveStep(plane);
    plane.pose = 10;         // then the take-off's right turn
    plane.airborne = true;
    for (int t = 1; t <= 24 && plane.x >= sim::TOWER_LEFT - MARGIN; ++t) {
        sim::flightStep(plane);
        sim::moveStep(plane);
        if (plane.y > world::GROUND_Y ||
            (plane.x >= sim::TOWER_LEFT - MARGIN && plane.x <= sim::TOWER_RIGHT + MARGIN && plane.y >= sim::TOWER_TOP - MARGIN))
            return true;
    }
    return false;
}

}  // namespace

Keys think(int p)
{
    Pilot& me = pilots[p];
    const Plane& plane = world::planes[p];
    Keys keys;
    const int skill = skillOf(p);
    if (skill == 0 || plane.exploding || plane.eliminated) {
        me.takeoffSpeed = 0;
        me.turns = 0;
        me.nextThink = 0;
        me.held = keys;
        return keys;
    }
    const Level& level = LEVELS[skill];
    if (!plane.airborne) {
        if (me.takeoffSpeed == 0) {
            me.takeoffSpeed = level.takeoffLow + (level.takeoffHigh - level.takeoffLow) * unitRandom(me.random);
            // Planes standing in a row (a game's start, a collision's two respawns): whoever rolls
            // behind another climbs out with it in front of its guns. So each waits a while, left
            // to chance, before it starts its engine: no seat is behind every time.
            int row = 0;
            for (int q = 1; q <= world::numPlayers; ++q) {
                const Plane& other = world::planes[q];
                row += q != p && !other.airborne && !other.exploding && other.speed < 1;
            }
            me.startWait = row > 0 && !plane.engineOn ? static_cast<int>(nextRandom(me.random) % ROW_WAIT) : 0;
        }
        if (me.startWait > 0) {
            --me.startWait;
            me.held = keys;
            return keys;
        }
        keys.fly = true;
        // The take-off: a fresh right turn once the roll is fast and the climb is clear, or at the
        // last frame from which the climb still clears the tower.
        // Near the tower any clear frame will do, however fast the roll.
        const bool nearTower = plane.x > sim::TOWER_RIGHT && plane.x <= HURRY_X;
        keys.right = plane.engineOn && plane.speed > sim::STALL_SPEED + 0.5 &&
                     (((nearTower || plane.speed >= me.takeoffSpeed) && takeoffClear(p)) || lastChance(plane));
        me.turns = 0;
        me.nextThink = 0;
        me.held = keys;
        return keys;
    }
    me.takeoffSpeed = 0;
    if (--me.nextThink <= 0) {
        plan(p, me);
        me.nextThink = level.reaction;
    }
    const int d = me.turns > 0 ? 1 : me.turns < 0 ? -1 : 0;
    ++me.quiet;
    if (d == 0 && !me.held.fly && shotWouldHit(p, me)) {
        keys.fly = true;
        me.quiet = 0;
    } else if (d != 0) {
        const bool held = d > 0 ? me.held.right : me.held.left;
        (d > 0 ? keys.right : keys.left) = true;
        if (!held || nextFrameEven())
            me.turns -= d;
    }
    me.held = keys;
    return keys;
}

PlanView planOf(int p)
{
    return {pilots[p].turns, pilots[p].target, pilots[p].stalled};
}

void seedPilot(int p)
{
    Pilot& me = pilots[p];
    me = Pilot{};
    // Never 0, which xorshift would keep for ever.
    me.random = (settings.seed * 2654435761u) ^ (0x9E3779B9u * static_cast<uint32_t>(p)) ^ 0x5bd1e995u;
    if (me.random == 0)
        me.random = 1;
    for (int i = 0; i < 4; ++i)
        nextRandom(me.random);
}

}  // namespace pilot
