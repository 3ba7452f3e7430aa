// Fuzz target: any text as a tape. A bad tape gives one short printable message; a good one, as
// the recorder writes its steps, reads back as the same steps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "platform/tape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<platform::TapeStep> steps;
    std::string error;
    if (!platform::parseTape(text, steps, error)) {
        fuzz::checkMessage(error);
        return 0;
    }
    std::string written;
    for (const platform::TapeStep& step : steps) {
        if (step.bytes.empty())
            continue;  // nothing a recorder would write
        const stream::Delivery d{{step.frame < 0, step.game, step.frame < 0 ? 1 : step.frame}, step.bytes};
        // a previous point of another game, so that a step naming its game keeps the name
        written += platform::tapeLine(d, {true, step.game == 0 ? 0 : -1, 0});
    }
    std::vector<platform::TapeStep> again;
    if (!platform::parseTape(written, again, error))
        fuzz::finding("written steps do not read back: " + error);
    std::size_t k = 0;
    for (const platform::TapeStep& step : steps) {
        if (step.bytes.empty())
            continue;
        if (k >= again.size() || again[k].bytes != step.bytes || again[k].frame != step.frame ||
            again[k].game != step.game)
            fuzz::finding("step of tape line " + std::to_string(step.line) + " reads back otherwise");
        ++k;
    }
    if (k != again.size())
        fuzz::finding("more steps read back than were written");
    return 0;
}
