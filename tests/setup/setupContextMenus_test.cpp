// The neighbour search of the tooth menu over a separated lower jaw with one
// setup layer: the first tooth has no previous neighbour and the last no
// next one, a tooth extracted in the layer or without a mesh is passed over,
// and the base layer knows no extraction.
#include "setup/setupContextMenus.h"

#include "setup/setupDescriptor.h"
#include "setup/virtualSetupDescriptor.h"
#include "setup/vsLayerDescriptor.h"
#include "tests/setup/gingivaJawFixture.h"

#include <gtest/gtest.h>

TEST(toothMenuNeighbours, extractedAndEmptyTeethArePassedOverAndTheEndsHaveNone)
{
    setupDescriptor setup;
    gingivaJawFixture::fillSetup(gingivaJawFixture::lowerArch(8000), setup);
    for (int i = 1; i < 15; ++i)
        ASSERT_GT(setup.segmentation.teeth[i].fn(), 0u) << i;
    setup.segmentation.teeth[10].clear();
    virtualSetupDescriptor working;
    working.layers.emplace_back();
    working.rebuildLayer(1, setup.segmentation, 1);
    working.layers.back().toothExtracted[4] = true;

    struct row {
        std::uint32_t position;
        std::uint64_t layer;
        bool next;
        bool found;
        std::uint32_t neighbour;
    } rows[] = {
        {0, 1, false, false, 0},  // nothing before the first position
        {15, 1, true, false, 15}, // nothing after the last
        {5, 1, false, true, 3},   // 4 is extracted in the layer
        {3, 1, true, true, 5},
        {5, 0, false, true, 4},   // the base layer extracts nothing
        {9, 1, true, true, 11},   // 10 has no mesh
        {11, 0, false, true, 9},
        {1, 1, false, setup.segmentation.teeth[0].fn() > 0, setup.segmentation.teeth[0].fn() > 0 ? 0u : 1u},
    };
    for (const row& r : rows) {
        std::uint32_t out = 99;
        const bool found = r.next ? findNextNeighbour(r.position, r.layer, setup, working, out)
                                  : findPrevNeighbour(r.position, r.layer, setup, working, out);
        EXPECT_EQ(found, r.found) << r.position << (r.next ? " next" : " previous") << " in layer " << r.layer;
        EXPECT_EQ(out, r.neighbour) << r.position << (r.next ? " next" : " previous") << " in layer " << r.layer;
    }
}
