// Fuzz target: the three questions, and the title, answered with any lines through the console
// (Backspace and Esc included); and the same text through the command line's strict number reader.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "harness.h"
#include "platform/cmdline.h"

namespace {

// The strict reader against a plain one: digits only, and within the range.
void checkNumber(std::string_view text)
{
    constexpr long long HIGHEST = 1000000000;
    bool digits = !text.empty();
    for (char c : text)
        digits = digits && c >= '0' && c <= '9';
    unsigned long long plain = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), plain);
    const bool expected = digits && ec == std::errc() && end == text.data() + text.size() && plain >= 1 &&
                          plain <= static_cast<unsigned long long>(HIGHEST);
    const auto n = platform::cmdline::wholeNumber(text, 1, HIGHEST);
    if (n.has_value() != expected || (n && static_cast<unsigned long long>(*n) != plain))
        fuzz::finding("wholeNumber disagrees on '" + std::string(text) + "'");
    fuzz::checkMessage(platform::cmdline::quote(text));
}

// One typed line as tape steps: printable runs typed, Backspace and Esc pressed, Enter at the end.
std::string typed(std::string_view line)
{
    std::string steps, run;
    auto flush = [&] {
        if (!run.empty())
            steps += "type " + run + "\n";
        run.clear();
    };
    for (char c : line) {
        if (c >= 0x20 && c < 0x7F) {
            run += c;
        } else if (c == '\b' || c == 0x7F) {
            flush();
            steps += "press Backspace\n";
        } else if (c == 0x1B) {
            flush();
            steps += "press Esc\n";
        }
    }
    flush();
    return steps + "press Enter\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkNumber(text.substr(0, text.find('\n')));
    std::string tape;
    std::size_t at = 0;
    for (int lines = 0; lines < 12 && at <= text.size(); ++lines) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        tape += typed(text.substr(at, end - at));
        at = end + 1;
    }
    const int status = fuzz::runTape(tape, 20);
    if (status != 0 && status != 90)
        fuzz::finding("answers ended with status " + std::to_string(status));
    return 0;
}
