// Where the runner reads its sprite files: the current folder when it holds any of them, else the
// data folder beside the program; when neither has them, the error says where it looked.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::runHeadless;

// A whole game: three answers, Enter at the title, Esc in frame 40, then (E)nough.
const std::string WHOLE_GAME = "line 2\nline 0\nline 0\nline\n@1 down E\n@40 down Esc\npress E\n";

struct TempFolder {
    fs::path path;
    TempFolder()
    {
        char dir[] = "/tmp/zephyra-data-XXXXXX";
        path = mkdtemp(dir);
    }
    ~TempFolder() { fs::remove_all(path); }
};

TEST(DataFolder, CurrentFolderFirstThenBesideTheProgram)
{
    const auto reference = testing_support::runTraced(WHOLE_GAME);
    ASSERT_EQ(reference.run.status, 0) << reference.run.err;

    // A folder without sprite files: the built ones beside the program, and the trace written
    // where the command was typed.
    const TempFolder empty;
    const auto besides = runHeadless(WHOLE_GAME, {"--trace", "here.json"}, empty.path.string());
    EXPECT_EQ(besides.status, 0) << besides.err;
    std::ifstream written(empty.path / "here.json");
    std::vector<std::string> frames;
    for (std::string line; std::getline(written, line);)
        frames.push_back(line);
    EXPECT_TRUE(frames == reference.frames) << "not the game the data folder plays";

    // A folder with some of them is the one read: the missing one is an error, not taken from elsewhere.
    const TempFolder partial;
    for (char c = 'b'; c <= 't'; ++c)
        fs::create_symlink(fs::path(ZEPHYRA_DATA_DIR) / std::string(1, c), partial.path / std::string(1, c));
    const auto missing = runHeadless(WHOLE_GAME, {}, partial.path.string());
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("Runtime error 002 at sprite file \"a\"."), std::string::npos) << missing.err;
    EXPECT_EQ(missing.err.find("none of these folders"), std::string::npos) << missing.err;
}

TEST(DataFolder, NoneFoundNamesTheFoldersLookedIn)
{
    // The runner copied alone into a folder with no data beside it, run from another empty one.
    const TempFolder lone, elsewhere;
    fs::copy_file(ZEPHYRA_HEADLESS_PATH, lone.path / "zephyra-headless");
    testing_support::Command command;
    command.arguments = {(lone.path / "zephyra-headless").string(), "--tape", "-"};
    command.input = WHOLE_GAME;
    command.directory = elsewhere.path.string();
    const auto run = testing_support::runCommand(command);
    EXPECT_EQ(run.status, 2);
    const std::string says = "Runtime error 002 at sprite file \"a\".\nzephyra-headless: the sprite files are in "
                             "none of these folders: " + fs::canonical(elsewhere.path).string() + ", " +
                             fs::canonical(lone.path).string() + "/data, ";
    EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
}

}  // namespace
