// Helpers shared by the tests.
#include "support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "flow/program.h"
#include "gfx/blit.h"
#include "gfx/display.h"
#include "gfx/sprites.h"
#include "gfx/text.h"
#include "input/keyboard.h"
#include "platform/dos.h"
#include "platform/services.h"
#include "world/world.h"

extern char** environ;

namespace testing_support {

void resetAll()
{
    platform::resetMachine();
    world::resetWorld();
    input::resetKeyboard();
    flow::resetFlow();
    gfx::resetDisplay();
    gfx::resetSprites();
    gfx::resetPatches();
    gfx::resetText();
}

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

RunResult runHeadless(const std::string& tape, const std::vector<std::string>& arguments,
                      const std::string& directory)
{
    char dir[] = "/tmp/zephyra-run-XXXXXX";
    if (!mkdtemp(dir))
        throw std::runtime_error("mkdtemp failed");
    const std::string base = dir;
    const std::string tapePath = base + "/tape", outPath = base + "/out", errPath = base + "/err";
    {
        std::ofstream t(tapePath, std::ios::binary);
        t << tape;
    }

    std::vector<std::string> args = {ZEPHYRA_HEADLESS_PATH, "--tape", tapePath};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string cwd = directory.empty() ? std::string(ZEPHYRA_DATA_DIR) : directory;
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);

    RunResult result;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    std::remove(tapePath.c_str());
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    rmdir(dir);
    return result;
}

}  // namespace testing_support
