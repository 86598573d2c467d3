// Support of the case-file tests: an application in a private folder with
// its own temporary area, zip archives written entry by entry with libzip,
// mesh file bytes, and a main window that records what the readers asked of
// it and on which thread.
#pragma once

#include "app/application.h"
#include "app/caseWindow.h"
#include "engine_types/gui/dialogService.h"
#include "framework_types/modelDataBase.h"
#include "platform/os/osText.h"
#include "tests/app/appTestFolder.h"
#include "tests/engine_types/mesh/meshFixtures.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace caseFiles {

namespace fs = std::filesystem;
using entries = std::vector<std::pair<std::string, std::string>>;

inline std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A zip archive holding the entries in order (names stored as given).
inline void writeZip(const fs::path& path, const entries& content)
{
    int error = 0;
    zip_t* zip = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, bytes] : content) {
        zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE), 0) << name;
    }
    ASSERT_EQ(zip_close(zip), 0);
}

// The bytes of a mesh file in the format its name's extension selects.
inline std::string meshFileBytes(const NUX::MESH::editMesh& mesh, const fs::path& scratch, const std::string& name)
{
    NUX::MESH::EDITING::editMeshNode node;
    *node.getEditMesh() = mesh;
    const fs::path path = scratch / name;
    EXPECT_TRUE(writeModelFile(node, NUX::OS::fromUtf8(path.string())));
    std::string bytes = slurp(path);
    fs::remove(path);
    return bytes;
}

// Names in folder that start with prefix.
inline std::vector<std::string> entriesStartingWith(const fs::path& folder, const std::string& prefix)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(e.path().filename().string());
    return found;
}

// Records the readers' window calls and the threads they came on.
class recordingWindow : public caseWindow {
public:
    void enableWindow(bool enabled) override { note(enabled ? "enable" : "disable"); }
    bool isPartnerMode() const override { return partner; }
    void setAlignerGroupChecked(bool checked) override { note(checked ? "checked" : "unchecked"); }
    void changeMeshShadingToFlat() override { note("flat"); }

    std::vector<std::string> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    bool partner = false;

private:
    void note(const char* what)
    {
        std::lock_guard lock(mutex_);
        calls_.emplace_back(what);
        threads_.push_back(std::this_thread::get_id());
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::thread::id> threads_;
};

// An application in its own folder, with the system temporary folder moved
// into it so the tests can see what a reader leaves behind, and a scripted
// dialog service.
struct caseFixture : ::testing::Test {
    void SetUp() override
    {
        const char* old = std::getenv("TMPDIR");
        if (old != nullptr)
            oldTmp = old, hadTmp = true;
        temp = folder.path / "tmp";
        fs::create_directories(temp);
        ::setenv("TMPDIR", temp.c_str(), 1);
        fs::create_directories(folder.path / "app");
        app = std::make_unique<application>(u"kestrel", u"test", folder.path / "app");
        app->languageTables = {std::vector<NUX::wstring>(61)};
        app->languageTables[0][3] = u"failed";
        app->languageTables[0][60] = u"opened";
        sheet().window = &window;
        NUX::GUI::dialogService::install(&dialogs);
    }
    void TearDown() override
    {
        NUX::GUI::dialogService::install(nullptr);
        app.reset();
        if (hadTmp)
            ::setenv("TMPDIR", oldTmp.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    orthoWorkSheet& sheet() { return *app->getOrthoWorkSheet(); }
    NUX::wstring wide(const fs::path& path) const { return NUX::OS::fromUtf8(path.string()); }
    // The texts of the message boxes shown so far: their first lines (the
    // lines after it give a failure's reasons).
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const auto& r : dialogs.requests())
            if (r.kind == NUX::GUI::DIALOG_KIND::MESSAGE_BOX) {
                const std::string text = NUX::OS::toUtf8(r.text);
                texts.push_back(text.substr(0, text.find('\n')));
            }
        return texts;
    }
    std::vector<std::string> temporaryLeftovers() const { return entriesStartingWith(temp, "KESTREL_TMP"); }

    appTestFolder folder;
    fs::path temp;
    std::unique_ptr<application> app;
    recordingWindow window;
    NUX::GUI::scriptedDialogs dialogs;
    std::string oldTmp;
    bool hadTmp = false;
};

} // namespace caseFiles
