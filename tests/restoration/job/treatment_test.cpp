/*
 * Exercises the whole job: writing it to XML with its meshes beside it, reading it back, resetting
 * it, cloning it and dropping results that a changed step makes out of date. threeUnitBridge is
 * the common starting point, an upper bridge with meshes, connectors, a stitched connector and a
 * merged job. Reading has two stages: readFromXmlFile restores the records and file names, then
 * loadAll brings in the meshes. Writing is what gives each mesh its file name, so a test that
 * needs names has to write first. Other tests check that a failed or empty write leaves an older
 * file as it was.
 */
#include "restoration/job/treatment.h"

#include "engine_types/io/xmlNode.h"
#include "tests/restoration/restorationFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace NUX::PONTICA;
using restorationFixtures::scratchFolder;
namespace fs = std::filesystem;

namespace {

// Not const, because the job reader takes a plain pointer to it. The folder is meant not to exist,
// so no installed settings can change the results.
toothSettingsInterface& settings()
{
    static toothSettingsInterface s("/nonexistent-folder-for-tests");
    return s;
}

// Vertex 1 lies at {size, 0, 0}. Comparing that one position after a reload is therefore enough to
// tell meshes of different size apart.
void putMesh(modelDataBase& list, float size = 1.0f)
{
    auto& m = *list[0].getEditMesh();
    m.clear();
    m.addVertex({0, 0, 0});
    m.addVertex({size, 0, 0});
    m.addVertex({0, size, 0});
    m.addTriFace(0, 1, 2);
}

// A file that cannot be opened gives an empty string and no error, so two missing files would
// compare as equal.
std::string readAll(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A 3-unit upper bridge on positions 4 (coping), 5 (reduced pontic) and 6
// (anatomic crown), with every result of the steps.
void threeUnitBridge(treatment& job)
{
    const int types[3] = {TRT_COPING, TRT_REDUCED_PONTIC, TRT_ANATOMIC_CROWN};
    for (int i = 0; i < 3; ++i) {
        toothTreatment& t = *job.tooth(0, 4 + i);
        t.reconstructionType = types[i];
        t.axisType = AT_3_4_AXIS;
        t.materialType = MT_ZIRCONIA;
        // The configuration is copied in first, then the properties that apply to this type are
        // marked on the copy. The round-trip test compares only marked properties.
        t.parameters = *settings().configuration(types[i], 0, MT_ZIRCONIA);
        t.parameters.setPropertyToUse(TOOTH_RECONSTRUCTION_TYPE(types[i]));
        t.insertionDirection = {0, 1, 0};
        // The pontic gets no margin line and no bottom, interface, border or minimum thickness
        // mesh, so only two of the three teeth carry these.
        if (types[i] != TRT_REDUCED_PONTIC) {
            t.marginline.controlPoints.push_back({{float(i), 0, 0}, 1, 0});
            // Every list of one tooth gets its own size: for i = 0 they are 1, 1.5, 1.6, 1.7, 2
            // and 3. A mesh loaded into the wrong list of its tooth therefore shows up in the
            // comparison.
            putMesh(t.CrownBottom, 1.0f + i);
            putMesh(t.CrownInterface, 1.5f + i);
            putMesh(t.CrownBorder, 1.6f + i);
            putMesh(t.CrownMinimumTickness, 1.7f + i);
        }
        putMesh(t.CrownAdapted, 2.0f + i);
        // The anatomic crown has no shrunk mesh, which leaves two in the bridge.
        if (types[i] != TRT_ANATOMIC_CROWN)
            putMesh(t.CrownShrink, 3.0f + i);
    }
    // The lower jaw holds an antagonist but no result mesh, which lets tests check that a jaw
    // without results stays untouched.
    job.tooth(1, 2)->reconstructionType = TRT_ANTAGONIST;
    for (int i = 0; i < 2; ++i) {
        // A connector sits in the slot of its first tooth: slot 4 joins positions 4 and 5, slot 5
        // joins 5 and 6.
        connectionDescriptor& c = *job.connector(0, 4 + i);
        c.indexTooth0 = 4 + i;
        c.indexTooth1 = 5 + i;
        c.P0 = {float(i), 1, 2};
        putMesh(c.mesh, 4.0f + i);
    }
    job.stitchedConnector(0, 4)->indices = {4, 5};
    putMesh(job.stitchedConnector(0, 4)->mesh, 5);
    // The merged job also uses the slot of its first tooth and lists all three positions, which
    // later show up in its file name as 04_05_06.
    job.mergedJob(0, 4)->indices = {4, 5, 6};
    putMesh(job.mergedJob(0, 4)->mesh, 6);
}

std::vector<NUX::wstring> sorted(std::vector<NUX::wstring> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(treatment, threeUnitJobWrittenAndReadEqual)
{
    scratchFolder folder("job");
    treatment job;
    threeUnitBridge(job);
    const auto path = folder.wstr() + u"/treatment.xml";
    ASSERT_TRUE(job.writeToXmlFile(path));
    const std::string xml = readAll(folder.path() / "treatment.xml");
    EXPECT_NE(xml.find("PONTICA_TREATMENT"), std::string::npos);
    EXPECT_NE(xml.find("MushBite"), std::string::npos);
    EXPECT_NE(xml.find("mergedJobDescriptor_upper_04_05_06"), std::string::npos);
    EXPECT_NE(xml.find("connectorStitching_upper_04_05"), std::string::npos);

    treatment back;
    back.tooth(1, 9)->reconstructionType = TRT_COPING; // replaced by the file's content
    ASSERT_TRUE(back.readFromXmlFile(&settings(), path));
    // Ends with 16 entries: four meshes for each of two teeth make 8, then 3 adapted, 2 shrunk, 2
    // connectors and 1 merged job. The stitched connector's mesh is not among them.
    std::vector<std::tuple<unsigned, std::uint64_t, std::uint64_t>> shown;
    ASSERT_TRUE(back.loadAll(nullptr, folder.wstr(),
                             [&](unsigned kind, std::uint64_t jaw, std::uint64_t p, NUX::MESH::EDITING::editMeshNode* m) {
                                 // Meshes without faces are skipped, so the count covers filled
                                 // ones only.
                                 if (m->fn() > 0)
                                     shown.emplace_back(kind, jaw, p);
                             }));
    EXPECT_EQ(back.tooth(1, 9)->reconstructionType, TRT_NONE);
    EXPECT_EQ(back.tooth(1, 2)->reconstructionType, TRT_ANTAGONIST);
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint64_t p = 0; p < 16; ++p) {
            const toothTreatment& a = *job.tooth(jaw, p);
            const toothTreatment& b = *back.tooth(jaw, p);
            ASSERT_EQ(a.reconstructionType, b.reconstructionType) << jaw << " " << p;
            // Slots without work are compared by type alone, since they have nothing else to
            // restore.
            if (a.isNull())
                continue;
            EXPECT_EQ(b.getNumber(), a.getNumber());
            EXPECT_EQ(a.insertionDirection, b.insertionDirection);
            EXPECT_EQ(a.marginline.controlPoints.size(), b.marginline.controlPoints.size());
            // Only properties in use and of the float kind are compared. The static_cast on the
            // second table relies on an index standing for the same parameter type in every
            // record.
            for (int i = 0; i < propertyCount; ++i)
                if (a.parameters.propertyToUse[i].cV())
                    if (const auto* f = dynamic_cast<const floatParameterConfigurationType*>(a.parameters.propertyTable[i])) {
                        EXPECT_EQ(f->value.cV(),
                                  static_cast<const floatParameterConfigurationType*>(b.parameters.propertyTable[i])
                                      ->value.cV());
                    }
            const modelDataBase* lists[][2] = {{&a.CrownBottom, &b.CrownBottom},
                                               {&a.CrownInterface, &b.CrownInterface},
                                               {&a.CrownBorder, &b.CrownBorder},
                                               {&a.CrownMinimumTickness, &b.CrownMinimumTickness},
                                               {&a.CrownAdapted, &b.CrownAdapted},
                                               {&a.CrownShrink, &b.CrownShrink}};
            for (const auto& l : lists) {
                ASSERT_EQ((*l[0])[0].fn(), (*l[1])[0].fn());
                // An empty mesh has no vertex 1, so positions are read only where there are faces.
                if ((*l[0])[0].fn() > 0) {
                    EXPECT_EQ((*l[0])[0].vPos(1), (*l[1])[0].vPos(1));
                }
            }
        }
    for (std::uint64_t i = 4; i < 6; ++i) {
        EXPECT_EQ(back.connector(0, i)->getIndexToothA(), i);
        EXPECT_EQ(back.connector(0, i)->P0, job.connector(0, i)->P0);
        EXPECT_EQ(back.connector(0, i)->mesh[0].vPos(1), job.connector(0, i)->mesh[0].vPos(1));
    }
    EXPECT_EQ(back.stitchedConnector(0, 4)->indices, (std::vector<std::uint32_t>{4, 5}));
    EXPECT_EQ(back.mergedJob(0, 4)->indices, (std::vector<std::uint32_t>{4, 5, 6}));
    EXPECT_TRUE(back.mergedJobValid(0));
    EXPECT_FALSE(back.mergedJobValid(1));
    // 3 bottoms, 3 x 3 interface meshes... as written: 2 + 2 + 2 + 2 + 3 + 2, the connectors and the merged job.
    EXPECT_EQ(shown.size(), 2u * 4 + 3 + 2 + 2 + 1);
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::make_tuple(11u, 0ull, 4ull)), shown.end());

    // Tooth 6 is not in the stitched list {4, 5}, but the lookup still leads to slot 4, as the
    // connectors at 4 and 5 together join teeth 4 to 6.
    std::uint64_t out = 0;
    EXPECT_TRUE(back.findConnectorStitchingFromTooth(0, 6, out));
    EXPECT_EQ(out, 4u);
    EXPECT_FALSE(back.findConnectorStitchingFromTooth(0, 12, out));
    // A miss overwrites the 4 left by the earlier hit with all bits set, so a stale slot cannot be
    // mistaken for a result.
    EXPECT_EQ(out, ~std::uint64_t(0));
}

// A job reset after use is a new job: its parts hold what a new job's hold,
// and filled alike the two write the same record.
TEST(treatment, aResetJobIsANewJob)
{
    treatment used;
    threeUnitBridge(used);
    // A second mesh in a list that the bridge does not fill: the reset has to bring the list back
    // to one entry, and filling the bridge again would not hide a leftover.
    used.tooth(1, 7)->CrownAdapted.add(used.tooth(0, 4)->CrownAdapted[0], u"extra.nxm");
    used.onNew(true, true, true, true, true, true, true, true);
    treatment fresh;
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint64_t p = 0; p < 16; ++p) {
            const toothTreatment& a = *used.tooth(jaw, p);
            const toothTreatment& b = *fresh.tooth(jaw, p);
            EXPECT_EQ(a.reconstructionType, b.reconstructionType) << jaw << " " << p;
            EXPECT_EQ(a.axisType, b.axisType) << jaw << " " << p;
            EXPECT_EQ(a.materialType, b.materialType) << jaw << " " << p;
            EXPECT_EQ(a.teethLibraryName, b.teethLibraryName) << jaw << " " << p;
            EXPECT_TRUE(b.marginline.controlPoints.empty()) << jaw << " " << p;
            EXPECT_EQ(a.CrownAdapted.flags.getMask(), b.CrownAdapted.flags.getMask()) << jaw << " " << p;
            const modelDataBase* lists[][2] = {{&a.CrownBottom, &b.CrownBottom},
                                               {&a.CrownInterface, &b.CrownInterface},
                                               {&a.CrownBorder, &b.CrownBorder},
                                               {&a.CrownMinimumTickness, &b.CrownMinimumTickness},
                                               {&a.CrownAdapted, &b.CrownAdapted},
                                               {&a.CrownShrink, &b.CrownShrink},
                                               {&used.connector(jaw, p)->mesh, &fresh.connector(jaw, p)->mesh},
                                               {&used.stitchedConnector(jaw, p)->mesh,
                                                &fresh.stitchedConnector(jaw, p)->mesh},
                                               {&used.mergedJob(jaw, p)->mesh, &fresh.mergedJob(jaw, p)->mesh}};
            for (const auto& l : lists) {
                // An empty list still holds one mesh, so that element 0 can be used without a
                // check; putMesh relies on this.
                ASSERT_EQ(l[0]->size(), 1u) << jaw << " " << p;
                ASSERT_EQ(l[1]->size(), 1u) << jaw << " " << p;
                EXPECT_EQ((*l[1])[0].vn(), 0u) << jaw << " " << p;
                EXPECT_TRUE(l[1]->getFileName(0).empty()) << jaw << " " << p;
            }
            EXPECT_EQ(fresh.connector(jaw, p)->indexTooth0, 0xFFFFFFFFu);
            EXPECT_EQ(used.connector(jaw, p)->P0, fresh.connector(jaw, p)->P0);
            EXPECT_TRUE(fresh.stitchedConnector(jaw, p)->indices.empty());
            EXPECT_TRUE(fresh.mergedJob(jaw, p)->indices.empty());
        }

    threeUnitBridge(used);
    threeUnitBridge(fresh);
    // The two folders have different names, so the texts below can only be equal if the record
    // does not contain the folder it was written to.
    scratchFolder a("resetUsed"), b("resetNew");
    ASSERT_TRUE(used.writeToXmlFile(a.wstr() + u"/treatment.xml"));
    ASSERT_TRUE(fresh.writeToXmlFile(b.wstr() + u"/treatment.xml"));
    const std::string written = readAll(b.path() / "treatment.xml");
    // Checked before the comparison, because readAll gives an empty string for a missing file and
    // two of those would pass as equal.
    EXPECT_NE(written.find("mergedJobDescriptor_upper_04_05_06"), std::string::npos);
    EXPECT_EQ(readAll(a.path() / "treatment.xml"), written);
}

TEST(treatment, invalidateAfterHandsBackExactlyTheLaterFiles)
{
    scratchFolder folder("invalidate");
    treatment job;
    threeUnitBridge(job);
    const auto path = folder.wstr() + u"/treatment.xml";
    ASSERT_TRUE(job.writeToXmlFile(path)); // gives every mesh its file name

    // Lists without a file name are skipped. That lets the tables below name lists for all three
    // teeth, even though the pontic has no interface and the anatomic crown no shrunk mesh.
    const auto filesOf = [&](const std::vector<const modelDataBase*>& lists) {
        std::vector<NUX::wstring> names;
        for (const auto* l : lists)
            if (!l->fileNames.empty() && !l->fileNames[0].empty())
                names.push_back(l->fileNames[0]);
        return sorted(names);
    };
    std::vector<const modelDataBase*> interfaces, adapted, shrunk, connectors, merged;
    for (int p = 4; p < 7; ++p) {
        const auto& t = *job.tooth(0, p);
        interfaces.insert(interfaces.end(), {&t.CrownInterface, &t.CrownBorder, &t.CrownMinimumTickness});
        adapted.push_back(&t.CrownAdapted);
        shrunk.push_back(&t.CrownShrink);
    }
    // Slot 5 has no stitched mesh and so no file name; filesOf leaves it out.
    for (int p = 4; p < 6; ++p)
        connectors.insert(connectors.end(), {&job.connector(0, p)->mesh, &job.stitchedConnector(0, p)->mesh});
    merged.push_back(&job.mergedJob(0, 4)->mesh);

    const auto join = [](std::initializer_list<std::vector<const modelDataBase*>> parts) {
        std::vector<const modelDataBase*> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct row {
        unsigned state;
        std::vector<const modelDataBase*> dropped;
    };
    // From 501 to 508 the set of dropped results only gets smaller: 503 keeps the interfaces, 505
    // also the adapted crowns, 507 also the shrunk ones, and 508 drops the merged job alone.
    // States 500, 509 and 1087 drop nothing.
    const std::vector<row> rows = {
        {501, join({interfaces, adapted, shrunk, connectors, merged})},
        {502, join({interfaces, adapted, shrunk, connectors, merged})},
        {503, join({adapted, shrunk, connectors, merged})},
        {504, join({adapted, shrunk, connectors, merged})},
        {505, join({shrunk, connectors, merged})},
        {507, join({connectors, merged})},
        {508, merged},
        {509, {}},
        {1087, {}},
        {500, {}},
    };
    for (const row& r : rows) {
        // Each row starts from a fresh read, because the names dropped for one state would be
        // missing for the next.
        treatment copy;
        ASSERT_TRUE(copy.readFromXmlFile(&settings(), path));
        treatment expectedSource;
        expectedSource.readFromXmlFile(&settings(), path);
        std::vector<NUX::wstring> files;
        // The other jaw goes first while the list is still empty, so whatever is found after the
        // second call belongs to jaw 0.
        copy.invalidateAfter(r.state, 1, files);
        EXPECT_TRUE(files.empty()) << "the other jaw has no results";
        copy.invalidateAfter(r.state, 0, files);
        // Sorted on both sides: which files are handed back matters, not their order.
        EXPECT_EQ(sorted(files), filesOf(r.dropped)) << r.state;
        EXPECT_EQ(copy.tooth(0, 4)->CrownBottom.getFileName(0).empty(), false) << "bottoms are never dropped";
        // Only results are dropped. The connector records stay in place, so callers can go on
        // using the slots.
        for (std::uint64_t s = 0; s < 16; ++s)
            ASSERT_NE(copy.connector(0, s), nullptr);
    }
}

TEST(treatment, readerEdgeCases)
{
    scratchFolder folder("reader");
    // The stream is a temporary that closes at the end of its statement, so the text is fully on
    // disk before the path reaches the reader. Each call overwrites the same file.
    const auto write = [&](const std::string& xml) {
        std::ofstream(folder.path() / "t.xml") << xml;
        return folder.wstr() + u"/t.xml";
    };
    treatment job;
    // No IndexGroup/Index: slot [0][0]; no Number: crown number 0; two for one slot: the later wins.
    ASSERT_TRUE(job.readFromXmlFile(&settings(), write(R"(<Treatment Mode="1"><Teeth>
        <Tooth ReconstructionType="2"/>
        <Tooth IndexGroup="1" Index="3" ReconstructionType="0" Number="45"/>
        <Tooth IndexGroup="1" Index="3" ReconstructionType="6" Number="45"/>
        <Tooth IndexGroup="2" Index="3" ReconstructionType="0"/>
        <Tooth IndexGroup="0" Index="16" ReconstructionType="0"/>
        <Other/></Teeth></Treatment>)")));
    // Jaw 2 and position 16 lie outside the 2 by 16 slots, and Other is not a tooth element; the
    // read succeeds without them.
    EXPECT_EQ(job.Mode, 1);
    EXPECT_EQ(job.tooth(0, 0)->reconstructionType, TRT_OFFSET_COPING);
    EXPECT_EQ(job.tooth(0, 0)->getNumber(), 0u);
    EXPECT_EQ(job.tooth(1, 3)->reconstructionType, TRT_ANTAGONIST);
    EXPECT_EQ(job.howManyStumpsToScan(1), 1u) << "antagonists are counted";
    EXPECT_EQ(job.howManyStumpsToScan(0), 1u);
    EXPECT_TRUE(job.needModelUpper());
    for (std::uint64_t p = 0; p < 16; ++p)
        EXPECT_TRUE(job.connector(0, p)->isNull());

    // Records with bad slots or without index lists are dropped alone.
    ASSERT_TRUE(job.readFromXmlFile(&settings(), write(R"(<Treatment><Teeth/>
        <Connectors><ConnectorDescriptor IndexGroup="0"/><ConnectorDescriptor IndexGroup="0" IndexTooth0="2"/></Connectors>
        <MergedJob><MergedJobDescriptor IndexGroup="0"><IndexTooth/></MergedJobDescriptor>
                   <MergedJobDescriptor IndexGroup="1"><IndexTooth><Index Value="7"/></IndexTooth></MergedJobDescriptor>
        </MergedJob></Treatment>)")));
    // The second file has no Mode, and the 1 from the first must not remain: a read replaces the
    // whole job, including the teeth.
    EXPECT_EQ(job.Mode, 0);
    // A connector and a merged job were read, yet the job still counts as null; with no tooth set
    // they do not change that.
    EXPECT_TRUE(job.isNull());
    // The record's own first index selects the slot. The connector without IndexTooth0 has no slot
    // to go to and is dropped.
    EXPECT_EQ(job.connector(0, 2)->getIndexToothA(), 2u);
    EXPECT_EQ(job.mergedJob(1, 7)->indices, (std::vector<std::uint32_t>{7}));
}

TEST(treatment, malformedFilesChangeNothing)
{
    scratchFolder folder("malformed");
    treatment job;
    threeUnitBridge(job);
    // In turn: a file cut off in the middle, a wrong root element, a root without Teeth and an
    // empty file. All are refused, and the bridge already in the job must survive, so the reader
    // may not clear the job before the file has proved usable.
    for (const std::string& content :
         {std::string("<Treatment><Teeth>"), std::string("<Other><Teeth/></Other>"), std::string("<Treatment/>"),
          std::string("")}) {
        std::ofstream(folder.path() / "bad.xml") << content;
        EXPECT_FALSE(job.readFromXmlFile(&settings(), folder.wstr() + u"/bad.xml")) << content;
        EXPECT_EQ(job.tooth(0, 4)->reconstructionType, TRT_COPING) << content;
        EXPECT_EQ(job.mergedJob(0, 4)->indices.size(), 3u);
    }
    EXPECT_FALSE(job.readFromXmlFile(&settings(), folder.wstr() + u"/missing.xml"));
    EXPECT_EQ(job.tooth(0, 6)->reconstructionType, TRT_ANATOMIC_CROWN);
}

TEST(treatment, jobWithoutRestorationsIsNotWritten)
{
    scratchFolder folder("empty");
    std::ofstream(folder.path() / "t.xml") << "old";
    treatment job;
    job.tooth(0, 3)->reconstructionType = TRT_MISSING_TOOTH;
    job.tooth(1, 3)->reconstructionType = TRT_ANTAGONIST;
    // Neither a missing tooth nor an antagonist is a restoration, so there is nothing to write.
    // The call still returns true, which means that nothing failed and not that a file now exists.
    EXPECT_TRUE(job.writeToXmlFile(folder.wstr() + u"/t.xml"));
    EXPECT_EQ(readAll(folder.path() / "t.xml"), "old");
    EXPECT_FALSE(job.isValid());
    // The two questions differ: the job is not null because teeth are marked, but not valid
    // because none of them is to be restored.
    EXPECT_FALSE(job.isNull());
}

TEST(treatment, cloneCopiesDataAndOnlyTheMeshesAsked)
{
    treatment job;
    threeUnitBridge(job);
    treatment plain;
    // The short form copies types, indices and connector ends but leaves out margin lines and
    // meshes, which have to be asked for through the flags of the longer form.
    job.cloneTo(&plain);
    EXPECT_EQ(plain.tooth(0, 5)->reconstructionType, TRT_REDUCED_PONTIC);
    EXPECT_TRUE(plain.tooth(0, 4)->marginline.controlPoints.empty());
    EXPECT_FALSE(plain.tooth(0, 4)->isValidShrink());
    EXPECT_EQ(plain.mergedJob(0, 4)->indices.size(), 3u);
    EXPECT_EQ(plain.connector(0, 4)->getIndexToothB(), 5u);

    treatment full;
    std::vector<NUX::wstring> files;
    job.cloneTo(&full, files, true, true, true, true, true, true, true, true);
    EXPECT_TRUE(full.tooth(0, 4)->isValidMarginline());
    EXPECT_TRUE(full.tooth(0, 4)->isValidShrink());
    EXPECT_TRUE(full.mergedJobValid(0));
    // Vertex 0 was at the origin in both jobs. Moving it in the clone must not move it in the
    // source, so the meshes have to be real copies and not shared.
    full.tooth(0, 4)->CrownShrink[0].vPos(0) = {9, 9, 9};
    EXPECT_NE(job.tooth(0, 4)->CrownShrink[0].vPos(0), full.tooth(0, 4)->CrownShrink[0].vPos(0));
}

TEST(treatment, aMeshThatCannotBeWrittenKeepsTheOldFile)
{
    scratchFolder folder("unwritable");
    std::ofstream(folder.path() / "t.xml") << "old";
    treatment job;
    threeUnitBridge(job);
    // A folder where the shrunk crown of position 4 would go.
    fs::create_directory(folder.path() / "crownShrink_upper_04_0_0_0.nxm");
    // The folder blocks the mesh only while its name equals the one the writer picks, so a change
    // to the naming scheme has to be followed here. The old XML must survive, which means that it
    // may not be replaced before the meshes are known to be written.
    EXPECT_FALSE(job.writeToXmlFile(folder.wstr() + u"/t.xml"));
    EXPECT_EQ(readAll(folder.path() / "t.xml"), "old");
}
