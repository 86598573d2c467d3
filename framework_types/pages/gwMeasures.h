// Measures: lines measured on the models in millimetres. A measure is a
// polyline of points picked on the models (its length is the sum of its
// segments); a section measure is the width of the models across a plane at
// a chosen position. measuresModifier keeps the measures (a
// measuresDescription), lists them in a tree with their lengths and draws
// them; gwWizardContainerMeasures is the wizard state that shows them with
// its page gwMeasures.
#pragma once

#include "framework_types/gui/displaySG.h"
#include "framework_types/gui/gSetValue.h"
#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/measuresDescription.h"
#include "framework_types/pages/gwDisplaySG.h"

#include "engine_types/mesh/modifier/polylineControlPointPositionModifier.h"
#include "engine_types/mesh/polylineNode.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace NUX::GUI {
class treeview;
class item;
}

class measuresModifier {
public:
    measuresModifier();
    measuresModifier(const measuresModifier&) = delete;
    measuresModifier& operator=(const measuresModifier&) = delete;
    virtual ~measuresModifier();

    // No measure.
    virtual void onNew(applicationInterface* app);
    virtual void setMeasuresDescription(const measuresDescription& measures);
    virtual void getMeasuresDescription(measuresDescription& measures);
    // The tree the measures are listed in and the page (pages) they are drawn for.
    virtual bool widgetsInit(applicationInterface* app, NUX::GUI::guiController* gui, NUX::GUI::treeview* tree,
                             gwAppWindowInterface* page);
    virtual bool widgetsInit(applicationInterface* app, NUX::GUI::guiController* gui, NUX::GUI::treeview* tree,
                             std::vector<gwAppWindowInterface*> pages);
    // Rebuilds the drawn lines (all of them, or only the current one).
    virtual void renderPolyline(NUX::RENDERING::renderingContext* context, bool all, bool highlight,
                                gwAppWindowInterface* page);
    // After every change of the measures: the tree and the lines again.
    virtual void measureWorkDoneDelegate();

    // Starts a measure (named "Measure N") and makes it the current one.
    std::size_t newMeasure();
    // Appends a point to the current measure (a new one when there is none).
    void addPoint(const NUX::MATH::point3<float>& p, unsigned int face);
    // Removes the current measure; false when there is none.
    bool deleteMeasure();
    // Adds the section measure across the plane through `at` perpendicular to
    // `normal`: the two farthest points of the models' cut along `across`.
    // False (nothing added) when the plane misses the models.
    bool addSection(const std::vector<NUX::MESH::EDITING::editMeshNode*>& models, const NUX::MATH::point3<float>& at,
                    const NUX::MATH::point3<float>& normal, const NUX::MATH::point3<float>& across);
    // Length of measure i in millimetres (0 past the end).
    float getLength(std::size_t i) const;
    std::size_t getMeasureCount() const { return measures_.items.size(); }
    std::size_t getCurrent() const { return current.cV(); }
    // The scene node the lines hang under.
    NUX::SG::node& linesRoot() { return linesRoot_; }

    NUX::MESH::EDITING::MODIFIER::polylineControlPointPositionModifierManager manager;
    NUX::SYSTEM::fieldBase<bool> editing{false};
    std::uint64_t sections = 0;
    std::map<NUX::GUI::item*, std::size_t> rows;
    NUX::SYSTEM::fieldBase<unsigned int> current{0};

protected:
    void onRowClick(const NUX::SYSTEM::INPUT::inputEvent* event);

private:
    measuresDescription measures_;
    NUX::GUI::treeview* tree_ = nullptr;
    NUX::SG::node linesRoot_;
    std::vector<std::unique_ptr<NUX::MESH::EDITING::polylineNode>> lines_;
    std::uint64_t named_ = 0;
};

// The measures page: the list of measures, New, Delete and the section
// position with its Add section command.
class gwMeasures : public gwAppWindowInterface {
public:
    gwMeasures(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name);
    bool init() override;
    void draw() override;
    void show() override;
    // Loads gwMeasures.nui (ids gPanel, gInfo, gTree, gNew, gDelete, gAddSection).
    bool widgetsInit() override;
    void onLastMileRender() override;
    void onUndo(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onRedo(const NUX::SYSTEM::INPUT::inputEvent* event) override;

    NUX::GUI::treeview* getTree() const { return tree_; }
    gSetValue& getSectionPosition() { return position_; }
    void showInfo(const NUX::wstring& text);

    std::uint64_t renders = 0;
    // The container (set by it): New, Delete and Add section act on its measures.
    class gwWizardContainerMeasures* measures = nullptr;

private:
    void onNewMeasure(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onDeleteMeasure(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onAddSection(const NUX::SYSTEM::INPUT::inputEvent* event);
    std::string name_;
    gSetValue position_;
    NUX::GUI::treeview* tree_ = nullptr;
    NUX::GUI::label* info_ = nullptr;
    NUX::GUI::button* new_ = nullptr;
    NUX::GUI::button* delete_ = nullptr;
    NUX::GUI::button* section_ = nullptr;
};

class gwWizardContainerMeasures : public measuresModifier, public gwWizardContainer, public winPlugin {
public:
    gwWizardContainerMeasures(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball);
    ~gwWizardContainerMeasures() override;

    // The measures' own overloads stay callable beside the container's.
    using measuresModifier::onNew;
    using measuresModifier::widgetsInit;

    void setGuiLanguage() override;
    void show() override;
    // While the container is shown it takes the 3D view's picks.
    bool update() override;
    void onNew() override;
    void onPrev(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onCancel(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void render(NUX::RENDERING::renderingContext* context) override;
    void measureWorkDoneDelegate() override;

    // The models measured on (not owned): shown, picked, and cut by sections.
    void setModels(const std::vector<NUX::MESH::EDITING::editMeshNode*>& models);
    std::vector<NUX::MESH::EDITING::editMeshNode*> getModels() const;
    // Adds the section measure across the models at the page's position
    // (along the arch, y) : their width across the arch (x).
    bool addSectionAtPosition();
    gwMeasures* getPage() const { return page_.get(); }
    NUX::COMMON::displaySG& getScene() { return scene_; }

protected:
    bool widgetsInit() override;
    void onChangeTab(const NUX::SYSTEM::INPUT::inputEvent* event);

private:
    void onPicked();
    std::unique_ptr<gwMeasures> page_;
    NUX::COMMON::displaySG scene_;
    NUX::COMMON::pageSceneGate gate_;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> pickHook_;
    std::vector<NUX::MESH::EDITING::editMeshNode*> models_;
};
