// Shared set-up of the framework's display tests: the application with the
// desktop back end and a 1280 x 800 main window, the demo patient's jaws as
// crowns and gingiva, and a main loop that takes screenshots on its frames.
#pragma once

#include "engine_types/gui/guiBackend.h"
#include "engine_types/system/guiQueue.h"
#include "testing/demoCase.h"
#include "tests/framework_types/gui/frameworkGuiFixture.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace frameworkGui {

// One jaw as two meshes: the crowns (faces labelled with a tooth) and the gingiva.
inline void splitArch(const NUX::fixtures::archFixture& arch, NUX::MESH::EDITING::editMeshNode& teeth,
                      NUX::MESH::EDITING::editMeshNode& gum)
{
    for (auto* node : {&teeth, &gum}) {
        node->clear();
        for (const auto& v : arch.mesh.vertices)
            node->addVertex(float(v.x), float(v.y), float(v.z));
    }
    for (std::size_t f = 0; f < arch.mesh.faces.size(); ++f) {
        const auto& face = arch.mesh.faces[f];
        const bool tooth = f < arch.mesh.labels.size() && arch.mesh.labels[f] != 0;
        (tooth ? teeth : gum).addTriFace(face[0], face[1], face[2]);
    }
    teeth.computeVertexFaceNormalizedNormals(true);
    gum.computeVertexFaceNormalizedNormals(true);
}

// Where a display test keeps its PNG: the working folder, any older copy removed.
inline std::string screenshotPath(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::current_path() / name;
    std::filesystem::remove(path);
    return path.string();
}

// A real desktop window. Dialogs are not scripted: a test that opens one
// answers it through its widgets.
class displayWindow {
public:
    displayWindow()
        : m_dialogsOff((NUX::GUI::dialogService::install(nullptr), true)),
          m_backend(NUX::GUI::createDesktopBackend()),
          desktop(m_backend.get()),
          main(&app, true, true, u"Kestrel")
    {
        main.setSize(1280, 800);
    }

    // True when the language tables, the back end and the main window are ready.
    bool init() { return app.loaded && desktop != nullptr && main.init(); }

    // Runs the main loop with `atFrame` called on every frame, at most
    // `frameLimit` frames; the loop's exit status.
    int run(const std::function<void(std::uint64_t)>& atFrame, std::uint64_t frameLimit = 200)
    {
        desktop->setFrameLimit(frameLimit);
        desktop->setFrameCallback(atFrame);
        app.setBackend(std::move(m_backend));
        const int rc = app.mainLoop();
        NUX::SYSTEM::guiQueue::resetGuiThread();
        return rc;
    }

    // One screenshot at `frame` (after `atShot`, when given), then quits; true
    // when the loop ended normally and the PNG was written.
    bool shoot(const std::string& path, std::uint64_t frame = 12, const std::function<void()>& atShot = {})
    {
        bool saved = false;
        const int rc = run([&](std::uint64_t f) {
            if (f == frame) {
                if (atShot)
                    atShot();
                saved = desktop->saveScreenshot(path);
            }
            if (f == frame + 2)
                app.quit();
        });
        return rc == 0 && saved;
    }

private:
    bool m_dialogsOff;

public:
    application app;

private:
    std::unique_ptr<NUX::GUI::guiBackend> m_backend;

public:
    NUX::GUI::guiBackend* desktop;
    winMainInterface main;
};

} // namespace frameworkGui
