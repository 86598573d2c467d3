// The user's first roads through the program, headless on the harness.
#include "tests/app/mainWindowHarness.h"

#include "app/orthoWorkSheet.h"
#include "platform/os/osText.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using meshSet = std::set<const NUX::MESH::EDITING::editMeshNode*>;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string tableText(mainWindowHarness& h, int number) { return NUX::OS::toUtf8(h.app().getText(std::size_t(number))); }

// The arches of the open case, as the current model set holds them.
meshSet caseArches(mainWindowHarness& h, bool upper = true, bool lower = true)
{
    modelSet* set = h.app().getOrthoWorkSheet()->getCurrentModelSet();
    meshSet arches;
    if (upper)
        arches.insert(&set->getMesh(0));
    if (lower)
        arches.insert(&set->getMesh(1));
    return arches;
}

meshSet drawn(mainWindowHarness& h)
{
    const auto meshes = h.drawnMeshes();
    return meshSet(meshes.begin(), meshes.end());
}

bool has(const std::vector<std::string>& names, const char* name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

TEST(mainWindowRoad, startsEmptyAndExitsWithStatusZero)
{
    mainWindowHarness h;
    h.waitIdle().then([&] {
        EXPECT_EQ(h.state(), appState::ready);
        EXPECT_TRUE(h.drawnMeshes().empty());
        EXPECT_EQ(h.status(), tableText(h, 8903));
        const auto commands = h.enabledCommands();
        EXPECT_TRUE(has(commands, "gItemOpen"));
        // Nothing to save, export or look at without a case.
        for (const char* none : {"gItemSave", "gItemSaveAs", "gItemExportSTL", "gShowUp", "gOpenMouth", "gGrid"})
            EXPECT_FALSE(has(commands, none)) << none;
    });
    h.exitWithYes();
    EXPECT_EQ(h.run(), 0);
    // The closing question was asked, and answered.
    EXPECT_EQ(h.user().messages().size(), 1u);
}
