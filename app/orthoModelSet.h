// One model set of the case document: the framework model set plus the
// measurements of both arches and the two per-jaw setups (index 0 upper,
// 1 lower). Inside each jaw's mesh element ("Mesh0", "Mesh1") of the case
// record it reads and writes "MeasurementTeeth", "MeasurementArch" and
// "Setup"; the sections and free measures of the set go beside them in
// "Meshes" ("Sections", "FreeMeasurements"; the earlier "FreeMeasures" form,
// one polyline per child, is read too), and the virtual bases of both jaws
// ("VirtualBase") when the set has them.
#pragma once

#include "analysis/measurementTeethData.h"
#include "framework_types/measuresDescription.h"
#include "framework_types/modelSet.h"
#include "framework_types/sectionDescriptor.h"
#include "setup/setupDescriptor.h"
#include "virtual_base/virtualBaseComputation.h"

class orthoModelSet : public modelSet {
public:
    orthoModelSet(AUX_MODEL_TYPE kind, const NUX::wstring& casePath);
    ~orthoModelSet() override = default;

    // The framework reset; empties the measure lines, the tooth measurements,
    // the sections, the free measures and both setups; transforms become
    // identity.
    void onNew() override;
    // Moves each jaw's measure line, tooth measurements and segmentation by
    // that jaw's matrix (upper, lower).
    void transform(const std::vector<NUX::MATH::matrix4<float>>& matrices) override;
    void transform(const NUX::MATH::matrix4<float>& matrix) override;
    // With swap, every per-jaw item of jaw 0 goes to jaw 1 of the target and
    // the reverse.
    void cloneTo(modelSet* target, bool swap, std::vector<NUX::wstring>& files) const override;
    // False when a mesh file of the set or of a setup could not be written.
    bool saveToXML(NUX::IO::XML::xmlElement& element, const NUX::wstring& folder,
                   NUX::SYSTEM::callBack* progress) override;
    // Reads the model-set element. False for a malformed date or transform,
    // and for a mesh file name that leaves the case folder (both names are
    // then dropped).
    bool openFromXML(NUX::IO::XML::xmlElement& element, NUX::SYSTEM::callBack* progress) override;

    // A file name from a case record that stays inside the case folder: not
    // empty, relative, no drive, no ".." component.
    static bool isSafeCaseFileName(const NUX::wstring& name);

    NUX::MESH::EDITING::MODIFIER::polylineDescriptor archMeasureLines[2];
    measurementTeethData teethMeasurements[2];
    NUX::COMMON::sectionDescriptor sections;
    measuresDescription freeMeasures;
    setupDescriptor setups[2];
    // The virtual bases of the set's arches, kept by the virtual base page.
    bool hasVirtualBases = false;
    NUX::ORTHOENGINE::virtualBaseComputation::virtualBaseComputationCurrentState virtualBases;

private:
    // The per-jaw children of "Mesh0" / "Mesh1".
    void readJawElement(int jaw, NUX::IO::XML::xmlElement& mesh, NUX::SYSTEM::callBack* progress);
};
