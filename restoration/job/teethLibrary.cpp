/*
 * Loads the crown meshes of a named library into two jaw tables of 16 positions and marks each
 * mesh's feature vertices. loadLibrary finds the application folder and hands over to
 * loadLibraryFrom, which empties the object before it reads anything. Feature points are computed
 * at load time and stored as a 0/1 vertex channel, which anatomyFeaturePointsOf later turns back
 * into vertex indices. getCrown hands out plain pointers while the tables keep shared ownership.
 */
#include "restoration/job/teethLibrary.h"

#include "restoration/dentalengine/computeAnatomyFeaturePointsFunctor.h"

#include "engine_types/gui/winBase.h"
#include "framework_types/modelDataBase.h"
#include "framework_types/workSheet.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <cstdio>
#include <string>

namespace NUX::PONTICA {

std::vector<unsigned> anatomyFeaturePointsOf(const MESH::editMesh& mesh)
{
    std::vector<unsigned> points;
    // Values 0, 1, 0, 1 on a mesh without deleted vertices give 1 and 3. Deleted vertices are
    // skipped, and so are values past the vertex count.
    for (const auto& c : mesh.vertexChannels()) {
        if (c.name != anatomyFeaturePointsChannel || c.components != 1)
            continue;
        for (std::size_t v = 0; v < c.values.size() && v < mesh.vn(); ++v)
            if (c.values[v] != 0.0f && !mesh.isVertDeleted(static_cast<ulong32>(v)))
                points.push_back(static_cast<unsigned>(v));
    }
    return points;
}

void teethLibrary::loadLibrary(applicationInterface*, const wstring& name)
{
    wstring folder;
    SYSTEM::winBase::getApplicationPath(folder);
    loadLibraryFrom(folder, name);
}

void teethLibrary::loadLibraryFrom(const wstring& applicationFolder, const wstring& name)
{
    // The name is stored and the tables filled with nulls before the name is checked, so a refused
    // name still shows in getLibraryName while isNull returns true.
    clear();
    name_ = name;
    upper_.assign(16, nullptr);
    lower_.assign(16, nullptr);
    // The name becomes a folder name: it must not reach outside the library.
    const std::string narrowName = OS::toUtf8(name);
    // The separator test is needed as well: "a/b" stays inside the library folder but names a
    // folder two levels down.
    if (!OS::isConfinedRelativePath(name) || narrowName.find_first_of("/\\") != std::string::npos) {
        std::printf("teethLibrary::loadLibrary: %s is not a library name\n", narrowName.c_str());
        return;
    }
    const std::string base = OS::toUtf8(applicationFolder) + "//teethLibrary//" + narrowName + "//";
    for (int jaw = 0; jaw < 2; ++jaw) {
        auto& crowns = jaw == 0 ? upper_ : lower_;
        for (unsigned position = 0; position < 16; ++position) {
            const unsigned number = workSheet::getCrownNumber(static_cast<workSheet::CROWN_SET>(jaw),
                                                              applicationSettingsInterface::CROWN_NUMERATION_FDI,
                                                              position);
            const std::string file = base + std::to_string(number) + ".tlm";
            if (!SYSTEM::winBase::fileExists(file))
                continue;
            auto mesh = std::make_shared<MESH::EDITING::editMeshNode>();
            if (!readModelFile(*mesh, OS::fromUtf8(file))) {
                std::printf("teethLibrary::loadLibrary: cannot read %s\n", file.c_str());
                continue;
            }
            std::vector<unsigned> points;
            DENTALENGINE::computeAnatomyFeaturePointsFunctor()(*mesh, points);
            MESH::editMesh& m = *mesh->getEditMesh();
            // Channels of this name that came with the file go first, or anatomyFeaturePointsOf
            // would report their points too. erase returns the next element, so the iterator
            // advances only when nothing was removed.
            for (auto it = m.vertexChannels().begin(); it != m.vertexChannels().end();)
                it = it->name == anatomyFeaturePointsChannel ? m.vertexChannels().erase(it) : it + 1;
            auto& channel = m.addVertexChannel(anatomyFeaturePointsChannel, 1);
            channel.values.assign(m.vn(), 0.0f);
            for (unsigned v : points)
                channel.values[v] = 1.0f;
            mesh->setName(std::to_string(number));
            crowns[position] = std::move(mesh);
        }
    }
}

void teethLibrary::clear()
{
    upper_.clear();
    lower_.clear();
    name_.clear();
}

bool teethLibrary::isNull() const
{
    for (const auto& m : upper_)
        if (m)
            return false;
    for (const auto& m : lower_)
        if (m)
            return false;
    return true;
}

MESH::EDITING::editMeshNode* teethLibrary::getCrown(std::uint64_t jaw, std::uint64_t position) const
{
    const auto& crowns = jaw == 0 ? upper_ : lower_;
    // Any jaw other than 0 selects the lower table above, so larger values must be refused here.
    // The size test also covers a cleared library, whose tables have no entries.
    if (jaw > 1 || position >= crowns.size())
        return nullptr;
    return crowns[position].get();
}

} // namespace NUX::PONTICA
