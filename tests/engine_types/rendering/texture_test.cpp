/*
 * Tests loading and saving of images, the texture and render target storages, shared ownership of
 * texture resources, and font loading and rasterising, all against a recordingRenderer. The
 * texture tests share a fixture that gives each of them its own temporary directory and rendering
 * context. Images are written there from pixels set in code, then read back through ioTexture or
 * the context's texture storage and compared with those same pixels. The font tests use no fixture
 * and build a context of their own.
 */
#include "engine_types/scene/font.h"
#include "engine_types/scene/ioTexture.h"
#include "engine_types/scene/recordingRenderer.h"
#include "engine_types/scene/renderTarget.h"
#include "engine_types/scene/renderingContext.h"
#include "engine_types/scene/resourceInstance.h"
#include "engine_types/scene/resourceStorage.h"
#include "engine_types/rendering/sgController.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <utility>

using namespace NUX;
using namespace NUX::RENDERING;
namespace fs = std::filesystem;

namespace {

// The test framework builds a new fixture object for each test, so nothing stored in one test's
// context is seen by another. The renderer must stay declared above the context: members are built
// in declaration order and destroyed in reverse, so the context never outlives the renderer it
// points to.
class texturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep tests that run side by side from sharing or
        // deleting each other's files. A current test exists only while one is running, which
        // holds here but would not in a static initialiser.
        dir = fs::temp_directory_path() / ("nux_textures_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    // Runs after a failed ASSERT too, since that merely returns from the test body.
    void TearDown() override { fs::remove_all(dir); }

    // A 4x3 image with a distinct colour per pixel, written as `name`.
    std::string writeFixture(const std::string& name)
    {
        TEXTURE::texture t;
        t.resize(4, 3, false);
        // Red follows the column and green the row, so swapped or shifted axes show up in a pixel
        // check. The largest values are 3 * 60 = 180 and 2 * 100 = 200, which fit a byte; a larger
        // image would wrap. Other tests depend on this formula.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                t.setPixel(CORE::color(std::uint8_t(x * 60), std::uint8_t(y * 100), 7, 255), x, y);
        const std::string path = (dir / name).string();
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. A failed save is
        // recorded and the path is returned all the same.
        EXPECT_TRUE(t.saveToFile(path));
        return path;
    }
    std::vector<char> bytes(const std::string& path)
    {
        // Binary mode keeps the bytes untranslated, which the comparisons and the in-memory loads
        // need. A file that cannot be opened gives an empty vector.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir;
    recordingRenderer renderer;
    renderingContext context{&renderer};
};

} // namespace

TEST_F(texturesTest, pngLoadedIntoTheStorageIsFoundByName)
{
    const std::string png = writeFixture("fixture.png");
    CORE::textureStorage& storage = *context.pTextureStorage;
    // With true as the last argument the texture is expected to be cached at once: the checks
    // below find it cached, with one GL id, though nothing was rendered in between.
    ASSERT_TRUE(storage.loadTextureFromFile(png, "logo", TEXTURE::FILTER(2), 1.0f, CORE::SRS_MEMORY_MANAGEMENT(0),
                                            true));
    // Stored under a narrow name and looked up with a UTF-16 one, so both spellings must lead to
    // the same entry.
    auto entry = storage.getEntry(u"logo");
    ASSERT_FALSE(entry.isNull());
    CORE::textureResource t = entry->getSharedResource();
    ASSERT_FALSE(t.isNull());
    EXPECT_EQ(t->getWidth(), 4);
    EXPECT_EQ(t->getHeight(), 3);
    // The last column and row of the fixture: red 3 * 60 = 180, green 2 * 100 = 200.
    EXPECT_EQ(t->getPixel(3, 2), CORE::color(180, 200, 7, 255));
    EXPECT_EQ(t->getFilter(), TEXTURE::FILTER_MIPMAP);
    EXPECT_TRUE(t->isCached());
    EXPECT_EQ(t->glTextureIdCount(), 1u);
    EXPECT_TRUE(storage.isCached("logo"));
    EXPECT_FALSE(storage.loadTextureFromFile(png, "logo", TEXTURE::FILTER(2), 1.0f,
                                             CORE::SRS_MEMORY_MANAGEMENT(0), false)); // name taken
}

TEST_F(texturesTest, formatsRoundTripFromFileAndMemory)
{
    // The upper-case extension checks that the format is chosen without regard to case, both when
    // saving and in the JPEG test at the end of the loop.
    for (const char* name : {"a.png", "b.bmp", "c.JPG"}) {
        const std::string path = writeFixture(name);
        TEXTURE::texture fromFile;
        ASSERT_TRUE(IO::ioTexture::loadTextureFromFile(path, fromFile, false)) << name;
        EXPECT_EQ(fromFile.getWidth(), 4);
        const std::vector<char> data = bytes(path);
        TEXTURE::texture fromMemory;
        // Neither a name nor a format is given, so the loader has just the bytes to tell the
        // format from.
        ASSERT_TRUE(IO::ioTexture::loadTextureFromMemory(data.data(), data.size(), IO::ioTexture::FORMAT_UNKNOWN,
                                                         fromMemory, false));
        EXPECT_EQ(fromMemory.getHeight(), 3);
        // JPEG is lossy; the lossless formats keep every pixel.
        if (IO::ioTexture::getFormatFromFileExtension(std::string(name)) != IO::ioTexture::FORMAT_JPG) {
            EXPECT_EQ(fromMemory.getPixel(1, 1), CORE::color(60, 100, 7, 255)) << name;
        }
    }
    EXPECT_EQ(IO::ioTexture::getFormatFromFileExtension(std::string("x.tga")), IO::ioTexture::FORMAT_UNKNOWN);
}

TEST_F(texturesTest, badImagesFailAndLeaveTargetAndFilesAlone)
{
    const std::string png = writeFixture("good.png");
    std::vector<char> data = bytes(png);
    const std::string notImage = (dir / "text.png").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is loaded. The cut file below relies on the same.
    std::ofstream(notImage) << "this is not an image";
    const std::string truncated = (dir / "cut.png").string();
    // Half of a real PNG still begins with a valid signature, so this file has to fail for another
    // reason than the text file does.
    std::ofstream(truncated, std::ios::binary).write(data.data(), std::streamsize(data.size() / 2));

    TEXTURE::texture target;
    // The 2x2 size is a marker: the fixture image is 4 wide, so a width that is still 2 shows that
    // a failed load did not resize the target.
    target.resize(2, 2, false);
    for (const std::string& path : {notImage, truncated, (dir / "missing.png").string()}) {
        EXPECT_FALSE(IO::ioTexture::loadTextureFromFile(path, target, false)) << path;
        EXPECT_EQ(target.getWidth(), 2);
    }
    EXPECT_FALSE(IO::ioTexture::loadTextureFromMemory(nullptr, 10, IO::ioTexture::FORMAT_PNG, target, false));
    CORE::textureStorage& storage = *context.pTextureStorage;
    EXPECT_FALSE(storage.loadTextureFromFile(notImage, "bad", TEXTURE::FILTER(2), 1.0f,
                                             CORE::SRS_MEMORY_MANAGEMENT(0), false));
    EXPECT_FALSE(storage.isValid(u"bad"));

    // A failed save leaves the old file whole.
    TEXTURE::texture empty;
    // This texture has no pixels, so there is nothing to encode. The path names an existing good
    // image on purpose: its bytes are compared below with the copy read at the start.
    EXPECT_FALSE(empty.saveToFile(png));
    EXPECT_FALSE(target.saveToFile((dir / "x.unknown").string()));
    EXPECT_EQ(bytes(png), data);
}

TEST_F(texturesTest, aWriteThatFailsHalfwayReportsFailureAndKeepsTheOldFile)
{
    const std::string png = writeFixture("good.png");
    const std::vector<char> data = bytes(png);
    TEXTURE::texture noisy;
    noisy.resize(256, 256, false);
    std::uint32_t seed = 1;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Unsigned arithmetic wraps, so the same noise comes out on each run. Noise hardly
            // compresses: 256 * 256 pixels with three varying bytes are 196608 bytes, far above
            // the 4096 allowed below, whereas a flat image could shrink enough to fit.
            seed = seed * 1664525u + 1013904223u;
            noisy.setPixel(CORE::color(std::uint8_t(seed >> 24), std::uint8_t(seed >> 16), std::uint8_t(seed >> 8), 255),
                           x, y);
        }
    // Files may grow to 4 KB only: the encoded image does not fit, so the
    // write stops partway, as on a full disk.
    struct sigaction ignore {}, previous {};
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. Once
    // ignored, the write returns an error that the save can report.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. A process without privileges may raise it again up to the
    // hard limit, but could not restore a lowered hard limit.
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The results are kept and checked after the limit is lifted. The limit covers the whole
    // process, so it could also hit the test output, and an ASSERT returning early would leave it
    // in force for later tests.
    const bool saved = noisy.saveToFile(png);
    const bool savedJpg = noisy.saveToFile((dir / "new.jpg").string());
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(savedJpg);
    EXPECT_EQ(bytes(png), data);
    // Neither a half-written target nor a leftover with the .tmp suffix may remain.
    EXPECT_FALSE(fs::exists(dir / "new.jpg"));
    EXPECT_FALSE(fs::exists(dir / "good.png.tmp"));
    // Without the limit the same image saves and reads back.
    ASSERT_TRUE(noisy.saveToFile(png));
    TEXTURE::texture back;
    ASSERT_TRUE(IO::ioTexture::loadTextureFromFile(png, back, false));
    EXPECT_EQ(back.getPixel(17, 200), noisy.getPixel(17, 200));
}

TEST_F(texturesTest, imageLayersAndTextureIds)
{
    TEXTURE::texture t;
    t.resize(2, 2, false);
    t.setCurrentLayerId(5); // accepted unchecked
    EXPECT_EQ(t.getCurrentLayerId(), 5u);
    EXPECT_EQ(t.getWidth(), 0); // no such layer
    // The size is read from the current layer, so index 5 hid the 2x2 layer. The index goes back
    // to 0 before the copy, which must take it over.
    t.setCurrentLayerId(0);
    TEXTURE::texture copy(t);
    EXPECT_EQ(copy.getCurrentLayerId(), 0u);
    t.glPushTextureId(10);
    t.glPushTextureId(11);
    t.glPushTextureId(12);
    EXPECT_EQ(t.glTextureIdCount(), 3u);
    // Ids are indexed from 0 in the order they were pushed: 10, 11, 12.
    EXPECT_EQ(t.glGetTextureId(2), 12u);
    t.setFilename(u"name");
    // Self-assignment through a const reference. An assignment that cleared its own ids or name
    // before copying would lose them here.
    t = std::as_const(t);
    EXPECT_EQ(t.getFilename(), u"name");
    EXPECT_EQ(t.glTextureIdCount(), 3u);
    t.glClearTextureId();
    EXPECT_EQ(t.glTextureIdCount(), 0u);
    // Out-of-range pixel access is harmless.
    t.setPixel(CORE::color(1, 2, 3), 9, 9);
    // A read outside the image yields transparent black.
    EXPECT_EQ(t.getPixel(-1, 0), CORE::color(0, 0, 0, 0));
}

TEST_F(texturesTest, instanceNodeKeepsItsResourceAliveAfterTheOriginalIsGone)
{
    const std::string png = writeFixture("shared.png");
    CORE::textureStorage& storage = *context.pTextureStorage;
    ASSERT_TRUE(storage.loadTextureFromFile(png, "shared", TEXTURE::FILTER(2), 1.0f,
                                            CORE::SRS_MEMORY_MANAGEMENT(0), false));
    SG::sgController controller(nullptr, &context);
    INSTANCING::textureInstance* state = controller.addTextureStateNode("tex");
    ASSERT_NE(state, nullptr);
    state->set(false, 0, "shared", INSTANCING::textureInstance::APPLY_MODE(0),
               INSTANCING::textureInstance::WRAP_MODE(0), INSTANCING::textureInstance::WRAP_MODE(2), CORE::color(),
               {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {});
    EXPECT_TRUE(state->isNull()); // no storage yet: connects at its first render
    // The first render looks up "shared" in the context's texture storage, which is why the
    // texture had to be loaded before this call.
    state->render(&context);
    ASSERT_FALSE(state->isNull());
    EXPECT_EQ(state->getResourceId(), u"shared");
    TEXTURE::texture* raw = state->getSharedResource().get();
    // Taken as a baseline, so the test need not assume how many holders there are. The copy below
    // must add exactly one.
    const auto count = state->getSharedResource().getReferenceCount();

    INSTANCING::textureInstance copy(*state);
    EXPECT_EQ(copy.getSharedResource().get(), raw);
    EXPECT_EQ(state->getSharedResource().getReferenceCount(), count + 1);

    // The original goes: the storage entry and the first node.
    ASSERT_TRUE(storage.erase(u"shared"));
    // The node goes with this call, so `state` must not be used from here on.
    ASSERT_TRUE(controller.erase("tex"));
    // An ASSERT, because the next line dereferences the resource. `raw` is compared by address and
    // holds no reference itself.
    ASSERT_EQ(copy.getSharedResource().get(), raw);
    EXPECT_EQ(copy.getSharedResource()->getWidth(), 4);
    // The copy is the last holder; the references of the storage entry and the first node are
    // gone.
    EXPECT_EQ(copy.getSharedResource().getReferenceCount(), 1);
}

TEST_F(texturesTest, renderTargetOnTextureMakesItsTexture)
{
    CORE::renderTargetStorage& targets = *context.pRenderTargetStorage;
    // Adding the target also creates a texture of the same size in the context's texture storage,
    // under the fourth argument's name.
    ASSERT_TRUE(targets.addRenderTargetOnTexture("rt", 1024, 1024, "rtTexture", TEXTURE::FILTER(2), 1.0f));
    CORE::textureResource t = context.pTextureStorage->findTexture(u"rtTexture");
    ASSERT_FALSE(t.isNull());
    EXPECT_EQ(t->getWidth(), 1024);
    EXPECT_TRUE(t->getIsRenderTargetOutFlag());
    // Refused because "rt" is taken, although the size and the texture name are new.
    EXPECT_FALSE(targets.addRenderTargetOnTexture("rt", 16, 16, "other", TEXTURE::FILTER(2), 1.0f));
    EXPECT_TRUE(targets.cache("rt"));
}

TEST(fonts, dejaVuLoadsMeasuresAndRasterises)
{
    recordingRenderer renderer;
    renderingContext context(&renderer);
    INSTANCING::fontInstance label(context.pFontStorage);
    // Set before connecting, because connecting loads the font and the loaded font is then
    // expected to be at least this high.
    label.pixelHeight = 16;
    // Narrow name reaches the font instance's own connection, which loads it.
    ASSERT_TRUE(label.connectToResourceStorage(std::string("DejaVuSans.ttf")));
    CORE::fontResource f = label.getSharedResource();
    ASSERT_FALSE(f.isNull());
    EXPECT_GE(f->getFontMaxHeight(), 16);
    int w = 0, h = 0;
    ASSERT_TRUE(f->measureText(u"Wg", w, h));
    int w1 = 0;
    // Twice the text must measure wider. Just the order is checked, not pixel counts, which depend
    // on the rasteriser.
    ASSERT_TRUE(f->measureText(u"WgWg", w1, h));
    EXPECT_GT(w1, w);
    TEXTURE::imageLayer text;
    ASSERT_TRUE(f->rasterizeText(u"Wg", text));
    int covered = 0;
    // Four bytes per pixel with alpha last, so indices 3, 7, 11 and so on are alpha. Counting
    // pixels that are more than half opaque shows that glyphs were drawn.
    for (std::size_t i = 3; i < text.rgba.size(); i += 4)
        covered += text.rgba[i] > 128 ? 1 : 0;
    EXPECT_GT(covered, 10);
    EXPECT_EQ(f->getFamilyName(), u"DejaVu Sans");
}

TEST(fonts, missingOrBadFontFails)
{
    recordingRenderer renderer;
    renderingContext context(&renderer);
    GUI::font f;
    EXPECT_FALSE(f.load(std::string("/nonexistent/none.ttf"), 12));
    EXPECT_FALSE(f.isLoaded());
    // A font that failed to load still answers calls: height 0 here, and false from measuring
    // below.
    EXPECT_EQ(f.getFontMaxHeight(), 0);
    int w = 0, h = 0;
    EXPECT_FALSE(f.measureText(u"x", w, h));
    EXPECT_FALSE(context.pFontStorage->loadFontFromFile(std::string("/nonexistent/none.ttf"), "none", 12));
    EXPECT_FALSE(context.pFontStorage->isValid(u"none"));
    INSTANCING::fontInstance label(context.pFontStorage);
    EXPECT_FALSE(label.connectToResourceStorage(std::string("NoSuchFont.ttf")));
    EXPECT_TRUE(label.isNull());
}
