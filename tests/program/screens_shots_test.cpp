// Screenshots of the title and of a scripted game, taken by the headless runner and compared with
// the reference pictures kept beside this file, pixel index by pixel index and palette entry by
// palette entry. After a deliberate change to the pictures, rerun with ZEPHYRA_UPDATE_REFERENCE=1
// to rewrite the references, look at them, and refresh the README's copies with
//   convert tests/program/reference/NAME.png -filter point -resize 300% docs/screenshots/NAME.png
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/picture.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;

using testing_support::Picture;
using testing_support::readIndexedPng;

const std::string REFERENCE_DIR = std::string(ZEPHYRA_TEST_SOURCE_DIR) + "/program/reference/";

// Compares a shot with its reference: size, every pixel's index, every palette entry.
void expectMatchesReference(const std::string& shotPath, const std::string& name)
{
    const std::string referencePath = REFERENCE_DIR + name;
    if (std::getenv("ZEPHYRA_UPDATE_REFERENCE")) {
        fs::copy_file(shotPath, referencePath, fs::copy_options::overwrite_existing);
        return;
    }
    const Picture shot = readIndexedPng(shotPath), reference = readIndexedPng(referencePath);
    ASSERT_TRUE(shot.read) << shotPath << " is no 8-bit indexed PNG";
    ASSERT_TRUE(reference.read) << referencePath;
    ASSERT_EQ(shot.width, reference.width) << name;
    ASSERT_EQ(shot.height, reference.height) << name;
    int differing = 0, first = -1;
    for (size_t k = 0; k < shot.indices.size(); ++k)
        if (shot.indices[k] != reference.indices[k]) {
            if (first < 0) first = static_cast<int>(k);
            ++differing;
        }
    EXPECT_EQ(differing, 0) << name << ": first difference at column " << first % static_cast<int>(shot.width)
                            << ", row " << first / static_cast<int>(shot.width);
    ASSERT_EQ(shot.palette.size(), reference.palette.size()) << name;
    for (size_t k = 0; k < shot.palette.size(); ++k)
        EXPECT_EQ(shot.palette[k], reference.palette[k]) << name << ": palette entry " << k;
}

std::string temporaryPath(const std::string& name)
{
    return (fs::temp_directory_path() / ("zephyra-" + std::to_string(::getpid()) + "-" + name)).string();
}

// Five pilots (no ramming from five on), three clouds, no delay. They start their engines together
// and take off one after another; then they turn to their own headings (player 1 on round to fly
// level to the right), two of them fire, and a shot finds player 4, who is exploding when the
// picture is taken. Turn keys go down in one frame
// and up in the next, so that the bindings see them.
std::string scriptedGame()
{
    const char* keys[][3] = {
        // frame, key, down or up
        {"1", "E", "down"},        {"1", "Enter", "down"}, {"1", "U", "down"},
        {"1", "RBracket", "down"}, {"1", "KPMinus", "down"},
        {"34", "W", "turn"},       {"38", "LBracket", "turn"}, {"42", "KPPeriod", "turn"},
        {"46", "Y", "turn"},       {"50", "KP9", "turn"},      {"56", "W", "turn"},
        {"62", "Y", "turn"},       {"64", "KPPeriod", "turn"}, {"66", "W", "turn"},
        {"70", "Y", "turn"},       {"74", "W", "turn"},        {"76", "E", "up"},
        {"78", "Y", "turn"},       {"80", "E", "down"},        {"82", "W", "turn"},        {"83", "RBracket", "up"},
        {"84", "RBracket", "down"}, {"85", "W", "turn"},       {"86", "KPMinus", "up"},
        {"87", "KPMinus", "down"},
        {"90", "Esc", "down"},
    };
    std::string tape = "line 5\nline 3\nline 0\nline\n";
    for (const auto& k : keys) {
        const std::string frame = k[0], key = k[1], what = k[2];
        if (what == "turn")
            tape += "@" + frame + " down " + key + "\n@" + std::to_string(std::stoi(frame) + 1) + " up " + key + "\n";
        else
            tape += "@" + frame + " " + what + " " + key + "\n";
    }
    return tape + "press E\n";  // enough after the results
}

TEST(ScreenShots, TitleAndAScriptedGameLookAsTheReferencesShowThem)
{
    struct Case {
        const char* what;
        std::string tape;
        std::string option, when;  // the runner option that takes the picture, and what precedes its path
        std::string reference;
        int status;
    };
    const Case cases[] = {
        // The tape ends at the title, so the run stops there (status 90) and the final shot is the title.
        {"the title screen", "line 2\nline 0\nline 0\n", "--final-shot", "", "title.png", 90},
        {"a game in play", scriptedGame(), "--shot", "1:88:", "play.png", 0},
    };
    for (const Case& c : cases) {
        const std::string shot = temporaryPath(c.reference);
        const auto run = testing_support::runHeadless(c.tape, {c.option, c.when + shot});
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
        expectMatchesReference(shot, c.reference);
        fs::remove(shot);
    }
}

}  // namespace
