// The arch-length page (state 9): the user places points along one arch,
// the page draws the smooth curve through them with its length, keeps an
// undo history of the curve, and Next stores it as the arch's length line in
// the case's first model set. gwWizardContainerArcMS is the container of the
// state; the program tells it where the case's lines and arch meshes are.
#pragma once

#include "analysis/measurePointDrag.h"

#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/pages/gwDisplaySG.h"

#include "engine_types/mesh/polylineDescriptor.h"
#include "engine_types/mesh/polylineNode.h"
#include "engine_types/system/engineBase.h"
#include "engine_types/system/undoRedoStack.h"

#include <memory>

namespace NUX::GUI {
class button;
class label;
}
class gwWizardContainerArcMS;

class gwMeasuresArc : public NUX::COMMON::gwDisplaySG {
public:
    gwMeasuresArc(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, gwWizardContainerArcMS& container);
    ~gwMeasuresArc() override;

    // Loads arcMeasures.nui under "arcMeasures_" (ids gToolbox,
    // gLabelLenght, gSeparator0, gWidgetgroupCommand, gClear, gUndo, gRedo).
    bool widgetsInit() override;
    void setGuiLanguage() override;
    bool update() override;
    void draw() override {}
    // Loads the shown arch's stored curve; it is the first undo record.
    void show() override;
    // No curve, no history, no arch.
    void onNew() override;
    // Stores the curve (an empty one too) as the arch's length line.
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onUndo(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onRedo(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    // The state was left: the arch takes no more picks.
    void leave();

    // A click on the arch at `p`: a point at the end of the curve. False
    // while BUSY or without an arch.
    bool addPoint(const NUX::MATH::point3<float>& p, unsigned int face);
    // Point `index` moved to `p` (a drag); false when there is no such point.
    bool movePoint(std::size_t index, const NUX::MATH::point3<float>& p);
    void onClear(const NUX::SYSTEM::INPUT::inputEvent* event);
    // A record of the curve, unless BUSY or the newest record holds the
    // same points.
    void pushUndoRecord();

    // Length of the smooth curve through the points, in millimetres.
    float curveLength() const;
    // "<text 839>: <length, six significant digits> mm".
    static NUX::wstring lengthText(float length);
    const NUX::MESH::EDITING::MODIFIER::polylineDescriptor& getCurve() const { return curve_; }
    unsigned int getShownArch() const { return arch_; }
    NUX::GUI::label* getLengthLabel() const { return length_; }
    // The editor that right drags in the 3D view go to while the page is shown.
    NUX::MESH::EDITING::MANIPULATOR::measurePointDrag& pointDrag() { return drag_; }

    NUX::SYSTEM::undoRedoStack undoStack{0xA00000};

private:
    void restorePolyline(NUX::MESH::EDITING::MODIFIER::polylineDescriptor* polyline);
    void onUndoItem(const NUX::SYSTEM::INPUT::inputEvent* event) { onUndo(event); }
    void onRedoItem(const NUX::SYSTEM::INPUT::inputEvent* event) { onRedo(event); }
    void onPicked();
    void changed();
    void updateUndoEnabled();
    bool busy() const;

    gwWizardContainerArcMS& container_;
    NUX::MESH::EDITING::editMeshNode* archMesh_ = nullptr;
    unsigned int arch_ = 0;
    NUX::MESH::EDITING::MODIFIER::polylineDescriptor curve_;
    NUX::GUI::label* length_ = nullptr;
    NUX::GUI::button* clear_ = nullptr;
    NUX::GUI::button* undo_ = nullptr;
    NUX::GUI::button* redo_ = nullptr;
    NUX::SG::node linesRoot_;
    NUX::MESH::EDITING::polylineNode line_;
    NUX::MESH::EDITING::MANIPULATOR::measurePointDrag drag_;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> pickHook_;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> restoreHook_;
};

class gwWizardContainerArcMS : public gwWizardContainer {
public:
    static constexpr NUX::ulong32 myStateNumber = 9;

    gwWizardContainerArcMS(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball);
    ~gwWizardContainerArcMS() override;

    void setGuiLanguage() override;
    void show() override;
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;

    gwMeasuresArc* getPage() const { return page_.get(); }

    // ---- what the program provides
    virtual unsigned int shownArch() = 0;
    virtual void setShownArch(unsigned int arch) = 0;
    // The arch-length line stored for an arch in the first model set (null without a case).
    virtual NUX::MESH::EDITING::MODIFIER::polylineDescriptor* storedCurve(unsigned int arch) = 0;
    virtual NUX::MESH::EDITING::editMeshNode* archMesh(unsigned int arch) = 0;

protected:
    bool widgetsInit() override;

private:
    void onStateChanged(NUX::SYSTEM::engineBase<bool>* rule);
    std::unique_ptr<gwMeasuresArc> page_;
    NUX::SYSTEM::engineBase<bool> stateRule_;
    bool loaded_ = false;
};
