// The model preview: models loaded from meshes or from STL, PLY and the
// engine's own mesh files, held by value and shown in the 3D view with the
// size of their common box in millimetres.
#pragma once

#include "framework_types/gui/displaySG.h"
#include "framework_types/gui/winInterface.h"
#include "framework_types/pages/gwDisplaySG.h"

#include "engine_types/math/boundingVolume.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/meshInterface.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class gwPreview : public gwAppWindowInterface {
public:
    // `name` prefixes the widget ids; the flags: the page shows its tool bar,
    // its models are shaded, and its view follows the models' box.
    gwPreview(NUX::SYSTEM::winBase* parent, const std::string& name, bool toolbar, bool shaded,
              NUX::CAM::trackballNode* trackball, bool fitView);
    gwPreview(const gwPreview&) = delete;
    gwPreview& operator=(const gwPreview&) = delete;
    ~gwPreview() override;

    bool init() override;
    void setGuiLanguage() override;
    bool update() override;
    void draw() override;
    // No model.
    void onNew() override;
    void onChangeProjection(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onChangeMagnify(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onTrackBallReset(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    // Loads gwPreview.nui (ids gPanel, gInfo, gNames, gToolbar, gFit, gShading).
    bool widgetsInit() override;
    void onLastMileRender() override;
    void onKeyUp(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onUndo(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onRedo(const NUX::SYSTEM::INPUT::inputEvent* event) override;

    // Removes model `index` (every model for an index past the end).
    virtual void clear(std::uint64_t index);
    // load: the models become this one; add: inserted at `index` (appended
    // past the end). False (models unchanged) for a null mesh, a mesh without
    // a face or a file that cannot be read.
    virtual bool loadMeshInterfaceModel(const NUX::MESH::meshInterface* mesh);
    virtual bool addMeshInterfaceModel(const NUX::MESH::meshInterface* mesh, std::uint64_t index);
    virtual bool loadEditMeshNodeModel(const NUX::MESH::EDITING::editMeshNode* mesh);
    virtual bool addEditMeshNodeModel(const NUX::MESH::EDITING::editMeshNode* mesh, std::uint64_t index);
    // The vector form loads every file (all or nothing).
    virtual bool loadStlModel(const std::vector<NUX::wstring>* paths);
    virtual bool loadStlModel(NUX::wstring path);
    virtual bool addStlModel(NUX::wstring path, std::uint64_t index);
    virtual bool loadPlyModel(const std::vector<NUX::wstring>* paths);
    virtual bool loadPlyModel(NUX::wstring path);
    virtual bool addPlyModel(NUX::wstring path, std::uint64_t index);
    virtual bool loadEModel(const std::vector<NUX::wstring>* paths);
    virtual bool loadEModel(NUX::wstring path);
    virtual bool addEModel(NUX::wstring path, std::uint64_t index);
    // Adds a closed cylinder (radius 5 mm, height 10 mm) as a model.
    virtual bool makeCylinder();
    virtual void onCommandWidgetGroupMouseMoveEnter(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onCommandWidgetGroupMouseMoveLeave(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onTrackBallShowHide(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onChangeMeshShading(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onChangeMeshRenderFlags(const NUX::SYSTEM::INPUT::inputEvent* event);

    void disableToolbar();
    void setCommonMeshShadingRenderFlags();
    using winInterface::setView;
    void setView(CAM_VIEW_MODE mode);

    std::uint64_t getModelsCount() const { return models.size(); }
    // Model i, or null when i is not below the count.
    NUX::MESH::EDITING::editMeshNode* getModel(std::uint64_t i)
    {
        return i < models.size() ? &models[static_cast<std::size_t>(i)] : nullptr;
    }
    // The common box of the models (null without models).
    NUX::MATH::axisAlignedBox3<float> getBoundingBox() const;

    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> loadedDelegate;
    NUX::MATH::point3<float> centre{0.0f, 0.0f, 0.0f};
    bool fitView = true;
    std::string name;
    std::vector<NUX::MESH::EDITING::editMeshNode> models;
    std::vector<NUX::wstring> names;
    bool toolbar = true;
    bool shaded = true;

private:
    bool insert(NUX::MESH::EDITING::editMeshNode&& model, const NUX::wstring& label, std::uint64_t index);
    bool readFile(int kind, const NUX::wstring& path, NUX::MESH::EDITING::editMeshNode& out) const;
    bool loadFiles(int kind, const std::vector<NUX::wstring>& paths);
    void rebuildScene();
    void showInfo();
    NUX::COMMON::displaySG scene_;
    NUX::COMMON::pageSceneGate gate_;
    NUX::GUI::label* info_ = nullptr;
    NUX::GUI::label* names_ = nullptr;
    NUX::GUI::widget* toolbar_ = nullptr;
    NUX::GUI::button* fit_ = nullptr;
    NUX::GUI::button* shading_ = nullptr;
};
