// The console's text on standard output, so the evening's results outlast the window.
#pragma once

namespace sdlhost {

void startTranscript();
// One character the console wrote or echoed. Lines go out whole, with the line editing applied.
void transcriptCharacter(char c);
// The line begun and not ended (a prompt, an answer cut short) goes out with a line end.
void endTranscript();

}  // namespace sdlhost
