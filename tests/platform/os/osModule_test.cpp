/*
 * Loads small test libraries under their Windows names, fetches exported functions from them and
 * checks when they leave the process. An object made by the module is deleted before the module is
 * released, because its destructor code lives there. The remaining cases cover folder spelling,
 * moving a module, and the error text after a failed lookup or load.
 */
#include "platform/os/osModule.h"
#include "platform/os/osPath.h"

#include "modules/testModuleInterface.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// RTLD_NOLOAD yields a handle only if the library is already in the process. That handle adds a
// reference, so it is closed again; otherwise this probe would itself keep the module loaded.
bool stillLoaded(const std::filesystem::path& file)
{
    void* h = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) {
        ::dlclose(h);
    }
    return h != nullptr;
}

TEST(osModule, createsAndDeletesInstanceThenReleases)
{
    NUX::OS::module m;
    ASSERT_TRUE(m.load("nuxostest_module.dll")) << m.error();
    auto create = m.function<createClassInstanceFn>("createClassInstance");
    auto live = m.function<liveInstancesFn>("liveInstances");
    ASSERT_NE(create, nullptr) << m.error();
    ASSERT_NE(live, nullptr) << m.error();

    testModuleInterface* object = create();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->answer(), 42);
    EXPECT_EQ(live(), 1);
    delete object; // through the virtual destructor, inside the module
    EXPECT_EQ(live(), 0);

    // The name that "nuxostest_module.dll" maps to, next to the test executable.
    const auto file = NUX::OS::executableFolder() / "libnuxostest_module.so";
    EXPECT_TRUE(stillLoaded(file));
    m.release();
    EXPECT_FALSE(m.loaded());
    EXPECT_FALSE(stillLoaded(file));
}

TEST(osModule, loadsFromWindowsSpelledFolder)
{
    // Backslashes and doubled separators in the folder are normalised.
    std::string folder = NUX::OS::executableFolder().string();
    for (char& c : folder) {
        if (c == '/') {
            c = '\\';
        }
    }
    NUX::OS::module m;
    ASSERT_TRUE(m.load("nuxostest_module.dll", folder + "\\\\")) << m.error();
    EXPECT_NE(m.symbol("createClassInstance"), nullptr);

    NUX::OS::module moved(std::move(m));
    EXPECT_TRUE(moved.loaded());
    // The move hands over the library, so the source must report itself as unloaded.
    EXPECT_FALSE(m.loaded());
}

TEST(osModule, moduleWithoutExportFailsCleanly)
{
    NUX::OS::module m;
    ASSERT_TRUE(m.load("nuxostest_noexport.dll")) << m.error();
    // The library itself loads; only the lookup fails, and the error has to name the missing
    // symbol.
    EXPECT_EQ(m.function<createClassInstanceFn>("createClassInstance"), nullptr);
    EXPECT_NE(m.error().find("createClassInstance"), std::string::npos) << m.error();
    m.release();

    EXPECT_FALSE(m.loadPath("relative/libnuxostest_module.so"));
    EXPECT_FALSE(m.error().empty());
}

} // namespace
