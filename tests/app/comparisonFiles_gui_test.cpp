// The 3D comparison's model files, from the work page's command on the demo
// case: the test page opens a file by its extension, compared upper-cased
// and whole (STL and PLY in any case, binary or text; a name that merely
// begins with STL, or another kind, shows nothing); a file that shows
// nothing leaves the page empty, so Next says so and stays on the load step;
// a readable file goes through the three-point alignment to the comparison.
#include "tests/app/mainWindowHarness.h"

#include "app/gw3DComparisonLoad.h"
#include "testing/archGenerator.h"
#include "testing/meshFiles.h"

#include "framework_types/pages/gw123Align.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

TEST(comparisonFiles, theTestPageOpensAFileByItsWholeExtension)
{
    mainWindowHarness h;
    const std::string demo = h.writeDemoCase();
    NUX::fixtures::archParams params;
    params.targetTriangles = 2000;
    const auto arches = NUX::fixtures::generateArches(params);
    const auto& mesh = arches.lower.mesh;
    struct row {
        std::string name;
        bool shows;
    };
    const std::vector<row> rows = {
        {"binary.STL", true}, {"text.stl", true},    {"mixed.sTl", true},  {"binary.PLY", true},
        {"text.Ply", true},   {"longer.stlx", false}, {"other.obj", false}, {"noExtension", false},
    };
    for (const row& r : rows) {
        const std::string path = h.file(r.name);
        const bool binary = r.name.rfind("text", 0) != 0;
        const std::string upper = [&] {
            std::string e = std::filesystem::path(r.name).extension().string();
            for (char& c : e)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            return e;
        }();
        // The unreadable kinds hold an STL body: only the name decides.
        const bool written = upper == ".PLY" ? NUX::fixtures::writePly(path, mesh, binary)
                                             : NUX::fixtures::writeStl(path, mesh, binary);
        ASSERT_TRUE(written) << r.name;
    }
    const std::string reference = "gwWizardContainer3DComparisonLoad__Gw3DComparisonLoad[0]";
    const std::string test = "gwWizardContainer3DComparisonLoad__Gw3DComparisonLoad[1]";
    const std::string next = "gwWizardContainer3DComparisonLoad_gNext";
    gwWizardContainer3DComparisonLoad* load = nullptr;

    h.openCase(demo);
    h.command("gItem3DComparison").then([&] {
        ASSERT_EQ(h.state(), appState::comparisonLoad);
        load = h.window().getComparisonLoad();
        ASSERT_NE(load, nullptr);
        // The reference page: the case's upper arch.
        EXPECT_TRUE(h.gui().selectItem(reference + "_gArch", 0));
        EXPECT_TRUE(h.gui().selectItem(reference + "_gStage", 0));
    });
    for (const row& r : rows) {
        h.then([&h, &r, test] {
            h.user().chooseFile(h.file(r.name));
            EXPECT_TRUE(h.click(test + "_gOpen")) << r.name;
        });
        h.waitIdle().then([&h, &r, &load, &mesh] {
            gw3DComparisonLoad* page = load->getTestPage();
            EXPECT_TRUE(page->fileModel) << r.name;
            const auto meshes = page->shownMeshes();
            ASSERT_EQ(meshes.size(), r.shows ? 1u : 0u) << r.name;
            if (r.shows) {
                EXPECT_EQ(meshes[0]->getEditMesh()->fn(), mesh.faces.size()) << r.name;
            }
        });
        if (!r.shows) {
            // Empty at Next: said, and the step stays.
            h.command(next).then([&h, &r] {
                EXPECT_EQ(h.state(), appState::comparisonLoad) << r.name;
                EXPECT_EQ(h.lastMessage().rfind("A page shows no model", 0), 0u) << r.name << ": " << h.lastMessage();
            });
        }
    }
    // The last readable file: through the alignment to the comparison.
    h.then([&h, test] {
        h.user().chooseFile(h.file("binary.PLY"));
        EXPECT_TRUE(h.click(test + "_gOpen"));
    });
    h.waitIdle();
    h.command(next).then([&] {
        ASSERT_EQ(h.state(), appState::alignment);
        EXPECT_EQ(h.window().getAlignment()->getMov()->fn(), mesh.faces.size());
    });
    h.command(NUX::OS::toUtf8(h.window().getAlignment()->getNext()->getName())).then([&] {
        EXPECT_EQ(h.state(), appState::comparison);
        EXPECT_EQ(load->testMesh.getEditMesh()->fn(), mesh.faces.size());
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
}
