/*
 * Reads and writes the binary models file, a little-endian sequence of a magic number, the upper
 * and lower mesh, seven case texts and two matrices. Loading takes the whole file into memory,
 * checks it field by field and places the vertices with orthoTabPlacement; saving applies the
 * inverse of that placement, so the two sides have to keep the same field order and the same
 * matrix. loadBinaryCase resets the sheet before it reads and again when a failure comes after the
 * meshes were begun. saveBinaryCase builds all bytes in memory and touches the disk only at the
 * end.
 */
#include "app/orthoTabFile.h"

#include "app/caseOpening.h"
#include "app/caseWindow.h"
#include "app/orthoWorkSheet.h"
#include "engine_types/system/callBack.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/modelSet.h"
#include "platform/os/osAtomicFile.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string_view>
#include <vector>

using NUX::wstring;
using matrix4f = NUX::MATH::matrix4<float>;

namespace {

// Little-endian fields of a byte buffer; every read first checks that the
// field lies inside the buffer.
class byteReader {
public:
    byteReader(const unsigned char* data, std::size_t size, std::uint64_t position)
        : data_(data), size_(size), position_(position)
    {
    }

    // Testing position_ first keeps the subtraction from wrapping below zero, and bytes is never
    // added to the position, so a huge length cannot overflow. With size 100 and position 96,
    // has(4) holds and has(5) does not.
    bool has(std::uint64_t bytes) const { return position_ <= size_ && bytes <= size_ - position_; }
    bool u32(std::uint32_t& out)
    {
        if (!has(4))
            return false;
        // Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of
        // 128 or more would be shifted into the sign bit. The bytes 04 03 02 01 give 0x01020304.
        const unsigned char* p = data_ + position_;
        out = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        position_ += 4;
        return true;
    }
    bool f32(float& out)
    {
        std::uint32_t bits = 0;
        if (!u32(bits))
            return false;
        out = std::bit_cast<float>(bits);
        return true;
    }
    bool text(wstring& out)
    {
        // The field is a byte count followed by that many UTF-8 bytes. On a length beyond the
        // buffer out is untouched, but the position is already past the count, so the reader is
        // not to be used further.
        std::uint32_t length = 0;
        if (!u32(length) || !has(length))
            return false;
        out = NUX::OS::fromUtf8(std::string_view(reinterpret_cast<const char*>(data_ + position_), length));
        position_ += length;
        return true;
    }
    // Sixteen finite floats: a NaN or an infinity is damage, not a placement.
    bool matrix(matrix4f& out)
    {
        if (!has(64))
            return false;
        // Filled aside and copied at the end, so a bad value in the middle leaves out unchanged.
        // The 64 bytes checked above are 16 floats of 4 bytes.
        matrix4f read = out;
        for (float& value : read.m)
            if (!f32(value) || !std::isfinite(value))
                return false;
        out = read;
        return true;
    }
    std::uint64_t position() const { return position_; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::uint64_t position_;
};

void report(NUX::SYSTEM::callBack* progress, float value)
{
    if (progress != nullptr)
        progress->setValue(value);
}

} // namespace

// The transform from the file's frame to the sheet's, built once on first use. Elements 3, 7 and
// 11 are 0 and element 15 is 1, so it is affine. Files are written with its inverse: changing a
// value would shift the arches of files already saved.
const matrix4f& orthoTabPlacement()
{
    static const matrix4f placement = [] {
        matrix4f m;
        const float values[16] = {0.00291333301f,  -0.107478641f, 0.1101119f,     0.0f,
                                  0.00143037445f,  0.142244115f,  -0.268137664f,  0.0f,
                                  -5.13124633e-06f, -0.180059969f, 0.310662299f,  0.0f,
                                  -1.17234111f,    -1.44193602f,  -178.030609f,   1.0f};
        for (int i = 0; i < 16; ++i)
            m.m[i] = values[i];
        return m;
    }();
    return placement;
}

// Starts at position and moves it past both meshes, but only on success. A failure can leave the
// set with one arch filled or half filled, so the caller has to reset it.
bool readBinaryMeshes(modelSet& set, const unsigned char* data, std::size_t size, std::uint64_t& position,
                      NUX::SYSTEM::callBack* progress)
{
    byteReader in(data, size, position);
    for (unsigned int jaw = 0; jaw < 2; ++jaw) {
        report(progress, 1.0f);
        NUX::MESH::EDITING::editMeshNode& mesh = set.getMesh(jaw, false);
        mesh.clear();
        std::uint32_t vertices = 0;
        std::uint32_t triangles = 0;
        // The products are 64-bit: 400000000 vertices need 4800000000 bytes, which 32 bits would
        // wrap to 505032704. Once the total fits, the reserves below are bounded by the file's
        // size, and the reads in the loops cannot run out, which is why their results are not
        // tested.
        if (!in.u32(vertices) || !in.u32(triangles) ||
            !in.has(12ull * vertices + 12ull * triangles)) {
            std::printf("readBinaryMeshes: the %s mesh does not fit in the file\n", jaw == 0 ? "upper" : "lower");
            return false;
        }
        mesh.vertexReserve(vertices);
        mesh.facesReserve(triangles);
        for (std::uint32_t v = 0; v < vertices; ++v) {
            float xyz[3] = {0.0f, 0.0f, 0.0f};
            for (float& c : xyz)
                in.f32(c);
            if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) {
                std::printf("readBinaryMeshes: vertex %u of the %s mesh is not a finite point\n", v,
                            jaw == 0 ? "upper" : "lower");
                return false;
            }
            mesh.addVertex(xyz[0], xyz[1], xyz[2]);
        }
        report(progress, 60.0f);
        for (std::uint32_t t = 0; t < triangles; ++t) {
            std::uint32_t corner[3] = {0, 0, 0};
            for (std::uint32_t& index : corner)
                in.u32(index);
            if (corner[0] >= vertices || corner[1] >= vertices || corner[2] >= vertices) {
                std::printf("readBinaryMeshes: triangle %u of the %s mesh names a vertex out of range\n", t,
                            jaw == 0 ? "upper" : "lower");
                return false;
            }
            mesh.addTriFace(corner[0], corner[1], corner[2]);
        }
        report(progress, 90.0f);
        const matrix4f& placement = orthoTabPlacement();
        for (std::uint32_t v = 0; v < mesh.vn(); ++v)
            mesh.vPos(v) = placement.transformPoint(mesh.vPos(v));
        mesh.clearAxisAlignedBoundingBoxRef();
        mesh.clearAxisAlignedBoundingBoxVert();
        mesh.clearVertexNormal();
        mesh.clearFaceNormal();
    }
    set.flags.addFlag(modelSet::FLAG_LOCAL_ORIGO);
    position = in.position();
    report(progress, 100.0f);
    return true;
}

bool orthoWorkSheet::loadBinaryCase(const wstring& path)
{
    const caseOpening opening(*this);
    opening.enableWindow(false);
    opening.progress(1.0f);
    onNew();
    // Until the first model set takes the meshes, the sheet is as the reset
    // above left it: a failure before then needs no second reset.
    bool sheetTouched = false;

    // The shared way out for failures, exceptions included; the reason, where there is one, is
    // given before the call.
    auto fail = [&] {
        opening.message(false);
        opening.progress(100.0f);
        opening.enableWindow(true);
        if (sheetTouched)
            onNew();
        return false;
    };

    try {
        std::ifstream file(NUX::OS::toFsPath(path), std::ios::binary | std::ios::ate);
        // The file is opened at its end, so tellg gives its size; a file that did not open counts
        // as -1. minimumSize is cast to the signed type so that -1 compares as smaller and one
        // test covers both.
        const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : -1;
        if (size < static_cast<std::streamoff>(ORTHOTAB::minimumSize)) {
            std::printf("orthoWorkSheet::loadBinaryCase: %s is missing or shorter than %zu bytes\n",
                        NUX::OS::toUtf8(path).c_str(), ORTHOTAB::minimumSize);
            opening.reason("the file is missing or too short to be a binary models file");
            return fail();
        }
        opening.progress(20.0f);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
        file.seekg(0);
        if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
            std::printf("orthoWorkSheet::loadBinaryCase: cannot read %s\n", NUX::OS::toUtf8(path).c_str());
            opening.reason("the file cannot be read");
            return fail();
        }
        file.close();
        opening.progress(80.0f);

        byteReader header(bytes.data(), bytes.size(), 0);
        std::uint32_t magic = 0;
        if (!header.u32(magic) || magic != ORTHOTAB::magic) {
            std::printf("orthoWorkSheet::loadBinaryCase: %s is no binary models file\n", NUX::OS::toUtf8(path).c_str());
            opening.reason("the file is no binary models file");
            return fail();
        }

        modelSet* first = getOriginalModelSet();
        NUX::SYSTEM::callBack* sink =
            application != nullptr && application->stateManager != nullptr ? &application->stateManager->progress
                                                                            : nullptr;
        std::uint64_t position = 4;
        // Set before the call, because readBinaryMeshes clears and fills meshes even when it fails
        // in the end.
        sheetTouched = true;
        if (!readBinaryMeshes(*first, bytes.data(), bytes.size(), position, sink)) {
            opening.reason("the arches in the file are damaged");
            return fail();
        }
        first->setLocalOrigoFlag();
        opening.progress(98.0f);

        byteReader in(bytes.data(), bytes.size(), position);
        // The order is the file's order and has to match the list in saveBinaryCase. The texts go
        // into read first and reach the sheet once both matrices were read.
        wstring* texts[7] = {&cid, &surgeryName, &doctorName, &patientName, &patientAddress, &patientCity,
                             &patientCountry};
        wstring read[7];
        matrix4f bases[2];
        for (wstring& text : read)
            if (!in.text(text)) {
                std::printf("orthoWorkSheet::loadBinaryCase: a case text of %s is truncated\n",
                            NUX::OS::toUtf8(path).c_str());
                opening.reason("the case texts are truncated");
                return fail();
            }
        if (!in.matrix(bases[0]) || !in.matrix(bases[1])) {
            std::printf("orthoWorkSheet::loadBinaryCase: the virtual-base matrices of %s are truncated or damaged\n",
                        NUX::OS::toUtf8(path).c_str());
            opening.reason("the virtual-base matrices are truncated");
            return fail();
        }
        for (int i = 0; i < 7; ++i)
            *texts[i] = read[i];
        first->setVirtualBaseFlag(bases[0], bases[1]);

        opening.progress(100.0f);
        opening.message(true);
        opening.enableWindow(true);
        if (application != nullptr && application->stateManager != nullptr)
            application->stateManager->busy = false;
        opening.progress(100.0f);
        if (caseWindow* w = window)
            callOnGuiThread([w] { w->changeMeshShadingToFlat(); });
        return true;
    } catch (const std::exception& e) {
        std::printf("orthoWorkSheet::loadBinaryCase: %s\n", e.what());
        return fail();
    }
}

namespace {

void putU32(std::string& out, std::uint32_t value)
{
    // Low byte first, as byteReader::u32 expects: 0x01020304 goes out as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

void putF32(std::string& out, float value) { putU32(out, std::bit_cast<std::uint32_t>(value)); }

// One mesh in the file's frame: the live faces, their vertices renumbered.
bool putMesh(std::string& out, const NUX::MESH::EDITING::editMeshNode& mesh, const NUX::MATH::matrix4<double>& toFile)
{
    // index maps a mesh vertex to its place in the file, UINT32_MAX while no live face has named
    // it; used lists the vertices in the order they are met. Faces (5, 2, 7) and (2, 5, 9) give
    // used 5, 2, 7, 9 and corners 0, 1, 2, 1, 0, 3. Vertices without a live face are left out.
    std::vector<std::uint32_t> index(mesh.vn(), UINT32_MAX);
    std::vector<std::uint32_t> used;
    std::vector<std::uint32_t> corners;
    for (std::uint32_t f = 0; f < mesh.fn(); ++f) {
        if (mesh.isFaceDeleted(f))
            continue;
        for (std::uint32_t i = 0; i < 3; ++i) {
            const std::uint32_t v = mesh.fV(f, i);
            if (v >= mesh.vn())
                return false;
            if (index[v] == UINT32_MAX) {
                index[v] = static_cast<std::uint32_t>(used.size());
                used.push_back(v);
            }
            corners.push_back(index[v]);
        }
    }
    putU32(out, static_cast<std::uint32_t>(used.size()));
    putU32(out, static_cast<std::uint32_t>(corners.size() / 3));
    for (std::uint32_t v : used) {
        const NUX::MATH::point3<float>& at = mesh.vPos(v);
        const NUX::MATH::point3<double> p = toFile.transformPoint(NUX::MATH::point3<double>(at.x, at.y, at.z));
        // The reader refuses a vertex that is not finite, so such a mesh is refused here too. On
        // false, out holds a partial mesh that the caller throws away.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
        putF32(out, static_cast<float>(p.x));
        putF32(out, static_cast<float>(p.y));
        putF32(out, static_cast<float>(p.z));
    }
    for (std::uint32_t c : corners)
        putU32(out, c);
    return true;
}

} // namespace

bool orthoWorkSheet::saveBinaryCase(const wstring& path)
{
    modelSet* set = getCurrentModelSet();
    // One arch may be empty: it is written as two zero counts. Only a case without faces in either
    // arch is refused.
    if (set == nullptr || (set->getMesh(0).fn() == 0 && set->getMesh(1).fn() == 0)) {
        std::printf("orthoWorkSheet::saveBinaryCase: the case holds no models\n");
        return false;
    }
    // In double: the file's frame scales strongly, and a float inverse
    // would move the arches by hundredths of a millimetre.
    NUX::MATH::matrix4<double> toFile;
    for (int i = 0; i < 16; ++i)
        toFile.m[i] = orthoTabPlacement().m[i];
    if (!toFile.invert()) {
        std::printf("orthoWorkSheet::saveBinaryCase: the file frame cannot be inverted\n");
        return false;
    }
    std::string bytes;
    putU32(bytes, ORTHOTAB::magic);
    for (unsigned int jaw = 0; jaw < 2; ++jaw)
        if (!putMesh(bytes, set->getMesh(jaw), toFile)) {
            std::printf("orthoWorkSheet::saveBinaryCase: the %s mesh cannot be written\n", jaw == 0 ? "upper" : "lower");
            return false;
        }
    for (const wstring* text : {&cid, &surgeryName, &doctorName, &patientName, &patientAddress, &patientCity,
                                &patientCountry}) {
        const std::string utf8 = NUX::OS::toUtf8(*text);
        putU32(bytes, static_cast<std::uint32_t>(utf8.size()));
        bytes += utf8;
    }
    // These fill the places that loadBinaryCase passes to setVirtualBaseFlag, upper first.
    for (const matrix4f* m : {&set->getOpenMouthUpperTransform(), &set->getOpenMouthLowerTransform()})
        for (float value : m->m)
            putF32(bytes, value);
    // loadBinaryCase refuses anything shorter than minimumSize, so a small case is padded with
    // zero bytes; they follow the second matrix, where the reader has stopped.
    if (bytes.size() < ORTHOTAB::minimumSize)
        bytes.resize(ORTHOTAB::minimumSize, '\0');
    std::string error;
    if (!NUX::OS::writeFileAtomically(NUX::OS::toFsPath(path), bytes, &error)) {
        std::printf("orthoWorkSheet::saveBinaryCase: %s\n", error.c_str());
        return false;
    }
    return true;
}
