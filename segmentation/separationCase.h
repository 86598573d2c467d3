// What the tooth-separation pages need of the open case, given by the
// program: the jaw's arch mesh, its mesio-distal measures and segmentation
// record in the as-scanned model set, the staged work that a new separation
// makes obsolete, the auxiliary root and bone models, and the main window's
// three-point alignment. The pages hold no pointer into the case beyond a
// call, so a case opened meanwhile is seen at the next call.
#pragma once

#include "engine_types/math/matrix.h"
#include "platform/os/osTypes.h"
#include "segmentation/toothOutlineTypes.h"

#include <array>
#include <vector>

namespace NUX::MESH::EDITING {
class editMeshNode;
}
class applicationInterface;
class gToolboxTeeth;
class gwWizardContainer123Align;
class toothSegmentationDescriptor;

class separationCase {
public:
    using outlines = std::array<NUX::SEGMENTATION::outlinePolyline, 16>;
    virtual ~separationCase() = default;

    virtual applicationInterface* application() = 0;
    // The jaw's segmentation record in the as-scanned model set; null without one.
    virtual toothSegmentationDescriptor* jawRecord(unsigned int jaw) = 0;
    // The jaw's arch mesh in the as-scanned model set; null without a case.
    virtual NUX::MESH::EDITING::editMeshNode* archMesh(unsigned int jaw) = 0;
    // Per tooth position the mesio-distal measure (two points when measured).
    virtual outlines measuring(unsigned int jaw) = 0;
    // Moves both arch meshes and their measures by m (row vectors, p * m):
    // the scan placed in the jaw frame by the alignment. Both arches move, so
    // that they stay in occlusion.
    virtual void transformArches(const NUX::MATH::matrix4<float>& m) = 0;
    // The crown number shown for a tooth position.
    virtual unsigned int crownNumber(unsigned int jaw, unsigned int tooth) = 0;
    // True when the jaw has stages or aligner models that a new separation
    // makes obsolete.
    virtual bool hasStagedWork(unsigned int jaw) = 0;
    // Empties the jaw's time line and aligner models; their files go into files.
    virtual void discardStagedWork(unsigned int jaw, std::vector<NUX::wstring>& files) = 0;
    // Files the next save deletes.
    virtual void deleteAfterSave(const std::vector<NUX::wstring>& files) = 0;
    // The case's auxiliary root model of the jaw (null or empty when none).
    virtual NUX::MESH::EDITING::editMeshNode* auxRootMesh(unsigned int jaw) = 0;
    // Moves the jaw's auxiliary root and bone models by m.
    virtual void transformAuxModels(unsigned int jaw, const NUX::MATH::matrix4<float>& m) = 0;
    // The main window's three-point alignment (state 1096); null when none.
    virtual gwWizardContainer123Align* alignment() = 0;
    // The main window's tooth chart; null when none.
    virtual gToolboxTeeth* teethChart() = 0;
    // The separation of the jaw was stored: the main window's scene and stage
    // lists let go of the old meshes (called on the GUI thread before the
    // record changes).
    virtual void releaseScene() = 0;
};
