/*
 * Builds binary models files in memory and checks that loading a good one fills the sheet's
 * meshes, texts and matrices, while a bad one leaves the sheet as new. tabFile::build lays out the
 * bytes and notes where the fields start, and the tests cut or patch the bytes at those offsets.
 * The fixture's file() puts the bytes on disk for loadBinaryCase; the last test hands them to
 * readBinaryMeshes directly.
 */
#include "app/orthoTabFile.h"

#include "app/orthoWorkSheet.h"
#include "tests/app/caseFileSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>

using namespace caseFiles;

namespace {

// A binary models file built field by field, little-endian.
struct tabFile {
    struct mesh {
        std::vector<std::array<float, 3>> vertices;
        std::vector<std::array<std::uint32_t, 3>> triangles;
    };

    std::string bytes;
    // Offset where each field starts, in order, to cut the file there.
    std::vector<std::size_t> fields;

    // The lowest byte goes first whatever the machine's own order: 0x01020304 is stored as 04 03
    // 02 01.
    void u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void field() { fields.push_back(bytes.size()); }

    // After the four magic bytes, fields 0 to 3 are the upper mesh's vertex count, triangle count,
    // vertices and indices, and 4 to 7 the same for the lower. Fields 8 to 21 are the seven texts,
    // a length and then the bytes for each, and 22 and 23 are the matrices. The tests index by
    // these numbers, so a field added here shifts them.
    static tabFile build(const mesh& upper, const mesh& lower, const std::array<std::string, 7>& texts,
                         std::size_t padTo = 0)
    {
        tabFile f;
        f.u32(ORTHOTAB::magic);
        for (const mesh* m : {&upper, &lower}) {
            f.field();
            f.u32(static_cast<std::uint32_t>(m->vertices.size()));
            f.field();
            f.u32(static_cast<std::uint32_t>(m->triangles.size()));
            f.field();
            for (const auto& v : m->vertices)
                for (float c : v)
                    f.f32(c);
            f.field();
            for (const auto& t : m->triangles)
                for (std::uint32_t i : t)
                    f.u32(i);
        }
        for (const std::string& text : texts) {
            f.field();
            // The length counts bytes, not letters: in UTF-8 the name "Kraków" has 6 letters but 7
            // bytes.
            f.u32(static_cast<std::uint32_t>(text.size()));
            f.field();
            f.bytes += text;
        }
        // Element i of the first matrix is i and of the second -i, so one element is enough to
        // show a shifted or exchanged matrix.
        for (int k = 0; k < 2; ++k) {
            f.field();
            for (int i = 0; i < 16; ++i)
                f.f32(k == 0 ? float(i) : float(-i));
        }
        // Padding can only lengthen the file; content already longer than padTo is kept whole.
        if (f.bytes.size() < padTo)
            f.bytes.resize(padTo, '\0');
        return f;
    }
};

tabFile::mesh triangle()
{
    return {{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 1, 2}}};
}

// Enough vertices that every field of the file lies past its minimum size.
tabFile::mesh bigFan()
{
    tabFile::mesh m;
    m.vertices.push_back({0, 0, 0});
    for (int i = 0; i < 90; ++i)
        m.vertices.push_back({float(i), 1.0f, 2.0f});
    // The triangles share vertex 0, and i runs from 1 to 89, so 91 vertices give 89 triangles.
    for (std::uint32_t i = 1; i + 1 < m.vertices.size(); ++i)
        m.triangles.push_back({0, i, i + 1});
    return m;
}

const std::array<std::string, 7> someTexts = {"CASE000042", "Surgery", "Dr. Ünal", "Zoë Brontë",
                                             "Straße 1",   "Kraków",  ""};

struct orthoTab : caseFixture {
    // A later call with the same name overwrites the earlier file, so files needed side by side
    // must be named apart.
    NUX::wstring file(const std::string& bytes, const std::string& name = "case.orthotab")
    {
        writeBytes(folder.path / name, bytes);
        return wide(folder.path / name);
    }
};

} // namespace

TEST_F(orthoTab, aMinimalFileLoadsTheMeshesTextsAndMatrices)
{
    // The lower mesh is empty, which keeps the content short enough for the padding to end exactly
    // at the minimum size.
    const tabFile f = tabFile::build(triangle(), {}, someTexts, ORTHOTAB::minimumSize);
    ASSERT_EQ(f.bytes.size(), ORTHOTAB::minimumSize);
    // Set by hand so that the check below can see the load clear it.
    app->stateManager->busy = true;
    ASSERT_TRUE(sheet().loadBinaryCase(file(f.bytes)));

    const modelSet* set = sheet().getOriginalModelSet();
    ASSERT_EQ(set->getMesh(0).vn(), 3u);
    EXPECT_EQ(set->getMesh(0).fn(), 1u);
    EXPECT_EQ(set->getMesh(1).vn(), 0u);
    EXPECT_EQ(set->getMesh(1).fn(), 0u);
    const auto& placement = orthoTabPlacement();
    const NUX::MESH::point3f expected = placement.transformPoint({10.0f, 0.0f, 0.0f});
    EXPECT_EQ(set->getMesh(0).vPos(1), expected);
    // Row 3 of the placement is its translation.
    EXPECT_FLOAT_EQ(set->getMesh(0).vPos(0).z, -178.030609f);

    EXPECT_EQ(sheet().getCID(), u"CASE000042");
    EXPECT_EQ(sheet().surgeryName, u"Surgery");
    EXPECT_EQ(sheet().doctorName, u"Dr. \u00DCnal");
    EXPECT_EQ(sheet().patientName, u"Zo\u00EB Bront\u00EB");
    EXPECT_EQ(sheet().patientAddress, u"Stra\u00DFe 1");
    EXPECT_EQ(sheet().patientCity, u"Krak\u00F3w");
    EXPECT_TRUE(sheet().patientCountry.empty());

    EXPECT_TRUE(set->isLocalOrigoFlag());
    ASSERT_TRUE(set->isVirtualBaseFlag());
    EXPECT_EQ(set->getOpenMouthUpperTransform().m[5], 5.0f);
    EXPECT_EQ(set->getOpenMouthLowerTransform().m[15], -15.0f);
    EXPECT_FALSE(static_cast<bool>(app->stateManager->busy));
    EXPECT_EQ(messages(), std::vector<std::string>{"opened"});
    const auto calls = window.calls();
    EXPECT_EQ(calls.front(), "disable");
    EXPECT_EQ(calls.back(), "flat");
}

TEST_F(orthoTab, aFileBelowTheMinimumSizeOrWithAnotherMagicFails)
{
    std::string shortFile = tabFile::build(triangle(), {}, someTexts, ORTHOTAB::minimumSize).bytes;
    shortFile.pop_back();
    std::string wrongMagic = tabFile::build(triangle(), {}, someTexts, ORTHOTAB::minimumSize).bytes;
    wrongMagic[0] = '\x94';
    const std::string good = tabFile::build(triangle(), triangle(), someTexts, ORTHOTAB::minimumSize).bytes;
    // Each failure follows a loaded case: the sheet is new again afterwards.
    for (const NUX::wstring& path :
         {file(shortFile, "short.orthotab"), file(wrongMagic, "magic.orthotab"), wide(folder.path / "missing.orthotab")}) {
        // The good file takes the default name. The bad ones were written before the loop starts,
        // so under that name they would be overwritten here.
        ASSERT_TRUE(sheet().loadBinaryCase(file(good)));
        EXPECT_FALSE(sheet().loadBinaryCase(path));
        EXPECT_EQ(sheet().getOriginalModelSet()->getMesh(0).vn(), 0u);
        EXPECT_EQ(sheet().getOriginalModelSet()->getMesh(1).vn(), 0u);
        EXPECT_FALSE(sheet().getOriginalModelSet()->isVirtualBaseFlag());
        EXPECT_TRUE(sheet().getCID().empty());
        EXPECT_TRUE(sheet().doctorName.empty());
        EXPECT_EQ(sheet().modelSets.size(), 1u);
        EXPECT_EQ(messages().back(), "failed");
        EXPECT_EQ(window.calls().back(), "enable");
    }
}

TEST_F(orthoTab, aFileCutAtAnyFieldFails)
{
    const tabFile f = tabFile::build(bigFan(), triangle(), someTexts);
    ASSERT_TRUE(sheet().loadBinaryCase(file(f.bytes)));
    for (std::size_t cut : f.fields) {
        // A file this short is refused for its size alone and would say nothing about the field
        // checks.
        if (cut + 1 < ORTHOTAB::minimumSize)
            continue;
        // The cut leaves one byte of the field. The first text's length starts at 4 + 2168 + 56 =
        // 2228, so 2229 bytes remain and three of its four length bytes are missing.
        EXPECT_FALSE(sheet().loadBinaryCase(file(f.bytes.substr(0, cut + 1)))) << "cut at " << cut;
        EXPECT_EQ(sheet().getOriginalModelSet()->getMesh(0).vn(), 0u);
    }
    // The last matrix one byte short.
    EXPECT_FALSE(sheet().loadBinaryCase(file(f.bytes.substr(0, f.bytes.size() - 1))));
}

TEST_F(orthoTab, countsAndIndicesOutOfRangeFailWithoutAllocating)
{
    const tabFile good = tabFile::build(triangle(), triangle(), someTexts, ORTHOTAB::minimumSize);
    auto patched = [&](std::size_t offset, std::uint32_t value) {
        std::string bytes = good.bytes;
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    // These are field numbers in build's order: 0 to 3 for the upper mesh, 4 to 7 for the lower, 8
    // for the first text's length.
    const std::size_t upperCount = good.fields[0], upperTriangles = good.fields[1], upperIndex = good.fields[3];
    const std::size_t lowerIndex = good.fields[7], firstText = good.fields[8];
    const std::size_t upperVertex = good.fields[2], lowerVertex = good.fields[6];
    // The values are picked to pass a careless check. 0x40000000 triangles of 12 bytes come to 0
    // in 32 bits; index 3 is the first one past three vertices; and a text at offset 120 with
    // length 0xFFFFFFF0 would end at 104 in 32 bits, inside the file.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"vertex count", patched(upperCount, 0xFFFFFFFFu)},
        {"triangle count", patched(upperTriangles, 0x40000000u)},
        {"upper index", patched(upperIndex + 8, 3)},
        {"lower index", patched(lowerIndex, 0xFFFFFFFFu)},
        {"text length", patched(firstText, 0xFFFFFFF0u)},
        {"NaN vertex", patched(upperVertex + 4, 0x7FC00000u)},
        {"infinite vertex", patched(lowerVertex + 8, 0xFF800000u)},
        {"NaN upper base matrix", patched(good.fields[good.fields.size() - 2] + 4 * 5, 0x7FC00000u)},
        {"infinite lower base matrix", patched(good.fields.back() + 4 * 15, 0x7F800000u)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(sheet().loadBinaryCase(file(c.bytes))) << c.what;
        EXPECT_EQ(sheet().getOriginalModelSet()->getMesh(0).vn(), 0u) << c.what;
    }
}

TEST(orthoTabMeshes, readsBothMeshesAndAdvancesThePosition)
{
    const tabFile f = tabFile::build(triangle(), bigFan(), someTexts);
    modelSet set(modelSet::MAIN_MODEL, NUX::wstring());
    // The meshes start after the four magic bytes, which this function leaves to its caller.
    std::uint64_t position = 4;
    ASSERT_TRUE(readBinaryMeshes(set, reinterpret_cast<const unsigned char*>(f.bytes.data()), f.bytes.size(),
                                 position, nullptr));
    EXPECT_EQ(position, f.fields[8]);
    EXPECT_EQ(set.getMesh(1).vn(), 91u);
    EXPECT_EQ(set.getMesh(1).fn(), 89u);
    // Subtracting this position from the size would wrap to a huge unsigned remainder, so the
    // position itself has to be checked against the size.
    std::uint64_t pastTheEnd = f.bytes.size() + 10;
    EXPECT_FALSE(readBinaryMeshes(set, reinterpret_cast<const unsigned char*>(f.bytes.data()), f.bytes.size(),
                                  pastTheEnd, nullptr));
}
