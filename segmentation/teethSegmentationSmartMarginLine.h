// Automatic first outlines of the teeth of a jaw: the framework's margin-line
// detection run for every measured tooth from its two mesio-distal points,
// with the curvature precomputed once per jaw, and again for one tooth
// whenever the user moves its guide points.
//
// The detection grows each crown on its own; where neighbouring crowns
// touch, the sampled surface joins them and two crowns can claim the same
// faces. The whole-jaw pass therefore parts the crown regions afterwards
// (each contested face to the crown it lies deeper inside, a band of gum one
// face wide between touching crowns) and takes each region's border as the
// tooth's outline, so the outlines close between touching teeth and follow
// the gum line elsewhere.
#pragma once

#include "framework_types/smartMarginLineDetection.h"
#include "segmentation/jawFrameCheck.h"
#include "platform/os/osTypes.h"

#include <array>
#include <vector>

namespace NUX::SYSTEM {
class callBack;
}

class orthoMarginLinePlugin;

class teethSegmentationSmartMarginLine : public smartMarginLineDetection {
public:
    teethSegmentationSmartMarginLine() = default;
    ~teethSegmentationSmartMarginLine() override = default;

    using smartMarginLineDetection::compute;
    // One tooth, interactive: the guide points are not taken as mesio-distal
    // points; the tooth's stored vertex mask of the whole-jaw pass is handed
    // to the detection. Guide points the user moved (none of the whole-jaw
    // pass's adjusted guide points within 0.05 mm) reshape the crown: one
    // moved outward and lying outside the detected crown is joined to it by
    // the shortest path over the surface (up to 10 mm), widened by one ring
    // of vertices, so the outline grows to take it in; one of two guide
    // points moved inward, toward the other, is detected from where the
    // whole-jaw pass had it and the crown cut off where its outline, pulled
    // in on that side by the distance moved, ends (the largest piece kept),
    // so the outline shrinks. A crown held back in a deep fissure (outline
    // shorter than twice the two guide points' distance) is detected again
    // from the points lifted 1 .. 4 mm toward the occlusal side, as in the
    // whole-jaw pass. True when the outline has control points.
    bool compute(NUX::MESH::EDITING::editMeshNode& mesh, const marginLinePrecomputeData& data,
                 const polylineDescriptor& input, unsigned int jaw, unsigned int tooth, polylineDescriptor& output,
                 indexPairs& pairs, std::vector<unsigned int>& indices) override;

    // Switches of the detection this program sets around each run.
    void setPrecomputeReuse(bool on) { flags[precomputeReuseFlag] = on; }
    void setRefineInput(bool on) { flags[refineInputFlag] = on; }
    void setPerToothRun(bool on) { flags[perToothRunFlag] = on; }

    bool verbose = false;

private:
    friend class orthoMarginLinePlugin;
    static constexpr int precomputeReuseFlag = 0;
    static constexpr int refineInputFlag = 1;
    static constexpr int perToothRunFlag = 2;
};

class orthoMarginLinePlugin {
public:
    // Every input with control points, in increasing index: the detection
    // from it as mesio-distal points (a crown that comes out less than twice
    // its mesio-distal width around is detected again from the two points
    // moved 1, 2, 3 or 4 mm toward the occlusal side, the first that gives a
    // long enough outline kept as the adjusted input); the precompute data receive per input
    // the adjusted input, the outline, its index pairs, indices and vertex
    // mask (inputs without points keep empty entries). Progress 0, 10, then
    // 90 / (inputs with points) per tooth, 100. Returns the number of teeth
    // whose outline came out non-empty.
    static unsigned int set(teethSegmentationSmartMarginLine& detection, NUX::MESH::EDITING::editMeshNode& mesh,
                            unsigned int jaw, const std::vector<smartMarginLineDetection::polylineDescriptor>& inputs,
                            marginLinePrecomputeData& data, NUX::SYSTEM::callBack* progress);
};

// Grows all crowns of the jaw at once from the adjusted inputs of `data`,
// competing with each other and with the gum (a watershed over the
// precomputed concavity, each crown seeded by its core between and near its
// mesio-distal points, the gum by what lies far below or aside of every
// crown and by the mesh border), parts the regions where they touch, and
// replaces each tooth's outline, indices, index pairs and vertex mask in
// `data` by its region's border. Without curvature fields the detection's
// own vertex masks are parted instead. A crown grows no further than a
// little past its mesio-distal points along their line in the occlusal
// plane. A region the sampled surface bridges to its neighbour gives up the
// shortest slit of faces under the contact, so that its one border loop,
// the tooth's outline, alone bounds it. Teeth whose region is lost keep
// their detected outline. Returns how many outlines changed.
unsigned int partTouchingOutlines(const NUX::MESH::EDITING::editMeshNode& mesh, marginLinePrecomputeData& data,
                                  unsigned int jaw);

// The precomputation and the whole-jaw pass: curvature and ridge fields on
// `data` (parameters: curvature, then ridge), the detection on a clone of the
// mesh, the touching crowns parted, the jaw's vertex mask kept. Progress
// 1 ... 100. Returns the number of non-empty outlines.
unsigned int computeAutomaticMarginLines(const std::vector<double>& parameters,
                                         NUX::MESH::EDITING::editMeshNode& mesh, unsigned int jaw,
                                         const std::vector<smartMarginLineDetection::polylineDescriptor>& inputs,
                                         const NUX::wstring& debugFolder, marginLinePrecomputeData& data,
                                         NUX::SYSTEM::callBack* progress);

// The outline page's first pass over a jaw (its worker body): the 16 guide
// polylines (two mesio-distal points for a measured tooth, empty for the
// others) become the adjusted inputs, and every working outline that is
// empty takes the detected outline. Parameters 0.6 and 0.1. Returns the
// number of non-empty detected outlines.
// First the mesh's frame is checked (estimateJawFrame): a mesh that is not
// in the jaw frame is not cut; `frame` (when given) receives the estimate,
// whose inFrame then is false, and the pass returns 0 with the guides, the
// data and the outlines unchanged. The page then shows jawFrameRefusedText
// and offers the alignment (prefillJawFrameAlignment, jawFrameAlignmentState).
unsigned int computeInitialPolylines(
    NUX::MESH::EDITING::editMeshNode& mesh, unsigned int jaw,
    std::array<smartMarginLineDetection::polylineDescriptor, 16>& guides, marginLinePrecomputeData& data,
    std::array<smartMarginLineDetection::polylineDescriptor, 16>& workingOutlines, NUX::SYSTEM::callBack* progress,
    jawFrameEstimate* frame = nullptr);

// The guide editor's change handler for one tooth: the interactive
// detection from the tooth's guide polyline; the tooth's outline, pairs and
// indices in `data` and its working outline are replaced. False (nothing
// replaced) when no outline was found.
bool runSmartMarginLine(NUX::MESH::EDITING::editMeshNode& mesh, unsigned int jaw, unsigned int tooth,
                        const smartMarginLineDetection::polylineDescriptor& guide, marginLinePrecomputeData& data,
                        smartMarginLineDetection::polylineDescriptor& workingOutline);
