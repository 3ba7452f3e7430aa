// The setup answers given on the command line, typed for every game's questions.
#pragma once

namespace sdlhost::answers {

// Every character the console writes, so that the questions are known when they are asked.
void consoleCharacter(char c);
// At a blocking read: types the answer to the question just asked, if the command line gave one
// and nothing was typed after the question yet. True if it typed.
bool atWait();

}  // namespace sdlhost::answers
