#include "tests/restoration/dentalengine/bridgeFixture.h"

#include <gtest/gtest.h>

using namespace bridgeFixtures;

TEST(connectorStitchingSlow, everyBridgeOfTwoToFourNeighboursIsOneSoundMesh)
{
    // Crowns nearly touching, and as far apart as the library crowns of the
    // other tests.
    for (const float gap : {0.5f, 1.5f})
        for (const auto* arch : {&upperArch, &lowerArch})
            for (std::size_t units = 2; units <= 4; ++units)
                for (std::size_t first = 0; first + units <= arch->size(); ++first)
                    expectSoundBridge(std::vector<int>(arch->begin() + first, arch->begin() + first + units), gap);
}
