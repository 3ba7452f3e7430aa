// What the game is doing, as the window host sees it: the questions, the title, the play, the
// pause, the results and their again question, the final screen. Read from the console's lines
// and the pump points; the overlay, the again question's grace and the evening's score go by it.
#pragma once

#include <string>

#include "platform/sdl/window.h"

namespace sdlhost {

enum class Screen { Questions, Title, Play, Pause, Again, Final };

Screen currentScreen();
Clock::time_point screenSince();  // when the current screen began
// The console's line so far, since its last line end (a question and what was typed after it).
const std::string& consoleLine();

void screensConsoleCharacter(char c);
void screensPlayStarted();
void screensPlayEnded();  // the play's end mark: its results come next
void screensAtDelay();
void screensAtWait();
void screensFinal();  // the program has ended after "(E)nough": its last text stays

void resetScreens();

}  // namespace sdlhost
