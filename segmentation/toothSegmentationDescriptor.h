// The segmentation of one jaw into teeth: per tooth position (0..15) the
// drawn and the cut outline, local frame, rotation centre, dimensions, root
// and the meshes of the cut (tooth, tooth with root, extraction plug), plus
// the jaw's gingiva. It saves itself as the element "toothSegmentation"
// beside its mesh files, reads itself back, clones, transforms rigidly, and
// tells whether the jaw is completely segmented.
//
// A tooth counts as segmented when its user outline has a control point.
// Mesh file names read from XML are kept only when they stay inside the case
// folder; tooth ids of the older "ToothId" form only when they lie in 0..15.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/mesh/globalManipulatorState.h"
#include "framework_types/modelDataBase.h"
#include "framework_types/stepDataBase.h"
#include "segmentation/rootDescriptor.h"
#include "segmentation/toothDimensionDescriptor.h"
#include "segmentation/toothOutlineTypes.h"
#include "segmentation/toothRotationCenterDescriptor.h"

#include <array>
#include <vector>

class toothSegmentationDescriptor : public stepDataBase {
public:
    using polylineDescriptor = NUX::SEGMENTATION::outlinePolyline;
    using polylineControlPointPositionModifierManager = NUX::SEGMENTATION::outlineNetwork;
    using cycle = NUX::SEGMENTATION::outlineCycle;
    static constexpr int toothCount = 16;

    toothSegmentationDescriptor();
    toothSegmentationDescriptor(const toothSegmentationDescriptor&) = default;
    toothSegmentationDescriptor& operator=(const toothSegmentationDescriptor&) = default;
    ~toothSegmentationDescriptor() override = default;

    using stepDataBase::cloneTo;
    using stepDataBase::load;
    using stepDataBase::openFromXML;
    using stepDataBase::saveCopyToXML;
    using stepDataBase::saveToXML;

    // Every member to its default.
    void onNew() override;
    // Teeth T, cut outlines C, user outlines U and plugs P counted over the
    // 16 positions: T > 0, C = T, U = C, P = T, and a gingiva present.
    bool isValid() const override;

    // True when a model list or a root still has files to load.
    virtual bool needToLoad();
    // Loads every mesh from folder (teeth and roots in the teeth colour, plugs
    // and gingiva in the gingiva colour), reporting a fifth of progressShare
    // before each group, and measures the teeth when no dimension is valid.
    // True whatever the files give (a jaw with missing files stays invalid).
    virtual bool load(applicationInterface* application, const NUX::wstring& folder, int jaw, float progressShare,
                      NUX::SYSTEM::callBack* progress);
    // The same from the folder of the work sheet's as-scanned model set;
    // false without an application, work sheet or model set.
    virtual bool load(applicationInterface* application, int jaw, float progressShare,
                      NUX::SYSTEM::callBack* progress);
    // Deep copy into target; files collects the model files target dropped.
    virtual void cloneTo(toothSegmentationDescriptor* target, std::vector<NUX::wstring>& files) const;
    virtual bool saveToXML(int jaw, NUX::IO::XML::xmlElement* parent, const NUX::wstring& folder);
    // Adds "toothSegmentation" under parent and writes the mesh files into
    // folder; with copies, every file gets a new name appended to copies.
    // False when parent is null or a mesh file could not be written.
    virtual bool saveToXML(int jaw, NUX::IO::XML::xmlElement* parent, const NUX::wstring& folder,
                           std::vector<NUX::wstring>* copies);
    virtual bool saveCopyToXML(int jaw, NUX::IO::XML::xmlElement* parent, const NUX::wstring& folder,
                               std::vector<NUX::wstring>* copies);
    // Resets, then reads the child "toothSegmentation" of parent (defaults
    // when absent). ids receives the older "ToothId" list (empty otherwise),
    // by which teeth and plug files are renumbered. Always true.
    virtual bool openFromXML(NUX::IO::XML::xmlNode* parent, std::vector<int>& ids);

    // Ascending indices of the segmented teeth; returns their count.
    unsigned int getSegmentedTeeth(std::vector<unsigned int>& teethOut) const;
    unsigned int countSegmentedTeeth() const;
    // The manipulator pose of a tooth (0..15): the reset pose moved by the
    // tooth's local-origo matrix, then by the translation to its rotation
    // centre. A tooth index outside 0..15 gives the reset pose.
    void getToothManipulatorState(NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState& state,
                                  unsigned int tooth) const;
    // Applies the rigid transform m to every outline and mesh; the frames
    // take m's rotation; the rotation centres of teeth with a crown mesh are
    // computed again, those of teeth without one move with m.
    void transform(int jaw, const NUX::MATH::matrix4<float>& m);

    std::array<polylineDescriptor, toothCount> userOutlines;
    std::array<polylineDescriptor, toothCount> cutOutlines;
    polylineControlPointPositionModifierManager trimLineManager;
    std::vector<cycle> cycles;
    std::array<NUX::MATH::matrix4<float>, toothCount> localOrigo;
    std::array<toothRotationCenterDescriptor, toothCount> rotationCenters;
    std::array<toothDimensionDescriptor, toothCount> dimensions;
    modelDataBase teeth;
    std::array<rootDescriptor, toothCount> roots;
    modelDataBase toothRoots;
    modelDataBase extractionPlugs;
    modelDataBase gingiva;
};
