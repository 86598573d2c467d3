// The user's whole road, headless: see tests/app/wholeRoad.h.
#include "tests/app/wholeRoad.h"

#include <gtest/gtest.h>

TEST(wholeRoad, aNewCaseIsMeasuredSeparatedSetUpStagedDesignedSavedAndOpenedAgain)
{
    mainWindowHarness::options o;
    o.waitLimit = std::chrono::seconds(600);
    mainWindowHarness h(o);
    // Starts nonzero, so a walk that never sets it fails the check below.
    int status = -1;
    wholeRoad::walk(h, status);
    EXPECT_EQ(status, 0);
    // Checked apart from the status: a walk that ends with 0 still fails if this count is nonzero.
    EXPECT_EQ(h.user().unansweredQuestions(), 0);
}
