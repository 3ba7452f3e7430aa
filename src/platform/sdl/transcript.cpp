// The console's transcript on standard output, byte for byte what the headless runner writes for
// the same keys (a Backspace that removes a character is "\b \b", as on the screen), one whole
// line at a time. Standard output going away (a closed pipe, a full disk) ends the transcript,
// never the game; standard error says so at the end.
#include "platform/sdl/transcript.h"

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/output.h"

namespace sdlhost {

namespace {

std::string line;

// After the first failure nothing more is tried: the game goes on without its transcript.
void writeOut(const std::string& text)
{
    platform::output::write(text);
    platform::output::flush();
}

}  // namespace

void startTranscript()
{
#ifdef SIGPIPE  // Windows has none: a write to a closed pipe fails there anyway
    std::signal(SIGPIPE, SIG_IGN);  // a reader that went away gives EPIPE, not the end of the game
#endif
    line.clear();
}

void transcriptCharacter(char c)
{
    line += c;
    if (c == '\n') {
        writeOut(line);
        line.clear();
    }
}

void endTranscript()
{
    if (!line.empty())
        writeOut(line + "\n");
    line.clear();
    std::string error;
    if (!platform::output::finish(error))  // lost, but not in silence
        std::fprintf(stderr, "zephyra: %s; the game went on without its transcript\n", error.c_str());
}

}  // namespace sdlhost
