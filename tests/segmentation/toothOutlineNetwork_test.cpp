#include "segmentation/toothOutlineNetwork.h"

#include <gtest/gtest.h>

#include <limits>

// The accept page's slider (0..1, 0.5 at the start) gives the gum band the
// merge leaves between touching teeth: the start keeps one ring, the upper
// quarter two, and no value (nor a broken one) parts teeth by less than one.
TEST(toothOutlineNetwork, mergeBandRingsFromTheSlider)
{
    struct row {
        float slider;
        std::uint32_t rings;
    };
    for (const row r : {row{0.0f, 1u}, row{0.5f, 1u}, row{0.74f, 1u}, row{0.75f, 2u}, row{1.0f, 2u},
                        row{7.0f, 2u}, row{-1.0f, 1u}, row{std::numeric_limits<float>::quiet_NaN(), 1u}})
        EXPECT_EQ(mergeBandRings(r.slider), r.rings) << r.slider;
}
