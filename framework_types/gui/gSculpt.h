// The sculpt panel: the brush tools (add, remove, smooth), the brush's
// radius, strength and smoothing passes, undo/redo of strokes and "done".
// It holds the sculpt modifier; the page gives it the node to sculpt and the
// history of its state, and forwards the pointer drags to it.
#pragma once

#include "framework_types/gui/gSetValue.h"
#include "framework_types/gui/toolboxPanels.h"

#include "engine_types/mesh/modifier/sculptModifier.h"

#include <map>

namespace NUX::GUI {
class widgetgroup;
}

class gSculpt {
public:
    gSculpt() = default;
    gSculpt(const gSculpt&) = default;
    gSculpt& operator=(const gSculpt&) = delete;
    virtual ~gSculpt() = default;

    // widgetsInit, then the tools as onNew leaves them.
    virtual bool init(NUX::GUI::guiController* gui);
    virtual void setGuiLanguage();
    // The add tool, the default brush, no node and no history.
    virtual void onNew();
    // Loads gSculpt.nui as "gSculpt_..." (ids gSculptBox, gWidgetgroupValues,
    // gToolAdd, gToolRemove, gToolSmooth, gUndo, gRedo, gDone) and the three
    // inputs "gSculpt_radius", "gSculpt_strength", "gSculpt_smooth".
    virtual bool widgetsInit(NUX::GUI::guiController* gui);

    void setAddTool();
    void setRemoveTool();
    void setSmoothTool();
    bool isDrag() const { return modifier.isDrag(); }

    void setUndoRedoDelegate(NUX::ulong32 state, const panelDelegate& d) { undoRedoDelegates[state] = d; }
    void setFinishUndoRedoDelegate(NUX::ulong32 state, const panelDelegate& d) { finishUndoRedoDelegates[state] = d; }
    void setWorkDoneDelegate(NUX::ulong32 state, const panelDelegate& d) { workDoneDelegates[state] = d; }
    void setWorkPartialDoneDelegate(NUX::ulong32 state, const panelDelegate& d) { workPartialDoneDelegates[state] = d; }
    void setSculptDescriptor(NUX::ulong32 state, NUX::MESH::EDITING::MODIFIER::sculptDescriptor* d)
    {
        descriptors[state] = d;
    }
    // Sculpts `node` (null: nothing) in `state`, with the history given for
    // that state (without one, strokes cannot be undone).
    void setActiveState(NUX::ulong32 state, NUX::MESH::EDITING::editMeshNode* node);

    // Pointer drags of the page's view; the end of a stroke calls the state's
    // partial-done delegate.
    void onMouseDragEnter(int x, int y, NUX::MESH::EDITING::ray3f& ray);
    void onMouseDrag(int x, int y, NUX::MESH::EDITING::ray3f& ray);
    void onMouseDragLeave(int x, int y, NUX::MESH::EDITING::ray3f& ray);
    void render(NUX::RENDERING::renderingContext* context);

    void onToolAdd(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onToolRemove(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onToolSmooth(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onUndo(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onRedo(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onDone(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onBrushChange();

    gSetValue radius;
    gSetValue strength;
    gSetValue smoothPasses;
    NUX::SYSTEM::fieldBase<bool> addTool{true};
    NUX::SYSTEM::fieldBase<bool> removeTool{false};
    NUX::SYSTEM::fieldBase<bool> smoothTool{false};
    NUX::SYSTEM::fieldBase<bool> enabled{true};
    NUX::MESH::EDITING::MODIFIER::sculptModifier modifier;
    stateDelegateMap undoRedoDelegates;
    stateDelegateMap finishUndoRedoDelegates;
    stateDelegateMap workDoneDelegates;
    stateDelegateMap workPartialDoneDelegates;
    std::map<NUX::ulong32, NUX::MESH::EDITING::MODIFIER::sculptDescriptor*> descriptors;

private:
    void call(const stateDelegateMap& delegates) const;
    void showTool();
    // Undo or redo one stroke between the two undo/redo delegates.
    bool step(bool undo);
    NUX::ulong32 state_ = 0;
    NUX::GUI::widget* box_ = nullptr;
    NUX::GUI::widgetgroup* values_ = nullptr;
    NUX::GUI::button* add_ = nullptr;
    NUX::GUI::button* remove_ = nullptr;
    NUX::GUI::button* smooth_ = nullptr;
    NUX::GUI::button* undo_ = nullptr;
    NUX::GUI::button* redo_ = nullptr;
    NUX::GUI::button* done_ = nullptr;
};
