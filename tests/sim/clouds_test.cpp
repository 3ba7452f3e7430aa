// Clouds: the first layouts of a run from the generator, the draws carried across games, drift.
#include <gtest/gtest.h>

#include "platform/services.h"
#include "sim/sim.h"
#include "support/support.h"
#include "world/world.h"

namespace {

using world::clouds;

class Clouds : public ::testing::Test {
protected:
    void SetUp() override { testing_support::resetAll(); }
};

TEST_F(Clouds, FirstLayoutsOfARunAndTheNextGame)
{
    struct Layout { uint16_t x, y; };
    // The generator runs on across games; the first game draws 3 + 2 + 7 rejected-or-kept y values.
    const Layout games[2][3] = {{{202, 86}, {318, 67}, {59, 84}}, {{367, 91}, {327, 77}, {844, 69}}};
    world::numClouds = 3;
    for (int g = 0; g < 2; ++g) {
        sim::placeClouds();
        for (int c = 1; c <= 3; ++c) {
            EXPECT_EQ(clouds[c].x, games[g][c - 1].x) << "game " << g + 1 << " cloud " << c;
            EXPECT_EQ(clouds[c].y, games[g][c - 1].y) << "game " << g + 1 << " cloud " << c;
        }
    }
}

TEST_F(Clouds, NoCloudsDrawNothing)
{
    world::numClouds = 0;
    clouds[1] = world::Cloud{5, 60, 0, 0};
    sim::placeClouds();
    sim::driftClouds();
    EXPECT_EQ(platform::randSeed, 0u);
    EXPECT_EQ(clouds[1].x, 5);
}

TEST_F(Clouds, DriftWrapsAt320)
{
    struct Row { uint16_t x, want; };
    world::numClouds = 1;
    for (const Row r : {Row{0, 3}, Row{316, 319}, Row{317, 0}, Row{318, 1}, Row{319, 2}, Row{999, 42}}) {
        clouds[1] = world::Cloud{r.x, 70, 0, 0};
        sim::driftClouds();
        EXPECT_EQ(clouds[1].x, r.want) << r.x;
        EXPECT_EQ(clouds[1].y, 70);
    }
}

}  // namespace
