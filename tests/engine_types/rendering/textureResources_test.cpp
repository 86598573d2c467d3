/*
 * Loads textures into a context's texture storage from XML descriptors and single image entries,
 * held in zip archives or plain folders. Each test works in its own temporary folder, where the
 * setup writes a small PNG whose bytes are then packed into archives beside a descriptor. Good
 * input is checked by looking textures up by name, bad input by a false result and a storage that
 * stays empty.
 */
#include "engine_types/scene/recordingRenderer.h"
#include "engine_types/scene/renderingContext.h"
#include "engine_types/scene/resourceStorage.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using namespace NUX;
using namespace NUX::RENDERING;
namespace fs = std::filesystem;

namespace {

class textureResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name go into the folder name, so tests running side by
        // side do not touch each other's files.
        dir = fs::temp_directory_path() / ("nux_texres_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "images");
        TEXTURE::texture t;
        t.resize(2, 2, false);
        // One pixel gets a known colour, which a later test reads back to show that the image was
        // really decoded.
        t.setPixel(CORE::color(10, 20, 30, 255), 1, 1);
        ASSERT_TRUE(t.saveToFile((dir / "images" / "a.png").string()));
        // The encoded bytes are kept in memory so that archives can be filled with the same image
        // under other names.
        png = read(dir / "images" / "a.png");
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string read(const fs::path& p)
    {
        // Binary mode keeps the bytes as they are. A file that cannot be opened yields an empty
        // string, not an error.
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // A zip archive at `path` holding the given entries.
    static void writeZip(const fs::path& path, const std::map<std::string, std::string>& entries)
    {
        int error = 0;
        zip_t* z = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        for (const auto& [name, data] : entries) {
            // With a last argument of 0 libzip neither copies nor frees the buffer, so the entry
            // data must live until zip_close. Iterating by reference over the caller's map ensures
            // that; a copy made inside the loop would be gone too early.
            zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
            ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0);
        }
        // libzip writes the archive on close, so a failure to store the entries may first show
        // here.
        ASSERT_EQ(zip_close(z), 0);
    }
    static std::string descriptor(const std::string& body)
    {
        return "<?xml version=\"1.0\"?><TEXTURE_RESOURCES Version=\"1\">" + body + "</TEXTURE_RESOURCES>";
    }

    fs::path dir;
    std::string png;
    // The context is built from the renderer's address, so the renderer has to be declared before
    // it.
    recordingRenderer renderer;
    renderingContext context{&renderer};
};

} // namespace

TEST_F(textureResourcesTest, descriptorInAZipLoadsEveryTexture)
{
    const fs::path archive = dir / "gui.zip";
    // Both textures name the same image entry, so what differs between them comes from the
    // attributes: b sets Filter 0 and Priority 0.5, while a leaves both out.
    writeZip(archive, {{"gui.xml", descriptor("<TEXTURE Name=\"a\" File=\"img/a.png\"/>"
                                              "<TEXTURE Name=\"b\" File=\"img/a.png\" Filter=\"0\" Priority=\"0.5\"/>")},
                       {"img/a.png", png}});
    CORE::textureStorage& s = *context.pTextureStorage;
    ASSERT_TRUE(s.loadTextureResourceFromZipFile(archive.string(), "gui.xml", false));
    ASSERT_FALSE(s.findTexture(u"a").isNull());
    EXPECT_EQ(s.findTexture(u"a")->getPixel(1, 1), CORE::color(10, 20, 30, 255));
    EXPECT_EQ(s.findTexture(u"b")->getFilter(), TEXTURE::FILTER_NEAREST);
    EXPECT_EQ(s.findTexture(u"b")->getPriority(), 0.5f);

    // A single entry straight from the archive.
    ASSERT_TRUE(s.loadTextureFromZipFile(archive.string(), "img/a.png", "c", TEXTURE::FILTER(2), 1.0f,
                                         CORE::SRS_MEMORY_MANAGEMENT(0), false));
    // The name is given narrow as "c" and looked up wide. A width of 2 matches the image made in
    // the setup.
    EXPECT_EQ(s.findTexture(u"c")->getWidth(), 2);
    EXPECT_FALSE(s.loadTextureFromZipFile(archive.string(), "img/none.png", "d", TEXTURE::FILTER(2), 1.0f,
                                          CORE::SRS_MEMORY_MANAGEMENT(0), false));
}

TEST_F(textureResourcesTest, descriptorFileResolvesItsFolder)
{
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the file before it is loaded. The image path is relative to the descriptor's folder, where
    // the setup put images/a.png.
    std::ofstream(dir / "list.xml") << descriptor("<TEXTURE Name=\"a\" File=\"images/a.png\"/>");
    CORE::textureStorage& s = *context.pTextureStorage;
    ASSERT_TRUE(s.loadTextureResourceFromFile((dir / "list.xml").string(), true));
    // The true passed to the loader shows up as the cached flag on the texture.
    EXPECT_TRUE(s.findTexture(u"a")->isCached());
}

TEST_F(textureResourcesTest, aBadDescriptorLoadsNothing)
{
    // The first two cases begin with a texture that is valid by itself, so they show that an error
    // further on also discards what came before it. The others break one thing each: image data, a
    // required attribute, a number, the version, the root element or the XML syntax.
    const std::vector<std::string> bad = {
        descriptor("<TEXTURE Name=\"a\" File=\"img/a.png\"/><TEXTURE Name=\"b\" File=\"img/missing.png\"/>"),
        descriptor("<TEXTURE Name=\"a\" File=\"img/a.png\"/><TEXTURE Name=\"a\" File=\"img/a.png\"/>"),
        descriptor("<TEXTURE Name=\"a\" File=\"img/text.png\"/>"),
        descriptor("<TEXTURE File=\"img/a.png\"/>"),
        descriptor("<TEXTURE Name=\"a\" File=\"img/a.png\" Filter=\"x\"/>"),
        // No filter of the three: NaN passes every range test.
        descriptor("<TEXTURE Name=\"a\" File=\"img/a.png\" Filter=\"nan\"/>"),
        descriptor("<TEXTURE Name=\"a\" File=\"img/a.png\" Filter=\"1.5\"/>"),
        descriptor("<TEXTURE Name=\"a\" File=\"img/a.png\" Priority=\"inf\"/>"),
        "<TEXTURE_RESOURCES Version=\"2\"/>",
        "<OTHER Version=\"1\"/>",
        "<TEXTURE_RESOURCES Version=\"1\"><TEXTURE",
    };
    int i = 0;
    for (const std::string& xml : bad) {
        // The counter gives each case its own archive, so no case can read one left by another.
        const fs::path archive = dir / ("bad" + std::to_string(i++) + ".zip");
        writeZip(archive, {{"gui.xml", xml}, {"img/a.png", png}, {"img/text.png", "not an image"}});
        CORE::textureStorage& s = *context.pTextureStorage;
        EXPECT_FALSE(s.loadTextureResourceFromZipFile(archive.string(), "gui.xml", false)) << xml;
        // The storage belongs to the fixture and is shared by the whole loop, so a texture left
        // behind by one case would also fail the later ones.
        EXPECT_EQ(s.getEntryCount(), 0) << xml;
    }
    // The last two calls fail earlier, at the archive itself: one names a file that was never
    // written, the other a resource that does not exist.
    EXPECT_FALSE(context.pTextureStorage->loadTextureResourceFromZipFile((dir / "none.zip").string(), "gui.xml",
                                                                         false));
    EXPECT_FALSE(context.pTextureStorage->loadTextureResourceFromResourceFileZip("no such resource", "zip",
                                                                                 "gui.xml", false));
}
