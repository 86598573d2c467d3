// The preview page and the image container, headless: models loaded from
// meshes and files with their common size in millimetres, refused files
// leaving the models as they were; images added to the tree (through the
// scripted open dialog too), grouped, shown in the picture boxes and deleted.
#include "framework_types/pages/gwPreview.h"
#include "framework_types/pages/treeImg.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/mesh/meshFiles.h"
#include "tests/framework_types/pages/pagesFixture.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <filesystem>
#include <fstream>

using namespace NUX;
using NUX::MESH::EDITING::editMeshNode;

namespace {
class previewPage : public framePages::fixture {};
class imagePage : public framePages::fixture {};

// Creates the shared temporary folder on each call but not the file itself, so a path nothing has
// written to, such as missing.stl below, stands for a file that does not exist. Files stay there
// between runs and are simply written over.
std::filesystem::path scratch(const std::string& name)
{
    const auto dir = std::filesystem::temp_directory_path() / "framePagesTest";
    std::filesystem::create_directories(dir);
    return dir / name;
}

// Writes an RGB image whose red channel counts up from 0 to 254 and starts again, with green and
// blue left at 0. The rows are packed without padding, hence the stride of w * 3 bytes. The
// write's result is not checked here: a failure would show later, when the page refuses the image.
std::filesystem::path writePng(const std::string& name, int w, int h)
{
    std::vector<unsigned char> pixels(std::size_t(w * h * 3), 0);
    for (int i = 0; i < w * h; ++i)
        pixels[std::size_t(3 * i)] = static_cast<unsigned char>(i % 255);
    const auto path = scratch(name);
    stbi_write_png(path.string().c_str(), w, h, 3, pixels.data(), w * 3);
    return path;
}
} // namespace

TEST_F(previewPage, modelsAndTheirSize)
{
    gwPreview page(&main, "preview", true, true, nullptr, true);
    ASSERT_TRUE(page.attachTo(nullptr));
    ASSERT_TRUE(page.init());
    EXPECT_TRUE(page.getMissingWidgets().empty());
    EXPECT_EQ(gui().getLabel("preview_gInfo")->getCaption(), u"No model to preview.");
    EXPECT_EQ(page.getModel(0), nullptr);

    editMeshNode lower = framePages::archNode(fixtures::jaw::lower, 3000);
    ASSERT_TRUE(page.loadEditMeshNodeModel(&lower));
    ASSERT_TRUE(page.makeCylinder());
    EXPECT_EQ(page.getModelsCount(), 2u);
    // Two models are held at indices 0 and 1, so 2 is the first index past the end and gives null
    // instead of failing.
    EXPECT_EQ(page.getModel(2), nullptr);
    ASSERT_NE(page.getModel(1), nullptr);
    const auto box = page.getBoundingBox();
    const auto arch = lower.getEditMesh()->computeBoundingBox();
    // The box spans all models together: its right edge is the arch's or the cylinder's, expected
    // at x = 5, whichever lies further out.
    EXPECT_FLOAT_EQ(box.pMax.x, std::max(arch.max.x, 5.0f));
    EXPECT_NE(gui().getLabel("preview_gInfo")->getCaption().find(u"Models: 2\nSize: "), std::u16string::npos);

    // Files: an STL written here loads; a missing file is refused and changes nothing.
    const auto stl = scratch("arch.stl");
    ASSERT_TRUE(MESH::FILES::writeStl(*lower.getEditMesh(), stl, true));
    ASSERT_TRUE(page.addStlModel(GUI::widen(stl.string()), 0));
    EXPECT_EQ(page.getModelsCount(), 3u);
    // The name is kept without its folder, and it comes first although two models that came from
    // no file were loaded earlier.
    EXPECT_EQ(page.names.front(), u"arch.stl");
    // The readable file comes first on purpose: the count staying at 3 shows that one bad entry
    // refuses the whole list and that the good file before it is not kept.
    std::vector<wstring> files{GUI::widen(stl.string()), GUI::widen(scratch("missing.stl").string())};
    EXPECT_FALSE(page.loadStlModel(&files));
    EXPECT_EQ(page.getModelsCount(), 3u);
    { std::ofstream(scratch("broken.ply")) << "ply\nformat nonsense\n"; }
    EXPECT_FALSE(page.addPlyModel(GUI::widen(scratch("broken.ply").string()), 0));
    EXPECT_EQ(page.getModelsCount(), 3u);
    // An index that names a model removes that one, 3 to 2; an index past the end, like 99 below,
    // removes them all.
    page.clear(0);
    EXPECT_EQ(page.getModelsCount(), 2u);
    page.clear(99);
    EXPECT_EQ(page.getModelsCount(), 0u);
}

TEST_F(imagePage, imagesAreAddedGroupedShownAndDeleted)
{
    auto container = makeContainer<gwWizardContainerImg>(1741, "img", nullptr);
    EXPECT_TRUE(container->getMissingWidgets().empty());
    ASSERT_EQ(container->getPictures().size(), 4u);
    EXPECT_NE(container->getTreeImg().getDelete(), nullptr);
    EXPECT_NE(container->getTreeImg().getGroup(), nullptr);
    // The two widths differ, 32 and 20, so the checks below can tell which image each picture box
    // shows.
    const auto front = writePng("front.png", 32, 24), side = writePng("side.png", 20, 20);

    ASSERT_TRUE(gui().click("imgImg_gGroup"));
    EXPECT_EQ(container->getTreeImg().groupCount.cV(), 1);
    ASSERT_TRUE(container->addImage(GUI::widen(front.string())));
    // The answer has to be queued before the click, because the open dialog is asked for its file
    // while the click is being handled.
    dialogs.answerFile(GUI::widen(side.string()));
    ASSERT_TRUE(gui().click("imgImg_gAdd"));
    EXPECT_EQ(container->getTreeImg().imageCount.cV(), 2);
    const auto* box = container->getPictures()[0].getBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getImageWidth(), 32);
    EXPECT_EQ(container->getPictures()[1].getBox()->getImageWidth(), 20);
    // Boxes beyond the number of images are hidden: with two images the third box, index 2, is the
    // first unused one.
    EXPECT_FALSE(container->getPictures()[2].getBox()->isVisible());
    EXPECT_EQ(gui().getLabel("imgImg_gInfo")->getCaption(), u"Images: 2");

    // Not an image: refused, the page says why.
    { std::ofstream(scratch("notes.png")) << "not a picture"; }
    EXPECT_FALSE(container->addImage(GUI::widen(scratch("notes.png").string())));
    EXPECT_EQ(gui().getLabel("imgImg_gInfo")->getCaption(), u"The file is not an image that can be read.");

    // The last image added is selected: Delete removes it.
    ASSERT_TRUE(gui().click("imgImg_gDelete"));
    // Going from 2 to 1 also confirms that the refused notes.png never entered the count.
    EXPECT_EQ(container->getTreeImg().imageCount.cV(), 1);
    EXPECT_FALSE(container->getPictures()[1].getBox()->isVisible());
    container->onNew();
    EXPECT_EQ(container->getTreeImg().imageCount.cV(), 0);
}
