// A separated synthetic patient for the roads past tooth separation: both
// arches cut by their face labels into gingiva and one crown per tooth (the
// ground truth of the fixture), each tooth with its margin as outline, its
// rotation centre at the crown centre and its local frame from the fixture's
// axes, written as a packed case the program opens with its Open command.
#pragma once

#include "setup/setupDescriptor.h"
#include "tests/setup/gingivaJawFixture.h"

#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"
#include "testing/archGenerator.h"
#include "testing/meshFiles.h"
#include "testing/packedCaseFiles.h"

#include <filesystem>
#include <string>

namespace separatedCase {

namespace fs = std::filesystem;
using NUX::MATH::point3;

using gingivaJawFixture::cutByLabel;
using gingivaJawFixture::positionOf;
using gingivaJawFixture::toPoint;

// The jaw of `arch` as a separated setup record.
inline void fillSetup(const NUX::fixtures::archFixture& arch, setupDescriptor& setup)
{
    auto& seg = setup.segmentation;
    for (const auto& t : arch.teeth) {
        const int i = positionOf(t.fdi);
        if (i < 0 || i >= 16)
            continue;
        cutByLabel(arch, t.fdi, seg.teeth[i]);
        seg.toothRoots[i] = seg.teeth[i];
        seg.extractionPlugs[i] = seg.teeth[i];
        for (const auto& p : t.meshMargin) {
            seg.cutOutlines[std::size_t(i)].controlPoints.emplace_back(toPoint(p), 0u, 0u);
            seg.userOutlines[std::size_t(i)].controlPoints.emplace_back(toPoint(p), 0u, 0u);
        }
        // Frame rows: x buccal, y occlusal, z = x × y (a right-handed
        // frame: mesial on the patient's left side, distal on the right).
        NUX::MATH::matrix4<float> frame(true);
        const NUX::fixtures::vec3& x = t.buccal;
        const NUX::fixtures::vec3& y = t.occlusal;
        const NUX::fixtures::vec3 z{x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x};
        const NUX::fixtures::vec3 rows[3] = {x, y, z};
        for (int r = 0; r < 3; ++r) {
            frame(r, 0) = float(rows[r].x);
            frame(r, 1) = float(rows[r].y);
            frame(r, 2) = float(rows[r].z);
        }
        seg.localOrigo[std::size_t(i)] = frame;
        seg.rotationCenters[std::size_t(i)].RotationCenter = toPoint(t.centre);
        auto& d = seg.dimensions[std::size_t(i)];
        d.vestibular.Height = d.lingual.Height = float(t.size.z);
        d.vestibular.Width = d.lingual.Width = float(t.size.x);
    }
    cutByLabel(arch, 0, seg.gingiva[0]);
}

struct options {
    std::uint64_t seed = 3;
    int triangles = 12000;
    std::string pid = "P-0007", cid = "CASE000007";
    std::string firstName = "Ada", secondName = "Lovelace";
};

// Writes the packed case at archive; false with the reason in error.
inline bool write(const fs::path& archive, const options& o = {}, std::string* error = nullptr)
{
    NUX::fixtures::archParams params;
    params.seed = o.seed;
    params.targetTriangles = o.triangles;
    const NUX::fixtures::archPair arches = NUX::fixtures::generateArches(params);
    fs::path folder = archive;
    folder += ".folder";
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    const NUX::fixtures::archFixture* jaws[2] = {&arches.upper, &arches.lower};
    std::string meshes;
    for (unsigned int jaw = 0; jaw < 2; ++jaw) {
        const std::string name = jaw == 0 ? "upper.stl" : "lower.stl";
        if (!NUX::fixtures::writeStl(folder / name, jaws[jaw]->mesh, true, error))
            return false;
        setupDescriptor setup;
        fillSetup(*jaws[jaw], setup);
        NUX::IO::XML::xmlDocument document;
        const std::string tag = "Mesh" + std::to_string(jaw);
        NUX::IO::XML::xmlElement* mesh = NUX::IO::XML::xmlElement(tag).connect(&document, true);
        mesh->setAttribute("MeshFilename", name);
        if (!setup.saveToXML(jaw, mesh, NUX::OS::fromUtf8(folder.string() + "/"), "Setup", nullptr)) {
            if (error != nullptr)
                *error = "the setup of jaw " + std::to_string(jaw) + " could not be written";
            return false;
        }
        std::string text = document.writeToString();
        const std::size_t start = text.find("<" + tag);
        meshes += start == std::string::npos ? text : text.substr(start);
    }
    const std::string record = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CASE Id=\"7\" Version=\"2\"><ModelSets>"
                               "<ModelSet0 LocalOrigo=\"1\"><Meshes>" +
                               meshes + "</Meshes></ModelSet0></ModelSets></CASE>\n";
    const std::string info = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<INFO PID=\"" + o.pid + "\" CID=\"" + o.cid +
                             "\" PatientFirstName=\"" + o.firstName + "\" PatientSecondName=\"" + o.secondName +
                             "\" PatientName=\"" + o.firstName + " " + o.secondName + "\"/>\n";
    NUX::IO::XML::xmlDocument check;
    for (const auto& [file, text] : {std::pair{"case.xml", record}, std::pair{"info.xml", info}}) {
        std::FILE* f = std::fopen((folder / file).string().c_str(), "wb");
        if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
            if (f != nullptr)
                std::fclose(f);
            if (error != nullptr)
                *error = std::string("cannot write ") + file;
            return false;
        }
        std::fclose(f);
    }
    const bool packed = NUX::fixtures::writePackedCase(archive, folder, error);
    fs::remove_all(folder, ec);
    return packed;
}

} // namespace separatedCase
