// The display scene: the meshes a page shows, kept per mesh type and jaw in
// ordered model lists, each model with its mesh, placement and flags, drawn
// through the page's 3D view and picked with the mouse. Around it stand the
// scene tree (gTreeSG), the tooth view (gToothView), the section window
// (gSection) and the plug-in model holder (winPlugin).
#pragma once

#include "framework_types/applicationStateManagerInterface.h"
#include "framework_types/gui/winInterface.h"
#include "framework_types/workSheet.h"

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/mesh/globalManipulatorState.h"
#include "engine_types/mesh/modifier/polylineControlPointPositionModifier.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "engine_types/scene/renderFields.h"
#include "engine_types/scene/transformState.h"
#include "engine_types/system/delegate.h"
#include "engine_types/system/flags.h"
#include "engine_types/system/linkerBase.h"
#include "engine_types/system/sharedPointer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NUX::GUI {
class guiController;
class treeview;
class item;
class checkbox;
class label;
class button;
class widget;
}

namespace NUX::COMMON {

class displaySG {
public:
    using APPLICATION_STATE = applicationStateManagerInterface::APPLICATION_STATE;
    using CROWN_SET = workSheet::CROWN_SET;
    using editMeshNode = MESH::EDITING::editMeshNode;

    // Mesh types of the scene; MESH_TYPE_COUNT (24) stands for none.
    enum meshType : std::uint32_t {
        MESH_MODEL = 0, MESH_CROWN, MESH_GINGIVA, MESH_BASE, MESH_ROOT, MESH_ATTACHMENT, MESH_BRACKET, MESH_LABEL,
        MESH_ALIGNER, MESH_TEMPLATE, MESH_JIG, MESH_STONE, MESH_BONE, MESH_FACE, MESH_ANTAGONIST, MESH_PREPARATION,
        MESH_RESTORATION, MESH_SCAN_HOLDER, MESH_PUTTY, MESH_IMPLANT, MESH_ABUTMENT, MESH_COMPARISON, MESH_AUXILIARY,
        MESH_OTHER, MESH_TYPE_COUNT
    };
    static constexpr std::uint32_t jawCount = 2;
    static constexpr std::uint32_t listCount = MESH_TYPE_COUNT * jawCount; // 48
    static constexpr std::uint32_t noJaw = 2147483647;

    // One displayed model. It deletes its mesh only when it owns it. A mesh it
    // does not own may go first (the work sheet frees its meshes on a reset
    // while a page's scene still lists them): the model watches it and then
    // forgets it, so neither the model nor its scene touches it again.
    class modelType {
    public:
        enum FILE_TYPE : std::int32_t { FILE_STL = 0, FILE_PLY = 1 };
        modelType();
        modelType(const modelType&) = delete;
        modelType& operator=(const modelType&) = delete;
        virtual ~modelType();

        meshType type = MESH_TYPE_COUNT;
        editMeshNode* mesh = nullptr;
        RENDERING::fieldMatrix4f transform;
        SYSTEM::fieldBase<bool> visible;
        std::uint64_t userData = 0;
        std::int32_t crownNumber = -1;
        std::int32_t groupIndex = -1;
        std::uint32_t tag = 2147483647;
        SYSTEM::flags<int> flags;
        std::uint32_t stage = 0;
        std::uint64_t index = 0;
        MATH::point3<float> centre{0.0f, 0.0f, 0.0f};
        // The unit direction a part faces in the scene (brackets, keys,
        // attachments, labels); zero for other models.
        MATH::point3<float> direction{0.0f, 0.0f, 0.0f};
        wstring name;
        bool ownsMesh = false;
        // The node the mesh hangs under in the scene: it places the mesh by `transform`.
        RENDERING::transformState placement;

    private:
        friend class displaySG;
        // Tells the model when the mesh it shows is destroyed.
        class meshWatch final : public SYSTEM::linkObserver {
        public:
            explicit meshWatch(modelType& model) : model_(model) {}
            void observedChanged(const void*) override {}
            void observedDestroyed(const void* node) override;

        private:
            modelType& model_;
        };
        SYSTEM::sharedPointer<SYSTEM::delegate> transformHook_;
        meshWatch meshWatch_{*this};
        // The mesh being watched (null when none or gone) and the scene that
        // lists the model (null when none).
        editMeshNode* watched_ = nullptr;
        const void* watchedNode_ = nullptr;
        displaySG* scene_ = nullptr;
        void applyTransform();
        void watch(editMeshNode* shown);
        void meshGone(const void* node);
    };

    // What a pick found. The defaults name no mesh.
    struct pickData {
        MATH::point3<float> hitPoint{0.0f, 0.0f, 0.0f};
        std::int32_t face = -1, vertex = -1, edge = -1, crown = -1;
        float distance = 3.4028235e38f, u = 3.4028235e38f, v = 3.4028235e38f, w = 3.4028235e38f;
        std::uint32_t type = MESH_TYPE_COUNT;
        std::uint32_t jaw = noJaw;
        std::int64_t modelIndex = -1;
        std::int64_t group = -1;
        std::uint64_t reserved = 0;
    };

    explicit displaySG(APPLICATION_STATE state = APPLICATION_STATE::STATE_READY);
    displaySG(const displaySG&) = delete;
    displaySG& operator=(const displaySG&) = delete;
    // Releases every model (owned meshes deleted).
    virtual ~displaySG();

    // Hangs the scene under the page's 3D view (the page's own, else its
    // main window's). False without a view.
    bool init(gwAppWindowInterface* page, int flags);
    // The scene's root node (hang it under a view's root to draw it).
    SG::node& root() { return root_; }

    // Appends a model at `index` of the list (type, jaw) (at the end when
    // index is past it). The file forms read STL or PLY into an owned mesh.
    // False (nothing added) for an unknown type or jaw, a null mesh or a
    // file that cannot be read.
    bool addModelFromFn(meshType type, CROWN_SET jaw, std::size_t index, const wstring& path,
                        modelType::FILE_TYPE fileType, unsigned long userData, int flags);
    bool addModelFromMesh(meshType type, CROWN_SET jaw, std::size_t index, editMeshNode* mesh,
                          unsigned long userData, int flags, bool owns = false);
    bool addStoneFromMesh(CROWN_SET jaw, editMeshNode* mesh, unsigned long userData, int flags);
    std::size_t getSize(meshType type, CROWN_SET jaw) const;
    modelType* getModelData(meshType type, CROWN_SET jaw, std::size_t index) const;
    editMeshNode* getMesh(meshType type, CROWN_SET jaw, std::size_t index) const;
    std::vector<editMeshNode*> getMesh(meshType type, CROWN_SET jaw) const;
    std::vector<editMeshNode*> getMesh(meshType type) const;
    // The nearest visible model under window position (x, y) of the view the
    // scene hangs in; false (data unchanged) when none is hit.
    bool pickSG(int x, int y, MATH::point3<float>& point, pickData& data);
    // The flag bit of a mesh type (1 << type); 0 for none.
    static int getFlagsMeshTypeFromMeshType(meshType type);
    // Centres the page's view on the scene's visible models.
    bool changeRotationCenter(int x, int y, gwAppWindowInterface* page);
    // Every list, one list, or one jaw of every type; released models' owned meshes are deleted.
    void clear();
    void clear(meshType type, CROWN_SET jaw);
    void clear(CROWN_SET jaw);
    // The box of the visible models of a jaw (of both when jaw is noJaw).
    bool computedBoundingBoxRef(MATH::axisAlignedBox3<float>& box, std::uint32_t jaw) const;
    // Shows or hides one model; a hidden model is drawn and picked no more.
    void setModelVisible(modelType* model, bool show);
    // Shows or hides every model of the types whose bit is set in `mask`.
    void onShowModelMode(int mask);
    void render();
    void render(RENDERING::renderingContext* context);
    void render(RENDERING::renderingContext* context, meshType type);

    void setComputedBoundingBoxRefFlags(int f) { boundingBoxRefFlags_ = f; }
    int getComputedBoundingBoxRefFlags() const { return boundingBoxRefFlags_; }
    void setMyState(const std::vector<APPLICATION_STATE>& states) { myStates_ = states; }
    const std::vector<APPLICATION_STATE>& getMyState() const { return myStates_; }
    // The text number of a mesh type's name (the tree's rows).
    static int meshTypeText(meshType type) { return 9210 + static_cast<int>(type); }
    // The text number the tree shows for a type of this scene: a page that
    // keeps its own kinds of models in the lists names them here.
    int typeText(meshType type) const
    {
        return type < MESH_TYPE_COUNT && typeTexts[type] != 0 ? typeTexts[type] : meshTypeText(type);
    }
    // Per type: its text number in this scene's tree (0: the framework's).
    std::array<int, MESH_TYPE_COUNT> typeTexts{};

    // Installed by a page to build its own model entries (null: the default).
    SYSTEM::sharedPointer<SYSTEM::delegate> buildDelegate;
    // Where the build delegate's target leaves the model it built.
    modelType* builtModel = nullptr;
    // Invoked after every change of the model lists.
    SYSTEM::sharedPointer<SYSTEM::delegate> changeDelegate;

protected:
    // A new model entry: the build delegate's, else a default one (null when
    // allocation fails).
    virtual modelType* buildModelType();

private:
    static bool validList(meshType type, CROWN_SET jaw) { return type < MESH_TYPE_COUNT && jaw < jawCount; }
    std::vector<modelType*>& list(meshType type, CROWN_SET jaw) { return lists_[2 * type + jaw]; }
    const std::vector<modelType*>& list(meshType type, CROWN_SET jaw) const { return lists_[2 * type + jaw]; }
    void release(modelType* model);
    void changed();
    // A listed model's mesh is being destroyed: it is picked no more.
    void forgetMesh(const editMeshNode* mesh);

    APPLICATION_STATE state_;
    int boundingBoxRefFlags_ = 0;
    std::vector<APPLICATION_STATE> myStates_;
    std::array<std::vector<modelType*>, listCount> lists_;
    SG::node root_;
    gwAppWindowInterface* page_ = nullptr;
    GUI::sceneView* view_ = nullptr;
};

// The scene tree: a row per jaw, below it a row per mesh type in use and a
// row per model; clicking a model's row shows or hides the model.
class gTreeSG {
public:
    using APPLICATION_STATE = applicationStateManagerInterface::APPLICATION_STATE;
    explicit gTreeSG(APPLICATION_STATE state = APPLICATION_STATE::STATE_READY);
    gTreeSG(const gTreeSG&) = delete;
    gTreeSG& operator=(const gTreeSG&) = delete;
    virtual ~gTreeSG();

    // Loads the tree (gTreeSG.nui, prefix "<page prefix>gTreeSG_") under
    // `parent`; false when it cannot.
    bool init(gwAppWindowInterface* page, displaySG* scene, GUI::widget* parent);
    // Rebuilds the rows from the scene (`visibleTypes`: the mesh-type bits
    // shown, null for all).
    void createFromSG(SYSTEM::flags<int>* visibleTypes, SYSTEM::flags<int>* lockedTypes, bool expand);
    void onNew(bool clearRows);
    void onItemClick(const SYSTEM::INPUT::inputEvent* event);
    GUI::treeview* getTree() const { return tree_; }
    std::size_t getRowCount() const;

private:
    struct row {
        GUI::item* item;
        displaySG::modelType* model;
    };
    APPLICATION_STATE state_;
    displaySG* scene_ = nullptr;
    gwAppWindowInterface* page_ = nullptr;
    GUI::guiController* gui_ = nullptr;
    GUI::treeview* tree_ = nullptr;
    std::vector<row> rows_;
};

// The tooth view: which tooth a page works on, with previous and next
// buttons and the tooth-select switch. Its four delegates are the page's:
// previous, next, select change and the tooth change.
class gToothView {
public:
    gToothView();
    gToothView(const gToothView&) = delete;
    gToothView& operator=(const gToothView&) = delete;
    virtual ~gToothView();

    // Loads gToothView.nui as "<name>_..." under `parent`.
    bool widgetInit(GUI::guiController* gui, applicationInterface* app, GUI::widget* parent,
                    const std::string& name);
    void onNew();
    void setGuiLanguage();
    bool isToothSelect() const { return toothSelect.cV(); }
    // Shows the tooth (FDI number) as the current one.
    void setTooth(int fdiNumber);
    int getTooth() const { return tooth_; }

    SYSTEM::fieldBase<bool> enabled{true};
    SYSTEM::fieldBase<bool> shown{true};
    SYSTEM::fieldBase<bool> active{false};
    SYSTEM::sharedPointer<SYSTEM::delegate> onPrevDelegate, onNextDelegate, onSelectDelegate, onToothDelegate;
    SYSTEM::fieldBase<bool> toothSelect{false};

private:
    void onPrev(const SYSTEM::INPUT::inputEvent* event);
    void onNext(const SYSTEM::INPUT::inputEvent* event);
    void onSelect(const SYSTEM::INPUT::inputEvent* event);
    GUI::guiController* gui_ = nullptr;
    GUI::label* title_ = nullptr;
    GUI::label* tooth_label_ = nullptr;
    GUI::checkbox* select_ = nullptr;
    GUI::widget* container_ = nullptr;
    int tooth_ = 11;
};

// The section window: the cut of a mesh by a plane, as a polyline, with its
// extent shown in the window.
class gSection : public gwAppWindowInterface {
public:
    gSection(SYSTEM::winBase* parent, const std::string& name);
    bool init() override;
    void setGuiLanguage() override;
    void draw() override;
    void onNew() override;
    bool widgetsInit() override;
    void onLastMileRender() override;

    // Cuts `mesh` by the plane through p0, p1, p2 (p3 gives the side the
    // section is seen from); the polyline holds the cut's points. False
    // (polyline emptied) when the mesh is null, the plane degenerate or
    // nothing is cut.
    bool updateSection(MESH::EDITING::editMeshNode* mesh, const MATH::point3<float>& p0,
                       const MATH::point3<float>& p1, const MATH::point3<float>& p2,
                       const MATH::point3<float>& p3);
    // Makes point `index` of the section the current one.
    void zoomOn(std::size_t index);
    const MESH::EDITING::MODIFIER::polylineDescriptor& getPolyline() const { return polyline_; }
    MESH::EDITING::MODIFIER::polylineControlPointPositionModifier* getPolylineModifier() { return &modifier_; }
    // Width of the section's extent across the plane (millimetres).
    float getSectionWidth() const { return width_; }

private:
    std::string name_;
    MESH::EDITING::MODIFIER::polylineDescriptor polyline_;
    MESH::EDITING::MODIFIER::polylineControlPointPositionModifier modifier_;
    GUI::label* info_ = nullptr;
    GUI::button* close_ = nullptr;
    float width_ = 0.0f;
    void onClose(const SYSTEM::INPUT::inputEvent* event);
    void showInfo();
};

} // namespace NUX::COMMON

// Models a plug-in page holds in groups (one group per view), each with its
// mesh, name and manipulator state.
class winPlugin {
public:
    class modelData {
    public:
        explicit modelData(bool external = false);
        modelData(const modelData&) = delete;
        modelData& operator=(const modelData&) = delete;
        // Deletes the mesh unless it belongs to somebody else.
        virtual ~modelData();
        NUX::MATH::matrix4<float> getTra() const { return manipulatorState.getCurrentMatrix(); }
        bool isExternalPointer() const { return external; }

        NUX::MESH::EDITING::editMeshNode* mesh = nullptr;
        NUX::wstring name;
        NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState manipulatorState;
        std::uint32_t kind = 0;
        NUX::SYSTEM::flags<int> flags;
        std::uint32_t tag = 0;
        NUX::MATH::point3<float> centre{0.0f, 0.0f, 0.0f};
        std::uint8_t stage = 0;
        bool external = false;
    };

    explicit winPlugin(std::size_t groups = 1);
    winPlugin(const winPlugin&) = delete;
    winPlugin& operator=(const winPlugin&) = delete;
    virtual ~winPlugin();

    // Releases the entries of a group (of every group).
    virtual void clearModelsData(std::size_t group);
    virtual void clearModelsData();
    virtual void clearAuxModelsData(std::size_t group);
    // A new entry (external: the mesh is not deleted with it).
    virtual modelData* buildModelData(bool external, bool auxiliary);
    // Appends an entry to a group; false for a group out of range.
    bool addModelData(modelData* data, std::size_t group, bool auxiliary);

    std::size_t getGroupCount() const { return groups_.size(); }
    std::size_t getModelsCount(std::size_t group) const { return groups_[group].size(); }
    std::size_t getAuxModelsCount(std::size_t group) const { return auxGroups_[group].size(); }
    modelData* getModelData(std::size_t index, std::size_t group) const { return groups_[group][index]; }
    modelData* getAuxModelData(std::size_t index, std::size_t group) const { return auxGroups_[group][index]; }
    NUX::MESH::EDITING::editMeshNode* getModel(std::size_t index, std::size_t group) const
    {
        return groups_[group][index]->mesh;
    }
    NUX::MESH::EDITING::editMeshNode* getAuxModel(std::size_t index, std::size_t group) const
    {
        return auxGroups_[group][index]->mesh;
    }

    std::vector<NUX::MATH::matrix4<float>> transforms;
    NUX::SYSTEM::fieldBase<bool> showAll{true};

private:
    std::vector<std::vector<modelData*>> groups_;
    std::vector<std::vector<modelData*>> auxGroups_;
};
