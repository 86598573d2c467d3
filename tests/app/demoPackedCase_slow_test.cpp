/*
 * Writes a demo case to a packed archive in a scratch folder, opens it through the work sheet and
 * checks the meshes, identity and messages that result.
 */
#include "app/orthoWorkSheet.h"

#include "testing/packedCaseFiles.h"
#include "tests/app/caseFileSupport.h"

#include <gtest/gtest.h>

using namespace caseFiles;

using demoPackedCase = caseFixture;

TEST_F(demoPackedCase, theDemoPatientWrittenAsAPackedCaseOpens)
{
    const fs::path archive = folder.path / "demo.ortho";
    std::string error;
    ASSERT_TRUE(NUX::fixtures::writeDemoPackedCase(archive, &error)) << error;
    ASSERT_TRUE(sheet().openPackedCase(wide(archive)));
    const modelSet* set = sheet().getOriginalModelSet();
    EXPECT_GT(set->getMesh(0).fn(), 10000u);
    EXPECT_GT(set->getMesh(1).fn(), 10000u);
    EXPECT_EQ(sheet().caseId, 1);
    EXPECT_EQ(sheet().patientName, u"Demo patient");
    EXPECT_EQ(sheet().getCID(), u"CASE000001");
    // Opening must clear its own temporary files, and "opened" must be the sole message.
    EXPECT_TRUE(temporaryLeftovers().empty());
    EXPECT_EQ(messages(), std::vector<std::string>{"opened"});
}
