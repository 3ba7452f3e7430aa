// The console's transcript on standard output, byte for byte what the headless runner writes for
// the same keys (a Backspace that removes a character is "\b \b", as on the screen), one whole
// line at a time. Standard output going away (a closed pipe, a full disk) ends the transcript,
// never the game.
#include "platform/sdl/transcript.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace sdlhost {

namespace {

std::string line;
bool writable = true;

void writeOut(const std::string& text)
{
    std::size_t done = 0;
    while (writable && done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            writable = false;  // nothing more is tried: the game goes on without its transcript
        else
            done += static_cast<std::size_t>(n);
    }
}

}  // namespace

void startTranscript()
{
    std::signal(SIGPIPE, SIG_IGN);  // a reader that went away gives EPIPE, not the end of the game
    line.clear();
    writable = true;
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
}

}  // namespace sdlhost
