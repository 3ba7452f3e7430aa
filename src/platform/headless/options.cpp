// The runner's command line: every option with its help line and what it sets.
#include <utility>
#include <vector>

#include "platform/cmdline.h"
#include "platform/headless/headless.h"
#include "platform/net/options.h"
#include "platform/net/protocol.h"

namespace headless {

namespace {

namespace cmdline = platform::cmdline;

// Turns the command line into an Options and refuses what cannot work before the run starts. The
// table pairs each option's name and help with a function that checks one value and stores it.
// parseArguments runs the table over the arguments, then checks what a single value cannot show:
// options that exclude or need each other, output files that clash, and the computer's seats. The
// tape is loaded last, so a usage error is told before any tape is read.
constexpr long long MOST_FRAMES = 1000000000;  // as far as a tape's frame numbers go

const cmdline::Program PROGRAM = {
    "zephyra-headless", "--tape FILE|- [OPTION]...",
    "Runs the game with the key events of a tape on a virtual clock. The sprite\n"
    "files are read from the current folder when it holds any, else from the\n"
    "program's own data folder. The console text goes to standard output.\n\n"};

// Splits the value at its first two colons only, so the file name may hold colons itself:
// 2:150:a:b.png is game 2, frame 150, file a:b.png. Nothing is added to the shots unless all three
// parts are good.
bool shotValue(Options& o, std::string_view value, std::string& error)
{
    const std::size_t first = value.find(':');
    const std::size_t second = first == std::string_view::npos ? first : value.find(':', first + 1);
    // With no colon at all, first is npos and the whole value is tried as the game number; the
    // missing frame then refuses it below.
    const auto game = cmdline::wholeNumber(value.substr(0, first), 1, MOST_FRAMES);
    const auto frame = second == std::string_view::npos
                           ? std::nullopt
                           : cmdline::wholeNumber(value.substr(first + 1, second - first - 1), 1, MOST_FRAMES);
    // The last test refuses an empty file name: in 1:5: the second colon is at 3 and the size is
    // 4, so 4 >= 4. When the second colon is missing, second + 1 wraps to 0, but frame is empty
    // then and has already decided.
    if (!game || !frame || second + 1 >= value.size()) {
        error = "--shot takes GAME:FRAME:FILE.png with game and frame from 1 to " + std::to_string(MOST_FRAMES) +
                ", not " + cmdline::quote(value);
        return false;
    }
    // Both numbers are at most 1000000000, which fits a 32-bit int, so the casts lose nothing.
    o.shots.push_back({static_cast<int>(*game), static_cast<int>(*frame), std::string(value.substr(second + 1))});
    return true;
}

static_assert(net::DEFAULT_PREDICTION == 8, "--prediction's help and the manual name the default");

// A setter returns false with the reason in error to refuse its value. Plain file names are stored
// unchecked here, because clashes between them show only when all options are known. The network
// and pilot setters are templates filled in with this Options, so they depend on its field names.
const cmdline::Option<Options> OPTIONS[] = {
    {"--tape", "FILE|-", "the tape to play (- reads standard input)",
     [](Options& o, std::string_view v, std::string&) {
         o.tapePath = v;
         return true;
     }},
    {"--trace", "FILE", "write one JSON object per frame",
     [](Options& o, std::string_view v, std::string&) {
         o.tracePath = v;
         return true;
     }},
    {"--shot", "G:F:FILE.png", "save the screen after the present of frame F of game G (repeatable)", shotValue},
    {"--final-shot", "FILE", "save the screen as it is when the run ends",
     [](Options& o, std::string_view v, std::string&) {
         o.finalShotPath = v;
         return true;
     }},
    {"--max-frames", "N",
     "frames a play may run on once the tape has no frame step left for it\n(default 100000)",
     [](Options& o, std::string_view v, std::string& error) {
         // The number goes into a local first, so a refused value leaves the option as it was.
         long long n = 0;
         if (!cmdline::numberValue("--max-frames", v, 0, MOST_FRAMES, n, error))
             return false;
         o.maxFrames = static_cast<long>(n);
         return true;
     }},
    {"--host", "[ADDRESS:]PORT",
     "host a network game on this UDP port of every IPv4 address here, or only\nof ADDRESS; the frames' delays pass in real time",
     net::option::host<Options>},
    {"--join", "HOST[:PORT]", "join the network game hosted there (default port 29470)", net::option::join<Options>},
    {"--players-here", "P,P...",
     "in a network game, this machine's tape may fly only these players\n(1 to 8; Tab, Esc and typing at the questions too)",
     net::option::playersHere<Options>},
    {"--code", "CODE",
     "the game's code: a host without it makes one and shows it; a joiner\nmust give it (4 to 32 letters and digits)",
     net::option::code<Options>},
    {"--let-type", "NAME,NAME...",
     "host: these machines (by the names the host lists) may type at the\nquestions and the pause too",
     net::option::letType<Options>},
    {"--record", "FILE", "in a network game or with --computer, write every delivery of the\ngame as a tape",
     [](Options& o, std::string_view v, std::string&) {
         o.recordPath = v;
         return true;
     }},
    {"--prediction", "N",
     "host: every machine runs its own keys at once and predicts the others',\nat most N frames (0 to 32) ahead of what all have confirmed (default 8;\n0: none, every frame waits for the host's stream)",
     net::option::prediction<Options>},
    {"--input-delay", "N",
     "with prediction: this machine's keys count N frames (0 to 32) after they\nare pressed, for fewer corrections (default 0)",
     net::option::inputDelay<Options>},
    {"--sync-test", "N",
     "at the end of every frame roll the game back N frames (1 to 64), run them\nagain and stop with status 70 if the state is not the same",
     [](Options& o, std::string_view v, std::string& error) {
         long long n = 0;
         // The range starts at 1 because 0 in syncTest means that no test was asked for.
         if (!cmdline::numberValue("--sync-test", v, 1, 64, n, error))
             return false;
         o.syncTest = static_cast<int>(n);
         return true;
     }},
    {"--computer", "P,P...",
     "the computer flies these players (1 to 8), through their keys; alone or\non the host of a network game",
     pilot::option::seats<Options>},
    {"--computer-skill", "P=LEVEL",
     "how well the computer flies player P: 1 (a newcomer's match) to 3\n(a good player's); default 2 (repeatable)",
     pilot::option::skill<Options>},
    {"--computer-seed", "N",
     "the seed of the computer pilots' choices (0 to 4294967295, default 1):\nthe same seed and keys give the same game",
     pilot::option::seed<Options>},
    {"--wait-for", "N", "host: wait until N machines have asked to join (up to 30 s)",
     [](Options& o, std::string_view v, std::string& error) {
         long long n = 0;
         // 0 is accepted and is the same as leaving the option out: startNetwork waits only for a
         // number above 0.
         if (!cmdline::numberValue("--wait-for", v, 0, 7, n, error))
             return false;
         o.waitFor = static_cast<int>(n);
         return true;
     }},
};

}  // namespace

// Each way out with false sets exitStatus first, since main returns it as it stands.
bool parseArguments(int argc, char** argv, Options& options, int& exitStatus)
{
    const cmdline::Parsed parsed = cmdline::parseCommandLine<Options>(PROGRAM, OPTIONS, argc, argv, options);
    // Covers --help as well as a bad option; the parser's status tells them apart.
    if (!parsed.run) {
        exitStatus = parsed.status;
        return false;
    }
    if (options.tapePath.empty()) {
        exitStatus = cmdline::usageError(PROGRAM, "--tape is required");
        return false;
    }
    const bool hosting = !options.hostAddress.empty();
    // The first condition that holds gives the message, so one fault is told at a time: --wait-for
    // 2 with --players-here 1 and no network reports --wait-for. Most tests compare with the
    // field's default, so --wait-for 0 or --input-delay 0 passes without a network. --prediction
    // needs its own flag, because its default is 8 and 0 is a real choice.
    const char* misplaced = !options.joinAddress.empty() && hosting              ? "--host and --join exclude each other"
                            : !hosting && options.joinAddress.empty() && !options.recordPath.empty() &&
                                      !pilot::anySeat(options.pilots)
                                ? "--record needs --host or --join, or --computer: a tape played alone is its own recording"
                            : !hosting && options.waitFor > 0                   ? "--wait-for needs --host"
                            : !hosting && options.joinAddress.empty() && options.playersHere != 0
                                ? "--players-here needs --host or --join"
                            : options.predictionGiven && !hosting
                                ? "--prediction is the host's (a joining machine takes the host's)"
                            : options.inputDelay > 0 && !hosting && options.joinAddress.empty()
                                ? "--input-delay needs --host or --join"
                            : options.syncTest > 0 && (hosting || !options.joinAddress.empty())
                                ? "--sync-test is for a run alone, not with --host or --join"
                            : !hosting && options.joinAddress.empty() && !options.code.empty()
                                ? "--code needs --host or --join"
                            : !hosting && !options.letType.empty() ? "--let-type needs --host"
                                                                   : nullptr;
    if (misplaced) {
        exitStatus = cmdline::usageError(PROGRAM, misplaced);
        return false;
    }
    // Before anything is opened: an output must not destroy the tape or another output.
    std::vector<cmdline::NamedFile> files = {{"--tape", options.tapePath, true}};
    // An empty path is an option that was not given, so there is no file to compare.
    for (const auto& [option, path] : {std::pair{"--trace", options.tracePath}, {"--final-shot", options.finalShotPath},
                                       {"--record", options.recordPath}})
        if (!path.empty())
            files.push_back({option, path});
    // Each shot is an entry of its own, as --shot may be repeated.
    for (const Shot& shot : options.shots)
        files.push_back({"--shot", shot.path});
    if (const std::string clash = cmdline::sameFileClash(files); !clash.empty()) {
        exitStatus = cmdline::usageError(PROGRAM, clash);
        return false;
    }
    std::string error;
    // Checked only now, when the seats, skills and seed have all been read, in whatever order they
    // were given.
    if (!pilot::checkSettings(options.pilots, error)) {
        exitStatus = cmdline::usageError(PROGRAM, error);
        return false;
    }
    // pumpDelay adds the pilots' keys only on a machine that has not joined, so on a joiner the
    // option would have no effect.
    if (!options.joinAddress.empty() && pilot::anySeat(options.pilots)) {
        exitStatus = cmdline::usageError(PROGRAM, "--computer is for the hosting machine, whose pilots fly for every machine");
        return false;
    }
    // Sets exitStatus to 2 for a tape that cannot be read and 90 for a bad line.
    return loadTapeFile(options.tapePath, exitStatus);
}

}  // namespace headless
