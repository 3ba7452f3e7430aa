// The console's text on standard output, so the evening's results outlast the window.
#pragma once

namespace sdlhost {

void startTranscript();
// One character the console wrote or echoed; lines go out whole.
void transcriptCharacter(char c);
// The line begun and not ended (a prompt, an answer cut short) goes out, with a line end so that
// the terminal's next prompt starts on a line of its own.
void endTranscript();

}  // namespace sdlhost
