// The snapshot of the game state: every part saved, restored and named when it differs, and no
// variable of the game left out of the list unless it is named here as state no frame changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "flow/snapshot.h"
#include "support/support.h"
#include "world/world.h"

namespace {

class Snapshot : public ::testing::Test {
protected:
    void SetUp() override { testing_support::resetAll(); }
    void TearDown() override { testing_support::resetAll(); }
};

uint8_t* bytesOf(const flow::StatePart& p)
{
    return static_cast<uint8_t*>(p.live);
}

TEST_F(Snapshot, EveryPartComesBackAndIsNamedWhenItDiffers)
{
    const auto parts = flow::stateParts();
    for (const flow::StatePart& p : parts)  // the function pointers are never called here
        for (std::size_t i = 0; i < p.size; ++i)
            bytesOf(p)[i] = static_cast<uint8_t>(i * 7 + p.size);
    flow::Snapshot s;
    flow::saveSnapshot(s);
    ASSERT_EQ(s.bytes.size(), flow::snapshotBytes());
    EXPECT_EQ(flow::snapshotDifference(s), nullptr);

    for (const flow::StatePart& p : parts) {
        SCOPED_TRACE(p.name);
        // the first byte and the last (of the planes, the last kills: the record ends in padding)
        const std::size_t last = p.live == &world::planes ? offsetof(world::Plane, kills) + 8 * sizeof(world::Plane)
                                                          : p.size - 1;
        for (std::size_t at : {std::size_t{0}, last}) {
            const uint8_t was = bytesOf(p)[at];
            bytesOf(p)[at] = static_cast<uint8_t>(was ^ 0x5A);
            const char* differs = flow::snapshotDifference(s);
            EXPECT_STREQ(differs ? differs : "nothing", p.name);
            flow::loadSnapshot(s);
            EXPECT_EQ(bytesOf(p)[at], was);
            EXPECT_EQ(flow::snapshotDifference(s), nullptr);
        }
    }
}

TEST_F(Snapshot, PartsAreDistinctAndThePlanesPaddingIsNoState)
{
    auto parts = flow::stateParts();
    std::set<std::string> names;
    for (const flow::StatePart& p : parts) {
        EXPECT_TRUE(names.insert(p.name).second) << p.name << " is listed twice";
        EXPECT_NE(p.live, nullptr) << p.name;
        EXPECT_GT(p.size, 0u) << p.name;
    }
    std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return bytesOf(a) < bytesOf(b); });
    for (std::size_t i = 1; i < parts.size(); ++i)
        EXPECT_LE(bytesOf(parts[i - 1]) + parts[i - 1].size, bytesOf(parts[i]))
            << parts[i - 1].name << " overlaps " << parts[i].name;

    flow::Snapshot s;
    flow::saveSnapshot(s);
    static_assert(offsetof(world::Plane, eliminated) + 1 < offsetof(world::Plane, speed), "padding after the flags");
    reinterpret_cast<uint8_t*>(&world::planes[3])[offsetof(world::Plane, eliminated) + 1] ^= 0xFF;
    EXPECT_EQ(flow::snapshotDifference(s), nullptr);
    world::planes[3].speed = 0.5;
    EXPECT_STREQ(flow::snapshotDifference(s), "planes");
}

// The game library's own variables, read from its symbol table: each one is a part of the
// snapshot or one of the few that no frame changes. A new variable of the game fails here until
// it is added to flow::stateParts (or, if no frame can change it, to the list below).
TEST_F(Snapshot, TheListHoldsEveryVariableOfTheGame)
{
    const std::set<std::string> leftOut = {
        "delayAnswer",                    // the delay answer's text, for the hosts
        "backBuffer", "screen",           // where the surfaces are; their bytes are parts
        "openFiles", "openAccess",        // no file is open in a frame
        "closedAtStart", "failure",       // the console transcript's output, the host's
        "chosen", "hint",                 // the sprite files' folder, chosen at start-up
        "colourText", "CREDIT_LINE", "TITLE_LINES", "KEYS", "TYPED",  // constants
    };
    std::set<std::string> listed;
    for (const flow::StatePart& p : flow::stateParts())
        listed.insert(p.name);

    const std::string command = "nm -C --defined-only '" ZEPHYRA_GAME_LIBRARY "' 2>/dev/null";
    std::FILE* nm = popen(command.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::vector<std::string> missing;
    int variables = 0;
    char line[1024];
    while (std::fgets(line, sizeof line, nm)) {
        char type = 0;
        char name[900];
        if (std::sscanf(line, "%*s %c %899[^\n]", &type, name) != 2 || std::strchr("bBdD", type) == nullptr)
            continue;
        std::string n = name;
        const bool ours = n.rfind("flow::", 0) == 0 || n.rfind("world::", 0) == 0 || n.rfind("input::", 0) == 0 ||
                          n.rfind("sim::", 0) == 0 || n.rfind("gfx::", 0) == 0 || n.rfind("platform::", 0) == 0;
        if (!ours)
            continue;
        n = n.substr(0, n.find('['));  // [abi:cxx11]
        n = n.substr(n.rfind("::") + 2);
        ++variables;
        if (!listed.count(n) && !leftOut.count(n))
            missing.push_back(name);
    }
    pclose(nm);
    ASSERT_GT(variables, 30) << "the symbol table was not read";
    EXPECT_TRUE(missing.empty()) << "not in the snapshot: " << ::testing::PrintToString(missing);
}

}  // namespace
