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

TEST(connectorStitchingSlow, everyBridgeOfTwoToFourNeighboursOnTheArchIsOneSoundMesh)
{
    // The crowns where the arch puts them, turned along its curve: nearly
    // touching and a little apart. The synthetic arch has no third molars.
    const std::vector<int> upper(upperArch.begin() + 1, upperArch.end() - 1);
    const std::vector<int> lower(lowerArch.begin() + 1, lowerArch.end() - 1);
    for (const double gap : {0.3, 1.0})
        for (const auto* arch : {&upper, &lower})
            for (std::size_t units = 2; units <= 4; ++units)
                for (std::size_t first = 0; first + units <= arch->size(); ++first)
                    expectSoundBridgeOnArch(std::vector<int>(arch->begin() + first, arch->begin() + first + units), gap);
}
