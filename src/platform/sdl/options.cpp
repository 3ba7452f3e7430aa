// The window's options: each one entry of the table, with its help line and what it sets.
#include "platform/sdl/options.h"

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "platform/cmdline.h"
#include "platform/net/options.h"
#include "platform/net/protocol.h"
#include "world/world.h"

namespace sdlhost {

namespace {

namespace cmdline = platform::cmdline;

// Passed to both parseCommandLine and usageError, so ordinary help and a refused combination work
// from the same text. The numbers in it are plain words: the 2 to 8 players and the key places
// have to be changed here by hand when the game's limits or keys change.
const cmdline::Program PROGRAM = {
    "zephyra", "[OPTION]...",
    "Zephyra, a plane duel for 2 to 8 players on one keyboard. It reads the sprite\n"
    "files \"a\" to \"t\" from the current folder when it holds any, else from the\n"
    "program's own data folder. The game asks for the number of players, the number\n"
    "of clouds and the delay per frame in milliseconds: 15 is a good start, more is\n"
    "slower, 0 is far too fast to play.\n\n"
    "Keys are places on a US keyboard (on another layout, the key in that place):\n"
    "  player           fly/fire        turn left          turn right\n"
    "  1 white          E               Q                  W\n"
    "  2 red            Enter           keypad 0 / Insert  keypad . / Delete\n"
    "  3 blue           ]               P                  [\n"
    "  4 green          U               T                  Y\n"
    "  5 purple         keypad -        keypad 5           keypad 9 / Page Up\n"
    "  6 yellow         X               key left of Z      Z\n"
    "  7 cyan           N               V                  B\n"
    "  8 black          / or keypad /   ,                  .\n"
    "Hold fly to roll and turn right to take off; a fresh press of fly fires. For\n"
    "a first flight, --tap-turns makes a quick press of a turn key one step.\n"
    "  Tab              pause; Tab again goes on, Esc ends the game\n"
    "  Esc              end the game and show the results\n"
    "  A / E            after the results: play again / enough (a fresh press, from\n"
    "                   0.75 s on; after E a key closes the window)\n"
    "  F1               every player's keys over the picture, on or off\n"
    "  Alt+Enter, F11   fullscreen on or off\n"
    "  Ctrl+C           quit, at any time but in play\n\n"
    "The manual: man 6 zephyra. The README (README.md in the source, installed in\n"
    "share/doc/zephyra) has a first flight for newcomers.\n\n"};

// The answer is typed as the game reads it: a players' answer of "02" would be read as 0.
bool answerValue(std::string_view name, std::string_view value, long long lowest, long long highest,
                 std::string& answer, std::string& error)
{
    long long n = 0;
    // On a refusal the answer keeps what it held, and the error from numberValue goes back to the
    // caller unchanged.
    if (!cmdline::numberValue(name, value, lowest, highest, n, error))
        return false;
    // Writing the number out again drops any leading zeros, so 2 always leaves here as "2". The
    // text is never empty either, which parseOptions relies on: it takes an empty answer to mean
    // that the option was not given.
    answer = std::to_string(n);
    return true;
}

// Digits with at most one point among them (no sign or exponent), from 0.1 to 100.
bool speedValue(std::string_view value, double& speed, std::string& error)
{
    // The test for emptiness comes first because front() and back() need at least one character.
    // The first and the last point are at the same place when there is one, and both searches give
    // npos when there is none: "1.5" and "15" pass, while "1.2.3" fails with places 1 and 3. A
    // point at either end, as in ".5" or "5.", is refused too.
    const bool digitsOnly = !value.empty() && value.size() <= 12 &&
                            value.find_first_not_of("0123456789.") == std::string_view::npos &&
                            value.find('.') == value.rfind('.') && value.front() != '.' && value.back() != '.';
    // strtod needs a terminated string, which a string_view does not promise, hence the copy.
    // Malformed text becomes 0.0, which lies below the lowest speed, so the one range test that
    // follows refuses bad spelling and bad size alike.
    const double x = digitsOnly ? std::strtod(std::string(value).c_str(), nullptr) : 0.0;
    if (x < 0.1 || x > 100.0) {
        error = "--replay-speed takes a number from 0.1 to 100, not " + cmdline::quote(value);
        return false;
    }
    // Stored only once it has passed, so a refused value leaves the earlier speed in place.
    speed = x;
    return true;
}

// One entry an option: {"--name", "VALUE" or nullptr, "help", [](Options&, value, error) {...}}.
// Numbers go through cmdline::numberValue, so every value is read the same strict way.
static_assert(net::DEFAULT_PREDICTION == 8, "--prediction's help and the manual name the default");

// Each function writes its value into the Options object it is handed and returns false, with the
// reason in error, when the value is bad. It judges its own option only: the others may still
// follow on the command line, so rules between options belong in parseOptions, after the whole
// line has been read. An entry with nullptr for its value ignores the view it gets. The net:: and
// pilot:: entries are shared templates, instantiated here for Options.
const std::vector<cmdline::Option<Options>> OPTIONS = {
    {"--record", "FILE.tape",
     "write a tape of this run as it is played: it replays the run exactly,\n"
     "here with --replay or in zephyra-headless --tape",
     [](Options& o, std::string_view v, std::string&) {
         // An empty path counts as no recording at all, since parseOptions goes by emptiness
         // alone; the same holds for --trace and --replay.
         o.recordPath = v;
         return true;
     }},
    {"--trace", "FILE.json", "write the headless runner's per-frame trace of this run",
     [](Options& o, std::string_view v, std::string&) {
         o.tracePath = v;
         return true;
     }},
    {"--replay", "FILE.tape",
     "play a tape back instead of the keyboard; Esc stops it, Tab holds it",
     [](Options& o, std::string_view v, std::string&) {
         o.replayPath = v;
         return true;
     }},
    {"--replay-speed", "X", "play the replay X times as fast (0.1 to 100, default 1)",
     [](Options& o, std::string_view v, std::string& error) {
         // The speed alone cannot tell "--replay-speed 1" from the default of 1. This flag can,
         // and parseOptions uses it to refuse the option without --replay.
         o.replaySpeedGiven = true;
         return speedValue(v, o.replaySpeed, error);
     }},
    {"--players", "N", "answer the number of players with N (2 to 8) in every game",
     [](Options& o, std::string_view v, std::string& error) {
         // The upper bound follows world::MAX_PLAYERS while the help line spells out 8, so the two
         // must be changed together; --clouds has the same pairing with world::MAX_CLOUDS.
         return answerValue("--players", v, 2, world::MAX_PLAYERS, o.players, error);
     }},
    {"--clouds", "N", "answer the number of clouds with N (0 to 8) in every game",
     [](Options& o, std::string_view v, std::string& error) {
         return answerValue("--clouds", v, 0, world::MAX_CLOUDS, o.clouds, error);
     }},
    {"--delay", "MS", "answer the delay per frame with MS milliseconds (0 to 65535) in every game",
     [](Options& o, std::string_view v, std::string& error) {
         return answerValue("--delay", v, 0, 65535, o.delay, error);
     }},
    {"--fullscreen", nullptr, "start in fullscreen",
     [](Options& o, std::string_view, std::string&) {
         o.fullscreen = true;
         return true;
     }},
    {"--window-scale", "N", "start with the window N times 320 x 240 (1 to 16; the default is the\n"
                            "largest that fits the screen)",
     [](Options& o, std::string_view value, std::string& error) {
         long long n = 0;
         if (!cmdline::numberValue("--window-scale", value, 1, 16, n, error))
             return false;
         // The range check has already held n to 1 to 16, so the narrowing loses nothing.
         o.windowScale = static_cast<int>(n);
         return true;
     }},
    {"--integer-scale", nullptr, "scale the picture by whole multiples only (even pixels, black bars)\n"
                                 "instead of filling the 4:3 area with sharp pixels",
     [](Options& o, std::string_view, std::string&) {
         o.integerScale = true;
         return true;
     }},
    {"--pad", "N=P",
     "game controller N flies player P (1 to 8 each); the others fly the\n"
     "highest players nobody chose, the first controller the highest\n"
     "(standard error and --key-test show the numbers)",
     [](Options& o, std::string_view value, std::string& error) {
         const std::size_t equals = value.find('=');
         long long pad = 0, player = 0;
         // Filled in ahead for the two refusals that share this wording: no equals sign, and a
         // number that is missing or out of range. The later refusals replace it, and success has
         // to clear it.
         error = "--pad takes N=P, controller N and player P from 1 to 8, not " + cmdline::quote(value);
         if (equals == std::string_view::npos)
             return false;
         // Both halves are read before either is judged. For "3=5" the equals sign is at 1, so the
         // halves are "3" and "5": controller 3 flies player 5.
         const auto n = cmdline::wholeNumber(value.substr(0, equals), 1, 8);
         const auto p = cmdline::wholeNumber(value.substr(equals + 1), 1, 8);
         if (!n || !p)
             return false;
         pad = *n;
         player = *p;
         // The array is indexed by the controller's own number, from 1, and 0 means that nobody
         // has chosen a player for it. Naming a controller again is refused even when the player
         // is the same.
         if (o.padPlayers[static_cast<std::size_t>(pad)] != 0) {
             error = "--pad names controller " + std::to_string(pad) + " twice";
             return false;
         }
         // Entry 0 belongs to no controller, so the search starts at 1. It need not skip this
         // controller, whose entry is still 0 while player is at least 1. After "--pad 1=8",
         // "--pad 2=8" stops at other = 1 and reports player 8 for controllers 1 and 2.
         for (std::size_t other = 1; other < o.padPlayers.size(); ++other)
             if (o.padPlayers[other] == player) {
                 error = "--pad gives player " + std::to_string(player) + " to controllers " + std::to_string(other) +
                         " and " + std::to_string(pad) + ": one controller a player";
                 return false;
             }
         // Written only after both searches, so a refused pair leaves the earlier choices as they
         // were.
         o.padPlayers[static_cast<std::size_t>(pad)] = static_cast<int>(player);
         error.clear();
         return true;
     }},
    {"--host", "[[ADDRESS:]PORT]",
     "host a game that other machines join, on this UDP port (29470 if none\n"
     "is given) of every IPv4 address here, or only of ADDRESS",
     net::option::host<Options>},
    {"--join", "HOST[:PORT]", "join the game hosted there (port 29470 unless given)", net::option::join<Options>},
    {"--players-here", "P,P...",
     "in a network game, this keyboard and these controllers fly only these\n"
     "players (1 to 8, such as 2,4); Tab, Esc and the questions stay open",
     net::option::playersHere<Options>},
    {"--computer", "P,P...",
     "computer pilots fly these players (1 to 8, such as 2,3,4) with their\n"
     "keys; counted in the number of players you answer",
     pilot::option::seats<Options>},
    {"--computer-skill", "P=LEVEL",
     "how well player P's pilot flies: 1 (a newcomer's match), 2 (the\n"
     "default) or 3 (a good player's)",
     pilot::option::skill<Options>},
    {"--computer-seed", "N",
     "the seed of the pilots' own choices (0 to 4294967295, default 1)",
     pilot::option::seed<Options>},
    {"--tap-turns", nullptr,
     "gentle turns: a quick press of a turn key turns one step (30 degrees);\n"
     "held past 0.3 s it turns on as usual. For a first flight; replays of\n"
     "it play the same",
     [](Options& o, std::string_view, std::string&) {
         o.tapTurns = true;
         return true;
     }},
    {"--no-overlay", nullptr,
     "show only the game's picture: no notes of the window over it (the\n"
     "pause, a replay, the keys, the network's players, the score)",
     [](Options& o, std::string_view, std::string&) {
         o.noOverlay = true;
         return true;
     }},
    {"--code", "CODE",
     "the game's code: a host without it makes one and shows it; a joining\n"
     "machine must give it (4 to 32 letters and digits)",
     net::option::code<Options>},
    {"--let-type", "NAME,NAME...",
     "host: these machines (by the names the host lists) may type at the\n"
     "questions and the pause too",
     net::option::letType<Options>},
    {"--prediction", "N",
     "host: every machine plays its own keys at once and predicts the\n"
     "others', at most N frames (0 to 32) past what all have confirmed\n"
     "(default 8); 0 waits for the host's stream every frame",
     net::option::prediction<Options>},
    {"--input-delay", "N",
     "with prediction: this keyboard's keys count N frames (0 to 32) after\n"
     "they are pressed, for fewer corrections (default 0)",
     net::option::inputDelay<Options>},
    {"--key-test", nullptr,
     "no game: the keyboard drawn with the players' keys, every key held\n"
     "lit, to see which keys it reports together; Esc three times leaves",
     [](Options& o, std::string_view, std::string&) {
         // runWindow then calls runKeyTest in place of runGame. Options that need a game are
         // refused beside it in parseOptions.
         o.keyTest = true;
         return true;
     }},
};

}  // namespace

// The one set of options that the window's code reads. parseOptions fills it in place, so after a
// refusal it can hold part of a command line; its values count only once parseOptions has returned
// true.
Options options;

// Works in stages: complete a bare --host, let the table read every argument into options, check
// the options against each other, then compare the file names. True means go on; false means that
// main ends at once with exitStatus.
bool parseOptions(int argc, char** argv, int& exitStatus)
{
    // --host may stand alone (last, or before another option): it then hosts on the usual port.
    std::vector<const char*> args(argv, argv + argc);
    // The argument list holds bare pointers, so the text behind this one must outlive every use of
    // the list.
    static const std::string defaultPort = std::to_string(net::DEFAULT_PORT);
    // The end is tested before the next argument is looked at. For "--host --players 2", i is 1 at
    // --host; ++i makes it 2, the port goes in there, and the loop's own step moves on to
    // --players at 3. The size is read afresh on each pass because the insertion changes it.
    for (std::size_t i = 1; i < args.size(); ++i)
        if (std::string_view(args[i]) == "--host" && (i + 1 == args.size() || args[i + 1][0] == '-'))
            args.insert(args.begin() + static_cast<std::ptrdiff_t>(++i), defaultPort.c_str());
    // Takes the count and pointers from args, not argc and argv, which lack the inserted port.
    const cmdline::Parsed parsed = cmdline::parseCommandLine<Options>(PROGRAM, OPTIONS, static_cast<int>(args.size()),
                                                                      args.data(), options);
    // Set on both paths; a conflict found further down replaces it.
    exitStatus = parsed.status;
    if (!parsed.run)
        return false;
    // A replay plays the tape's own keys: nothing else may type, and it is no run to record.
    const char* conflict = options.recordPath.size() ? "--record"
                           : options.players.size()  ? "--players"
                           : options.clouds.size()   ? "--clouds"
                           : options.delay.size()    ? "--delay"
                                                     : nullptr;
    // Stays empty as long as no rule is broken, and that emptiness is the verdict the later steps
    // test.
    std::string error;
    // The first broken rule is the one reported, and later rules lean on earlier ones: --host with
    // --join is gone by the time --let-type and --prediction look only for a missing host.
    // Prediction has its own flag because 0 is a real setting, whereas "--input-delay 0" equals
    // the default and passes anywhere. --trace is not among the conflicts, so a replay may be
    // traced. The pilots' own settings are checked only when nothing before them failed.
    if (!options.replayPath.empty() && conflict)
        error = std::string("--replay plays the tape's own keys; it cannot be combined with ") + conflict;
    else if (options.replayPath.empty() && options.replaySpeedGiven)
        error = "--replay-speed is for --replay";
    else if (!options.hostAddress.empty() && !options.joinAddress.empty())
        error = "--host and --join exclude each other";
    else if ((!options.hostAddress.empty() || !options.joinAddress.empty()) && (!options.replayPath.empty() || options.keyTest))
        error = "a network game plays the keyboards of its machines; it takes no --replay or --key-test";
    else if (options.hostAddress.empty() && options.joinAddress.empty() && options.playersHere != 0)
        error = "--players-here is for --host or --join";
    else if (options.hostAddress.empty() && options.joinAddress.empty() && !options.code.empty())
        error = "--code is for --host or --join";
    else if (options.hostAddress.empty() && !options.letType.empty())
        error = "--let-type is for --host";
    else if (options.hostAddress.empty() && options.predictionGiven)
        error = "--prediction is the host's (a joining machine takes the host's)";
    else if (options.hostAddress.empty() && options.joinAddress.empty() && options.inputDelay > 0)
        error = "--input-delay is for --host or --join";
    else if (options.keyTest && !(options.recordPath.empty() && options.tracePath.empty() && options.replayPath.empty()))
        error = "--key-test plays no game, so it takes no --record, --trace or --replay";
    else if (pilot::anySeat(options.pilots) && !options.replayPath.empty())
        error = "--replay plays the tape's own keys, the pilots' among them; it cannot be combined with --computer";
    else if (pilot::anySeat(options.pilots) && !options.joinAddress.empty())
        error = "--computer is for the hosting machine, whose pilots fly for every machine";
    else if (pilot::anySeat(options.pilots) && options.keyTest)
        error = "--key-test plays no game, so it takes no --computer";
    else
        pilot::checkSettings(options.pilots, error);
    if (error.empty()) {
        // Before anything is opened: a recording or a trace must not destroy the replay or each other.
        std::vector<cmdline::NamedFile> files;
        // The first element spells out std::tuple so that the list has a type; the braces after it
        // convert to that type. The flag is true for the file that is read and false for those
        // that are written. Since --replay with --record was refused above, the pairs left to
        // clash are --trace with either of them.
        for (const auto& [option, path, input] :
             {std::tuple{"--replay", options.replayPath, true}, {"--record", options.recordPath, false},
              {"--trace", options.tracePath, false}})
            if (!path.empty())
                files.push_back({option, path, input});
        // An empty result means that no two names clash, so the test below serves both this check
        // and the rules above.
        error = cmdline::sameFileClash(files);
    }
    if (error.empty())
        return true;
    // Reached by a broken rule or a file clash alike, and it overwrites the status the parser had
    // given for a line it could read.
    exitStatus = cmdline::usageError(PROGRAM, error);
    return false;
}

}  // namespace sdlhost
