/*
 * Builds a packed case from generated arches in stages that depend on each other. An unpacked case
 * folder is written beside the archive, its case.xml is read back, and each jaw's setup is saved
 * under that jaw's Mesh node of the record in memory. The record then replaces case.xml, and the
 * finished folder is packed, so the archive holds both the setups and the nodes that refer to
 * them. A failed step stops the work and hands its reason to the caller.
 */
#include "tests/app/setUpCase.h"

#include "tests/setup/gingivaJawFixture.h"

#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"
#include "setup/setupDescriptor.h"
#include "testing/packedCaseFiles.h"

#include <cmath>
#include <string>
#include <system_error>

namespace fs = std::filesystem;
using NUX::MATH::matrix4;
using NUX::MATH::point3;

namespace {

// Lets a caller report and leave in one return statement; a null error just drops the reason.
bool fail(std::string* error, const std::string& why)
{
    if (error != nullptr)
        *error = why;
    return false;
}

// Position n of a jaw: the front teeth (positions 5 to 10) moved n * 0.4 mm
// outwards and turned n * 2 degrees about the vertical through their centre.
void addLayers(setupDescriptor& setup, int layers)
{
    for (int n = 1; n <= layers; ++n) {
        vsLayerDescriptor& layer = setup.virtualSetup.layers.emplace_back();
        const std::string caption = "Position " + std::to_string(n);
        layer.Caption = NUX::wstring(caption.begin(), caption.end());
        // Every tooth starts the layer reset, so the teeth skipped or not reached below carry no
        // movement.
        for (auto& s : layer.toothStates)
            s.reset();
        for (int t = 5; t <= 10; ++t) {
            const auto& tooth = setup.segmentation.teeth[t];
            // A tooth without faces has no box to take a centre from, so it stays reset.
            if (tooth.fn() == 0)
                continue;
            const auto box = tooth.getEditMesh()->computeBoundingBox();
            const point3<float> c = (box.min + box.max) * 0.5f;
            // Horizontal unit vector from the z axis to the tooth: a centre at (3, 4, z) gives
            // (0.6, 0.8, 0). The floor of 1e-3 keeps the division finite for a centre on the axis.
            const point3<float> outwards =
                point3<float>{c.x, c.y, 0} * (1.0f / std::max(1e-3f, std::hypot(c.x, c.y)));
            const float angle = float(n) * 2.0f * float(M_PI) / 180.0f;
            // Applied left to right: centre to the origin, turn, then back with the shift added.
            // Turning first would swing the tooth about the jaw's origin. Each layer starts from
            // the segmented tooth, not from the layer before, so layer 2 holds the full 4 degrees
            // and 0.8 mm.
            layer.toothStates[static_cast<std::size_t>(t)].transform(
                matrix4<float>::translation(-c) * matrix4<float>::rotation({0, 0, 1}, angle) *
                matrix4<float>::translation(c + outwards * (0.4f * float(n))));
        }
    }
}

} // namespace

bool writeSetUpCaseFile(const fs::path& archive, const setUpCase& kind, std::string* error)
{
    NUX::fixtures::archParams params;
    params.seed = kind.seed;
    params.targetTriangles = kind.triangles;
    const NUX::fixtures::archPair arches = NUX::fixtures::generateArches(params);
    NUX::fixtures::caseInformation information;
    information.id = 3;
    information.texts = {
        {"CID", "CASE000003"}, {"PatientName", "Staged patient"}, {"DoctorName", "Staging clinic"}};
    fs::path folder = archive;
    // Appends to the name without a separator, so "a.ortho" gets the sibling folder
    // "a.ortho.folder".
    folder += ".folder";
    std::error_code ec;
    fs::remove_all(folder, ec);
    std::string why;
    if (!NUX::fixtures::writeCaseFolder(folder, arches.upper.mesh, arches.lower.mesh, information, &why))
        return fail(error, why);

    NUX::IO::XML::xmlDocument record;
    const std::string recordPath = (folder / "case.xml").string();
    if (!record.readFromFile(recordPath) || record.getRootElement() == nullptr)
        return fail(error, "cannot read " + recordPath);
    NUX::IO::XML::xmlElement* meshes = record.getRootElement()->findNode(std::string("ModelSets"));
    // Each lookup passes a null on, so one check after the last covers a node missing at any
    // level.
    meshes = meshes != nullptr ? meshes->findNode(std::string("ModelSet0")) : nullptr;
    meshes = meshes != nullptr ? meshes->findNode(std::string("Meshes")) : nullptr;
    if (meshes == nullptr)
        return fail(error, "the case record has no first model set");
    const NUX::fixtures::archFixture* jaws[2] = {&arches.upper, &arches.lower};
    const NUX::wstring folderText = NUX::OS::fromUtf8(folder.string() + "/");
    for (unsigned int jaw = 0; jaw < 2; ++jaw) {
        NUX::IO::XML::xmlElement* mesh = meshes->findNode("Mesh" + std::to_string(jaw));
        if (mesh == nullptr)
            return fail(error, "the case record has no mesh " + std::to_string(jaw));
        setupDescriptor setup;
        gingivaJawFixture::fillSetup(*jaws[jaw], setup);
        addLayers(setup, kind.layers);
        if (!setup.saveToXML(jaw, mesh, folderText, "Setup", nullptr))
            return fail(error, "cannot write the setup of jaw " + std::to_string(jaw));
    }
    if (!record.writeToFile(recordPath))
        return fail(error, "cannot write " + recordPath);
    if (!NUX::fixtures::writePackedCase(archive, folder, &why))
        return fail(error, why);
    // The archive is complete by now, so a folder that cannot be removed does not fail the call.
    fs::remove_all(folder, ec);
    return true;
}
