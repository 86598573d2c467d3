// Three-point alignment: three points picked on a fixed mesh and the
// matching three on a moving mesh give the rigid placement that brings the
// moving mesh onto the fixed one (its triangle's centroid onto the other's,
// their planes and first edges lined up). The container keeps both meshes,
// the points and the moving matrix with undo and redo; gw123AlignPreview
// shows the two meshes and gw123Align the result.
#pragma once

#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/pages/gwPreview.h"

#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/matrix.h"
#include "engine_types/mesh/triMesh.h"
#include "engine_types/system/undoRedoStack.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The rigid placement (row-vector matrix, p * M) taking the triangle
// `moving` onto `fixed`; false (identity) when either triangle is degenerate.
bool threePointAlignment(const std::array<NUX::MATH::point3<float>, 3>& fixed,
                         const std::array<NUX::MATH::point3<float>, 3>& moving, NUX::MATH::matrix4<float>& placement);

class gw123AlignPreview : public gwPreview {
public:
    struct pickRecord {
        NUX::MATH::point3<float> point{0.0f, 0.0f, 0.0f};
        std::uint64_t model = 0, face = 0, order = 0;
    };
    gw123AlignPreview(NUX::SYSTEM::winBase* parent, const std::string& name, NUX::CAM::trackballNode* trackball);
    bool init() override;
    void draw() override;
    void onNew() override;
    void setTrackBallReset() override;
    void onLastMileRender() override;
    void onUndo(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onRedo(const NUX::SYSTEM::INPUT::inputEvent* event) override;

    std::vector<pickRecord> picks;
    std::uint32_t pickedFixed = 0, pickedMoving = 0;
    std::uint64_t resets = 0, renders = 0;
};

class gw123Align : public gwAppWindowInterface {
public:
    gw123Align(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, const std::string& name);
    bool init() override;
    void setGuiLanguage() override;
    void draw() override;
    void show() override;
    void onNew() override;
    // Loads gw123Align.nui (ids gPanel, gInfo, gAlign, gUndo, gRedo).
    bool widgetsInit() override;
    void onLastMileRender() override;
    void onUndo(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onRedo(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void showInfo(const NUX::wstring& text);

    std::uint64_t reserved = 0;
    std::array<std::uint8_t, 16> plain{};
    NUX::MATH::axisAlignedBox3<float> box;
    class gwWizardContainer123Align* aligner = nullptr;
    std::uint64_t aligned = 0;

private:
    void onAlign(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onUndoClick(const NUX::SYSTEM::INPUT::inputEvent* e) { onUndo(e); }
    void onRedoClick(const NUX::SYSTEM::INPUT::inputEvent* e) { onRedo(e); }
    std::string name_;
    NUX::GUI::label* info_ = nullptr;
};

class gwWizardContainer123Align : public gwWizardContainer {
public:
    gwWizardContainer123Align(NUX::SYSTEM::winBase* parent, const std::string& name, NUX::CAM::trackballNode* trackball);
    ~gwWizardContainer123Align() override;

    void setGuiLanguage() override;
    void show() override;
    // No meshes, no points, the identity placement.
    void onNew() override;
    void onPrev(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    // With a completion delegate (delegateHandle) set, Next calls it in
    // place of going to the next state.
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onCancel(const NUX::SYSTEM::INPUT::inputEvent* event) override;

    // The meshes (copied as triangle meshes); false for a null mesh.
    bool setFixed(const NUX::MESH::meshInterface* mesh, const NUX::wstring& name);
    bool setMoving(const NUX::MESH::meshInterface* mesh, const NUX::wstring& name);
    // Point i (0..2) of the fixed or moving triangle.
    void setFixedPoint(std::size_t i, const NUX::MATH::point3<float>& p) { fixedPoints_[i % 3] = p; }
    void setMovingPoint(std::size_t i, const NUX::MATH::point3<float>& p) { movingPoints_[i % 3] = p; }
    // Computes the moving matrix from the points (undoable); false for a
    // degenerate triangle (matrix unchanged).
    bool align();
    bool undo() { return undoRedo.undo(); }
    bool redo() { return undoRedo.redo(); }

    NUX::MESH::POSTPROCESSING::triMesh* getFix() { return &fixed; }
    NUX::MESH::POSTPROCESSING::triMesh* getMov() { return &moving; }
    NUX::MATH::matrix4<float> getMovMat() const { return movingMatrix; }
    gw123Align* getPage() const { return page_.get(); }

    NUX::SYSTEM::undoRedoStack undoRedo;
    NUX::MATH::matrix4<float> movingMatrix{true};
    NUX::wstring fixedName;
    NUX::MESH::POSTPROCESSING::triMesh fixed;
    NUX::wstring movingName;
    NUX::MESH::POSTPROCESSING::triMesh moving;

protected:
    bool widgetsInit() override;

private:
    void restore(void* matrix);
    std::unique_ptr<gw123Align> page_;
    std::array<NUX::MATH::point3<float>, 3> fixedPoints_{}, movingPoints_{};
};
