// The evening's score: each player's wins and kills over the games of one run of the window,
// taken from the world as each play ends; shown at the again question and written to standard
// output when the program ends.
#pragma once

#include <string>
#include <vector>

namespace sdlhost {

// The one place a player is named for the score and the overlay: "Player 3 (blue)".
std::string playerName(int player);

// A play has ended: its winners (the players with lives left, as the results name them) and its
// kills are added. Called at each play's end mark, before its results are written.
void scorePlayEnded();
int scoreGames();  // plays counted so far
// The table: one line for each player of the run's largest game, in columns; empty before the
// first play has ended.
std::vector<std::string> scoreTable();
// The table under a heading line, as written to standard output at the end; empty before the
// first play has ended.
std::string scoreText();

void resetScore();

}  // namespace sdlhost
