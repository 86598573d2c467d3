// The sculpt step (state 1087): finished restoration meshes of the job
// reshaped with the sculpt page's brushes. Whoever opens the page writes per
// tooth which mesh may be edited (its edit kind) and which meshes are shown
// beside it (its show flags), sets the container's states and asks
// itsPossibleToshow. The page edits clones in its working copy; a stroke
// works on the editable mesh under the pointer. Next writes exactly the
// edited meshes back into the job; Prev undoes every stroke.
#pragma once

#include "engine_types/system/engineBase.h"
#include "engine_types/system/flags.h"
#include "framework_types/pages/gwSculpt.h"
#include "restoration/job/treatment.h"
#include "restoration/steps/stepFrame.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace NUX::PONTICA {

class gwMySculpt : public gwSculpt {
  public:
    // Edit kinds (the display scene's restoration mesh types); none: 24.
    enum editKind : std::int32_t {
        EDIT_ADAPTED = 6,
        EDIT_SHRUNK = 7,
        EDIT_MINIMUM_THICKNESS = 10,
        EDIT_MERGED = 11,
        EDIT_NONE = 24
    };
    // Show flags of a slot.
    enum showFlag : int {
        SHOW_BOTTOM = 8,
        SHOW_INTERFACE = 16,
        SHOW_BORDER = 32,
        SHOW_MINIMUM_THICKNESS = 64,
        SHOW_ADAPTED = 256,
        SHOW_SHRUNK = 512,
        SHOW_MERGED = 2048
    };
    struct sculptSlot {
        std::int32_t editKind = EDIT_NONE;
        SYSTEM::flags<int> show;
    };
    static constexpr NUX::ulong32 sculptState = 1087;
    static constexpr int nothingToSculptText = 10537;

    gwMySculpt(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job, const std::string& name);
    gwMySculpt(const gwMySculpt&) = delete;
    gwMySculpt& operator=(const gwMySculpt&) = delete;
    ~gwMySculpt() override;

    // The editable meshes to the brush, the others beside them, the view
    // framed on both jaws' restorations.
    void show() override;
    // Slots, working copy and strokes back to new; the brush defaults.
    void onNew() override;
    // Writes the edited meshes into the job (nothing else of it changes);
    // BUSY false. The container then asks for its next state.
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    void onCancel(const SYSTEM::INPUT::inputEvent*) override {}
    // The sculpt page's widgets; the page shows whenever state 1087 is entered.
    bool widgetsInit() override;

    // Clones the job into the working copy and makes each slot's editable
    // mesh the working copy's own. False when no slot has an editable mesh
    // with faces: the page is reset and text 599 shown.
    bool itsPossibleToshow();
    // The openers' slot tables: every merged job with faces editable (the
    // merging step and the designer's sculpt command); after the shrinking:
    // the shrunk copings and reduced pontics (types 0, 3), the adapted crowns
    // (1, 4) and the minimum-thickness crowns (2), with their borders,
    // interfaces and minimum-thickness crowns beside them.
    void slotsForMergedJobs();
    void slotsAfterShrinking();

    // The editable mesh of a slot in the working copy (null: none).
    MESH::EDITING::editMeshNode* editableMesh(std::uint32_t jaw, std::uint32_t position) const;
    std::vector<MESH::EDITING::editMeshNode*> editableMeshes() const;

    std::array<sculptSlot, 32> sculptSlots{};
    treatment* job = nullptr;
    treatment workingTreatment;
    // The scene types that hold an editable mesh.
    std::array<bool, 24> distanceTypes{};

  protected:
    void chooseStrokeMesh(const MESH::EDITING::ray3f& ray) override;
    void meshesChanged() override;

  private:
    // The list of the working copy (or of `from`) that edit kind `kind`
    // names for a slot; null for none.
    static modelDataBase* listOf(treatment& from, std::int32_t kind, std::uint32_t jaw,
                                 std::uint32_t position);
    void buildScene();

    void evaluateVisible(SYSTEM::engineBase<bool>* rule);

    std::vector<MESH::EDITING::editMeshNode*> pickables_;
    std::array<MESH::EDITING::editMeshNode, 2> stones_;
    SYSTEM::engineBase<bool> visibleRule_;
    bool visibleNow_ = false;
};

// The one sculpt container of the designer (index 1 of the toolbar).
class gwWizardContainerMySculpt : public gwWizardContainerSculpt, public stepShowTest {
  public:
    gwWizardContainerMySculpt(SYSTEM::winBase* parent, treatment* job, CAM::trackballNode* camera);
    ~gwWizardContainerMySculpt() override;

    gwMySculpt* getWindow() const { return static_cast<gwMySculpt*>(getPage()); }
    bool itsPossibleToShow(bool report) override;

    treatment* job = nullptr;

  protected:
    std::unique_ptr<gwSculpt> createPage() override;
};

} // namespace NUX::PONTICA
