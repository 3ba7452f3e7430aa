// The tape's syntax: comments, frame steps and wait steps, and the key events each step sends;
// and the lines a recorder writes.
#include "platform/tape.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/cmdline.h"
#include "platform/keycodes.h"

namespace platform {

namespace {

// Turns a tape's text into steps of key bytes, and recorded deliveries back into the same syntax.
// readTapeFile loads the text within its size limits, parseTape makes one step of each line that
// is neither blank nor a comment, and frameStepDue tells whether a step's frame has come.
// tapeHeader and tapeLine write the recorder's side. No state is kept between calls; the two
// reading functions report failure as false with a message in `error`.
constexpr long long LAST_NUMBER = 1000000000;  // the last game or frame a step may name

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

void addKey(std::vector<uint8_t>& bytes, const KeyCode& key, bool down)
{
    // Room for two bytes: makeBytes and breakBytes may write no more than that, and must return
    // how many they wrote.
    uint8_t b[2];
    const int n = down ? makeBytes(key, b) : breakBytes(key, b);
    bytes.insert(bytes.end(), b, b + n);
}

// The keys that type `text` on the US layout, Shift held for upper case and shifted symbols.
bool typeText(std::string_view text, std::vector<uint8_t>& bytes, char& bad)
{
    // The key table must keep a key of this name, since the pointer is dereferenced for every
    // shifted character.
    const KeyCode* shift = findKey("LShift");
    for (char c : text) {
        bool shifted = false;
        const KeyCode* key = keyForCharacter(c, shifted);
        // Line ends are refused even if the table has a key for them; a tape sends Enter through
        // "line" or a key step. Bytes of the characters before the bad one stay in `bytes`.
        if (!key || c == '\n' || c == '\r') {
            bad = c;
            return false;
        }
        // Shift goes down and up around each shifted character by itself: "aB" gives a down, a up,
        // Shift down, b down, b up, Shift up.
        if (shifted)
            addKey(bytes, *shift, true);
        addKey(bytes, *key, true);
        addKey(bytes, *key, false);
        if (shifted)
            addKey(bytes, *shift, false);
    }
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

bool frameStepDue(const TapeStep& step, int game, long frame)
{
    // A negative frame is not due in any frame. A step for 2:40 is not due in game 1, comes due at
    // frame 40 of game 2, and is due at once in game 3 if still waiting. Game 0 in a step stands
    // for whichever game is running.
    if (step.frame < 0 || step.game > game)
        return false;
    if (step.game != 0 && step.game < game)
        return true;  // its game is over: like a passed frame, it comes in the next delay
    return step.frame <= frame;
}

bool typeBytes(std::string_view text, std::vector<uint8_t>& bytes)
{
    char bad = 0;
    return typeText(text, bytes, bad);
}

std::string tapeHeader(const std::string& program, const std::string& dateUtc)
{
    // The leading '#' makes parseTape skip this line as a comment.
    return "# recorded by " + program + " " + ZEPHYRA_VERSION + " on " + dateUtc + "\n";
}

std::string tapeLine(const stream::Delivery& d, const stream::PumpPoint& previous)
{
    // A frame's bytes may take several lines (they come in the same delay all the same), which
    // keeps every line within LINE_LIMIT; a blocking read's bytes must stay on one.
    constexpr std::size_t PER_LINE = 1000;
    std::string text;
    // The test for 0 lets an empty delivery still write one line. With 2500 bytes for frame 7 of a
    // new game 2, the lines start "@2:7", "@7" and "@7" and carry 1000, 1000 and 500 bytes.
    for (std::size_t first = 0; first < d.bytes.size() || first == 0; first += PER_LINE) {
        if (!d.at.wait) {
            text += '@';
            if (d.at.game != previous.game && first == 0)
                text += std::to_string(d.at.game) + ":";
            text += std::to_string(d.at.index) + " ";
        }
        text += "byte";
        static const char digits[] = "0123456789abcdef";
        const std::size_t last = !d.at.wait ? std::min(d.bytes.size(), first + PER_LINE) : d.bytes.size();
        for (std::size_t i = first; i < last; ++i) {
            text += ' ';
            text += digits[d.bytes[i] >> 4];
            text += digits[d.bytes[i] & 15];
        }
        text += '\n';
        // A wait's bytes are all written in the first pass, so without this break those from 1000
        // on would be written a second time.
        if (last == d.bytes.size())
            break;
    }
    return text;
}

bool parseTape(const std::string& text, std::vector<TapeStep>& steps, std::string& error)
{
    // Steps read before a faulty line remain here when the result is false.
    steps.clear();
    int lineNumber = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')  // a tape saved with CR LF line ends
            line.remove_suffix(1);
        // A '#' marks a comment in the first column only; after a blank it is read as a step's
        // word and refused.
        if (trim(line).empty() || line.front() == '#')
            continue;

        const std::string where = "tape line " + std::to_string(lineNumber) + ": ";
        TapeStep step;
        step.line = lineNumber;
        std::string_view rest = line;
        while (!rest.empty() && isBlank(rest.front()))
            rest.remove_prefix(1);
        if (!rest.empty() && rest.front() == '@') {
            rest.remove_prefix(1);
            // @N, or @G:N for frame N of game G
            auto number = [&rest](long& n) {  // the digits at the front (0 for none), taken off; false if too large
                std::size_t digits = 0;
                while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9')
                    ++digits;
                // No digits count as 0, which the checks for numbers from 1 refuse later.
                // LAST_NUMBER fits in 32 bits, so the casts to long and int lose nothing.
                const auto value = digits == 0 ? std::optional<long long>(0) : cmdline::wholeNumber(rest.substr(0, digits), 0, LAST_NUMBER);
                if (!value)
                    return false;
                n = static_cast<long>(*value);
                rest.remove_prefix(digits);
                return true;
            };
            long game = 0, frame = 0;
            if (!number(frame)) {
                // A refused number is still at the front of `rest`, so a colon ahead of the first
                // blank shows that it was the game.
                error = where + (rest.find(':') < rest.find_first_of(" \t") ? "game" : "frame") +
                        " number too large";
                return false;
            }
            if (!rest.empty() && rest.front() == ':') {
                rest.remove_prefix(1);
                // The first number was taken for a frame until the colon showed it to be the game:
                // "@2:40 press Enter" ends with game 2 and frame 40, "@40 press Enter" with game 0
                // and frame 40.
                game = frame;
                if (game < 1) {
                    error = where + "'@G:N' takes a game number from 1";
                    return false;
                }
                if (!number(frame)) {
                    error = where + "frame number too large";
                    return false;
                }
            }
            if (frame < 1 || rest.empty() || !isBlank(rest.front())) {
                error = where + "'@' must be followed by a frame number from 1 (or a game and a frame, "
                                "'@2:40'), a blank and a step";
                return false;
            }
            step.frame = frame;
            step.game = static_cast<int>(game);
            while (!rest.empty() && isBlank(rest.front()))
                rest.remove_prefix(1);
        }

        std::size_t wordEnd = 0;
        while (wordEnd < rest.size() && !isBlank(rest[wordEnd]))
            ++wordEnd;
        const std::string_view word = rest.substr(0, wordEnd);
        // The text of type and line is everything after the one blank that follows the word.
        const std::string_view typed = wordEnd < rest.size() ? rest.substr(wordEnd + 1) : std::string_view();
        const std::string_view argument = trim(rest.substr(wordEnd));

        if (word == "down" || word == "up" || word == "press") {
            if (argument == "Pause") {
                // "up Pause" is accepted and becomes a step without bytes.
                if (word != "up")  // Pause sends its whole sequence going down and nothing going up
                    step.bytes.assign(std::begin(PAUSE_BYTES), std::end(PAUSE_BYTES));
            } else {
                const KeyCode* key = findKey(argument);
                if (!key) {
                    error = where + "unknown key " + cmdline::quote(argument);
                    return false;
                }
                // "press" passes both tests and so sends the key down, then up.
                if (word != "up")
                    addKey(step.bytes, *key, true);
                if (word != "down")
                    addKey(step.bytes, *key, false);
            }
        } else if (word == "type" || word == "line") {
            char bad = 0;
            if (!typeText(typed, step.bytes, bad)) {
                // Through unsigned char, a character above 127 is reported as 128 to 255 and not
                // as a negative number.
                error = where + "no key types the character with code " +
                        std::to_string(static_cast<unsigned char>(bad));
                return false;
            }
            if (word == "line") {
                const KeyCode& enter = *findKey("Enter");
                addKey(step.bytes, enter, true);
                addKey(step.bytes, enter, false);
            }
        } else if (word == "byte") {
            // one or more bytes, all delivered together
            std::string_view hex = argument;
            // The body runs once even for an empty argument, so "byte" alone is an error.
            do {
                if (hex.size() < 2 || hexDigit(hex[0]) < 0 || hexDigit(hex[1]) < 0 ||
                    (hex.size() > 2 && !isBlank(hex[2]))) {
                    error = where + "'byte' takes bytes of two hexadecimal digits, separated by blanks";
                    return false;
                }
                // "1c" gives 1 * 16 + 12 = 28.
                step.bytes.push_back(static_cast<uint8_t>(hexDigit(hex[0]) * 16 + hexDigit(hex[1])));
                hex = trim(hex.substr(2));
            } while (!hex.empty());
        } else {
            error = where + "unknown step " + cmdline::quote(word) + " (down, up, press, type, line or byte)";
            return false;
        }
        steps.push_back(std::move(step));
    }
    return true;
}

bool readTapeFile(const std::string& path, std::string& text, std::string& error)
{
    text.clear();
    const std::string shown = path == "-" ? "from standard input" : cmdline::shown(path, 200);
    std::FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot read the tape " + shown + ": " + std::strerror(errno);
        return false;
    }
    char buffer[65536];
    std::size_t lineStart = 0;  // where the line being read began in text
    bool good = true;
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n == 0)
            break;
        // Tested before the append, so `text` does not grow past the limit.
        if (text.size() + n > TAPE_LIMIT) {
            error = "the tape " + shown + " is longer than " + std::to_string(TAPE_LIMIT >> 20) +
                    " MiB, the most a tape may hold";
            good = false;
            break;
        }
        const std::size_t before = text.size();
        text.append(buffer, n);
        // The search starts at the new bytes, as the unfinished line before them holds no line
        // end, but the length counts from lineStart. A line begun at 65000 that ends at 65636, in
        // the next block, measures 636. An unfinished line is measured too, so an overlong one
        // stops the reading before its end arrives.
        for (std::size_t i = before;; i = lineStart) {
            const std::size_t end = text.find('\n', i);
            if ((end == std::string::npos ? text.size() : end) - lineStart > LINE_LIMIT) {
                const long line =
                    static_cast<long>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(lineStart), '\n')) + 1;
                error = "tape line " + std::to_string(line) + " of " + shown + " is longer than " +
                        std::to_string(LINE_LIMIT) + " bytes, the most a tape line may hold";
                good = false;
                break;
            }
            if (end == std::string::npos)
                break;
            lineStart = end + 1;
        }
        if (!good)
            break;
    }
    // fread gives 0 both at the end and on a failure; ferror tells them apart. An earlier limit
    // message is kept.
    if (good && std::ferror(f)) {
        error = "cannot read the tape " + shown + ": " + std::strerror(errno);
        good = false;
    }
    // Standard input was not opened here and stays open.
    if (f != stdin)
        std::fclose(f);
    // The caller gets the whole tape or an empty text, not a part of it.
    if (!good)
        text.clear();
    return good;
}

}  // namespace platform
