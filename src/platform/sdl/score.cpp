// The evening's score, kept by the window host across the games of one run.
#include "platform/sdl/score.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "pilot/pilot.h"
#include "world/world.h"

namespace sdlhost {

namespace {

struct PlayerScore {
    int wins = 0, kills = 0;
};

std::array<PlayerScore, world::MAX_PLAYERS + 1> scores{};
int games = 0;
int players = 0;  // the most players of any game so far

}  // namespace

std::string playerName(int player)
{
    static constexpr std::array<const char*, world::MAX_PLAYERS + 1> colours = {"",       "white",  "red",  "blue", "green",
                                                           "purple", "yellow", "cyan", "black"};
    if (player < 1 || player > world::MAX_PLAYERS)
        return "Player " + std::to_string(player);
    // A seat the run gives to a computer pilot says so, with the pilot's level.
    const int level = pilot::seatSkill(player);
    return "Player " + std::to_string(player) + " (" + colours[static_cast<std::size_t>(player)] +
           (level ? ", computer " + std::to_string(level) : "") + ")";
}

void scorePlayEnded()
{
    const int n = std::clamp(static_cast<int>(world::numPlayers), 0, static_cast<int>(world::MAX_PLAYERS));
    for (int p = 1; p <= n; ++p) {
        const world::Plane& plane = world::planes[static_cast<std::size_t>(p)];
        scores[static_cast<std::size_t>(p)].wins += plane.lives != 0;
        scores[static_cast<std::size_t>(p)].kills += plane.kills;
    }
    players = std::max(players, n);
    ++games;
}

int scoreGames()
{
    return games;
}

std::vector<std::string> scoreTable()
{
    std::vector<std::string> lines;
    int width = 17;  // "Player 5 (purple)"; a computer player's name is longer
    for (int p = 1; p <= players; ++p)
        width = std::max(width, static_cast<int>(playerName(p).size()));
    for (int p = 1; p <= players; ++p) {
        const PlayerScore& s = scores[static_cast<std::size_t>(p)];
        char row[80];
        std::snprintf(row, sizeof row, "%-*s %3d %s %4d %s", width, playerName(p).c_str(), s.wins,
                      s.wins == 1 ? "win " : "wins", s.kills, s.kills == 1 ? "kill" : "kills");
        lines.emplace_back(row);
    }
    return lines;
}

std::string scoreText()
{
    if (games == 0)
        return "";
    std::string text = "\nThe evening's score, " + std::to_string(games) + (games == 1 ? " game:\n" : " games:\n");
    for (const std::string& line : scoreTable())
        text += line + "\n";
    return text;
}

void resetScore()
{
    scores.fill(PlayerScore{});
    games = 0;
    players = 0;
}

}  // namespace sdlhost
