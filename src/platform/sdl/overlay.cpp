// The window's overlay: which boxes are up is read from the host's view of the game (screens.h),
// the replay, the network game and the options at every present; each is drawn into a copy of the
// picture in cells of the game's font, with colours found in the picture's own palette.
#include "platform/sdl/overlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pilot/pilot.h"
#include "platform/net/session.h"
#include "platform/sdl/options.h"
#include "platform/sdl/replay.h"
#include "platform/sdl/score.h"
#include "platform/sdl/screens.h"
#include "world/world.h"

namespace sdlhost {

namespace {

using Rgb = std::array<uint8_t, 3>;

// The overlay's colours, by what they are for; each is the nearest the picture's palette holds.
constexpr Rgb BOX{85, 85, 85}, FRAME{170, 170, 170}, TEXT{255, 255, 255};
// The players' colours: the brightest shade of each ramp of the play palette (60 of 63).
constexpr std::array<Rgb, world::MAX_PLAYERS + 1> PLAYER = {{{0, 0, 0},
                                        {243, 243, 243},
                                        {243, 0, 0},
                                        {0, 0, 243},
                                        {0, 243, 0},
                                        {243, 0, 243},
                                        {243, 243, 0},
                                        {0, 243, 243},
                                        {0, 0, 0}}};

struct Line {
    std::string text;
    int player = 0;   // 0: the text colour, else this player's
    int split = 0;    // from this character on, in player2's colour (0: none)
    int player2 = 0;
};

enum class Place { Top, Bottom, Middle, Right };

struct Box {
    Place place;
    std::vector<Line> lines;
};

bool shown = true;
bool keysAsked = false;  // F1
bool replayOver = false;
bool joining = false;

platform::ScreenPicture composed;

// The keys of each player: fly/fire, left, right, as the manual names them. Player 6's left key
// is the one between left Shift and Z of 102-key (ISO) keyboards.
constexpr std::array<const char*, world::MAX_PLAYERS + 1> KEYS = {
    "",
    "1 E     Q    W   ",
    "2 Enter KP0  KP. ",
    "3 ]     P    [   ",
    "4 U     T    Y   ",
    "5 KP-   KP5  KP9 ",
    "6 X     ISO  Z   ",
    "7 N     V    B   ",
    "8 /     ,    .   ",
};

// A player's keys, or the computer pilot that flies the seat, in the keys' 17 columns.
std::string keysOf(int p)
{
    const int level = pilot::skillOf(p);
    if (level == 0)
        return KEYS[static_cast<std::size_t>(p)];
    std::string text = std::to_string(p) + " computer, lvl " + std::to_string(level);
    text.resize(17, ' ');
    return text;
}

// The players' keys in two columns: 1 to 4 on the left, 5 to 8 on the right.
void keyLines(int players, bool asked, std::vector<Line>& lines)
{
    const int left = (players + 1) / 2;
    lines.push_back({players > 1 ? "  fly   left right   fly   left right" : "  fly   left right"});
    for (int p = 1; p <= left; ++p) {
        const int q = p + left;
        Line l{keysOf(p), p};
        if (q <= players) {
            l.text += "  ";
            l.split = static_cast<int>(l.text.size());
            l.text += keysOf(q);
            l.player2 = q;
        }
        lines.push_back(l);
    }
    lines.push_back({players >= 6 ? "ISO: the key left of Z" : ""});
    lines.push_back({asked ? "F1: hide the keys" : "F1: the keys at any time"});
    if (lines[lines.size() - 2].text.empty())
        lines.erase(lines.end() - 2);
}

std::string playersText(uint8_t players)
{
    std::vector<int> list;
    for (int p = 1; p <= world::MAX_PLAYERS; ++p)
        if (players & (1u << (p - 1)))
            list.push_back(p);
    std::string s = list.size() == 1 ? "player " : "players ";
    for (std::size_t i = 0; i < list.size(); ++i)
        s += (i == 0 ? "" : i + 1 == list.size() ? " and " : ", ") + std::to_string(list[i]);
    return s;
}

std::string speedText(double speed)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", speed);
    return text;
}

// Which machine flies which player, as far as this machine knows it; in play only a machine that
// flies nobody in this game is told so.
void networkLines(bool inPlay, std::vector<Line>& lines)
{
    const net::Role role = net::role();
    if (role == net::Role::Alone)
        return;
    // As the host decided: its own players, or those it gave this machine.
    const uint8_t mine = net::playersHere();
    if (role == net::Role::Joiner && joining) {
        lines.push_back({"waiting to join " + options.joinAddress});
        return;
    }
    // A machine none of whose players is in this game's number is told so at once.
    const int n = world::numPlayers;
    const Screen s = currentScreen();
    const bool nobody = n >= 2 && mine != 0xFF && (mine & ((1u << n) - 1)) == 0 &&
                        (s == Screen::Title || s == Screen::Play || s == Screen::Pause);
    if (inPlay) {
        if (nobody)
            lines.push_back({"you fly nobody in this game of " + std::to_string(n)});
        return;
    }
    lines.push_back({mine == 0xFF ? std::string("you fly every player no other machine flies")
                                  : "you fly " + playersText(mine)});
    if (nobody)
        lines.push_back({"not in this game of " + std::to_string(n) + ": your " + playersText(mine)});
    if (role == net::Role::Host) {
        lines.push_back({"the code to join: " + net::code()});
        lines.push_back({"machines: " + net::roster()});
    } else {
        lines.push_back({"joined " + options.joinAddress});
        if (const std::string machines = net::roster(); !machines.empty())
            lines.push_back({"machines: " + machines});  // who flies whom, as the host says
    }
    if (const std::string p = net::predictionSummary(); !p.empty())
        lines.push_back({"prediction: " + p});
}

std::vector<Box> boxesNow(bool graphics)
{
    std::vector<Box> boxes;
    const Screen s = currentScreen();
    Box status{graphics ? Place::Top : Place::Bottom, {}};
    if (s == Screen::Pause)
        status.lines.push_back({"PAUSED - Tab: go on, Esc: end"});
    if (replay::active())
        status.lines.push_back({"REPLAY x" + speedText(options.replaySpeed)});
    if (replayOver)
        status.lines.push_back({"replay over - press a key"});
    networkLines(s == Screen::Play && !joining, status.lines);
    if (!graphics && s == Screen::Questions && consoleLine().rfind("Delay (0..?)-> ", 0) == 0)
        status.lines.push_back({"15 is the classic pace: more is slower, 0 far too fast"});
    if (s == Screen::Final && !replayOver)
        status.lines.push_back({"press a key to close the window"});
    if (!status.lines.empty())
        boxes.push_back(status);

    if (s == Screen::Again && scoreGames() > 0) {
        Box score{Place::Right, {}};
        const int games = scoreGames();
        score.lines.push_back({"The evening's score, " + std::to_string(games) + (games == 1 ? " game" : " games")});
        const std::vector<std::string> table = scoreTable();
        for (std::size_t i = 0; i < table.size(); ++i)
            score.lines.push_back({table[i], static_cast<int>(i) + 1});
        boxes.push_back(score);
    }
    if (keysAsked || s == Screen::Title) {
        const int n = world::numPlayers >= 2 && world::numPlayers <= world::MAX_PLAYERS ? world::numPlayers
                                                                                        : world::MAX_PLAYERS;
        Box keys{graphics ? Place::Middle : Place::Right, {}};
        keyLines(n, keysAsked, keys.lines);
        boxes.push_back(keys);
    }
    return boxes;
}

uint8_t nearest(const platform::ScreenPicture& picture, const Rgb& want, int entries)
{
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < entries; ++i) {
        const auto& c = picture.palette[static_cast<std::size_t>(i)];
        const long dr = c[0] - want[0], dg = c[1] - want[1], db = c[2] - want[2];
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return static_cast<uint8_t>(best);
}

struct Canvas {
    platform::ScreenPicture& picture;
    int cellWidth, cellHeight, columns, rows, pad;
    const uint8_t* font;  // cellHeight bytes a character
    uint8_t box, frame, text;
    std::array<uint8_t, world::MAX_PLAYERS + 1> players;

    void fill(int x0, int y0, int x1, int y1, uint8_t colour)
    {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, picture.width);
        y1 = std::min(y1, picture.height);
        for (int y = y0; y < y1; ++y)
            std::fill_n(picture.pixels.begin() + y * picture.width + x0, std::max(0, x1 - x0), colour);
    }

    void character(int column, int row, unsigned char c, uint8_t colour)
    {
        const uint8_t* glyph = font + static_cast<std::size_t>(c) * static_cast<std::size_t>(cellHeight);
        const int x0 = column * cellWidth, y0 = row * cellHeight;
        for (int y = 0; y < cellHeight; ++y)
            for (int x = 0; x < 8; ++x)
                if ((glyph[y] & (0x80 >> x)) && x0 + x < picture.width && y0 + y < picture.height)
                    picture.pixels[static_cast<std::size_t>((y0 + y) * picture.width + x0 + x)] = colour;
    }

    void draw(const Box& b)
    {
        int width = 0;
        for (const Line& l : b.lines)
            width = std::max(width, static_cast<int>(l.text.size()));
        width = std::min(width, columns - 2);
        const int height = std::min(static_cast<int>(b.lines.size()), rows - 2);
        int column = (columns - width) / 2, row = 1;
        switch (b.place) {
        case Place::Top: row = 1; break;
        case Place::Bottom: row = rows - 1 - height; break;
        case Place::Middle: row = rows - 4 - height; break;  // the title's free space, above its last line
        case Place::Right:
            column = columns - 1 - width;
            row = 1;
            break;
        }
        const int x0 = column * cellWidth - pad, y0 = row * cellHeight - pad;
        const int x1 = (column + width) * cellWidth + pad, y1 = (row + height) * cellHeight + pad;
        fill(x0, y0, x1, y1, frame);
        fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, box);
        for (int i = 0; i < height; ++i) {
            const Line& l = b.lines[static_cast<std::size_t>(i)];
            for (int k = 0; k < static_cast<int>(l.text.size()) && k < width; ++k) {
                const int player = l.split && k >= l.split ? l.player2 : l.player;
                const uint8_t colour = player ? players[static_cast<std::size_t>(player)] : text;
                character(column + k, row + i, static_cast<unsigned char>(l.text[static_cast<std::size_t>(k)]), colour);
            }
        }
    }
};

}  // namespace

void setOverlayShown(bool on)
{
    shown = on;
}

const platform::ScreenPicture& overlaid(const platform::ScreenPicture& picture)
{
    if (!shown || picture.width <= 0)
        return picture;
    const bool graphics = picture.width == 320;
    const std::vector<Box> boxes = boxesNow(graphics);
    if (boxes.empty())
        return picture;
    composed.width = picture.width;
    composed.height = picture.height;
    composed.palette = picture.palette;
    const std::size_t size = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    std::copy_n(picture.pixels.begin(), size, composed.pixels.begin());

    // Text mode shows the 16 text colours; graphics mode may use every entry.
    const int entries = graphics ? 256 : 16;
    Canvas canvas{composed,
                  graphics ? 8 : 9,
                  graphics ? 8 : 16,
                  picture.width / (graphics ? 8 : 9),
                  picture.height / (graphics ? 8 : 16),
                  graphics ? 3 : 4,
                  graphics ? platform::vgaFont8x8.data() : platform::vgaFont8x16.data(),
                  nearest(picture, BOX, entries),
                  nearest(picture, FRAME, entries),
                  nearest(picture, TEXT, entries),
                  {}};
    for (std::size_t p = 0; p < PLAYER.size(); ++p)
        canvas.players[p] = nearest(picture, PLAYER[p], entries);
    for (const Box& b : boxes)
        canvas.draw(b);
    return composed;
}

bool overlayKeyEvent(const SDL_Event& event)
{
    if ((event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) || event.key.keysym.scancode != SDL_SCANCODE_F1)
        return false;
    if (event.type == SDL_KEYDOWN && !event.key.repeat)
        keysAsked = !keysAsked;
    return true;
}

void overlayReplayOver()
{
    replayOver = true;
}

void overlayJoining(bool on)
{
    joining = on;
}

void resetOverlay()
{
    keysAsked = false;
    replayOver = false;
}

}  // namespace sdlhost
