// Mesh accessor: the small view of a mesh, over plain integers and floats,
// that crosses into run-time plug-ins. The same header is compiled on both
// sides of the boundary; a plug-in reads and writes the mesh through it alone.
//
// Contract (as the editable mesh node fulfils it): vertex indices run from 0
// to vn()-1, face indices from 0 to fn()-1, all indices and counts are 32-bit
// unsigned. vE(v, i) is the i-th edge around v (0 <= i < vENum(v)), eV(e, k)
// end k (0 or 1) of edge e, eF(e, i) the i-th face on e (one on a border
// edge, two inside; at most 0x3FFFFFF), fV(f, k) corner k (0..2) of face f.
// The edge order around a vertex stays the same as long as the mesh's
// adjacency is not rebuilt. Implementations must not throw.
#pragma once

#include "platform/os/osTypes.h"

namespace NUX::MESH {

class meshInterfaceDLL {
public:
    virtual ~meshInterfaceDLL() = default;

    // Position of vertex v.
    virtual void getvPos(ulong32 v, float& x, float& y, float& z) const
    {
        (void)v;
        (void)x;
        (void)y;
        (void)z;
    }
    virtual void setvPos(ulong32 v, float x, float y, float z)
    {
        (void)v;
        (void)x;
        (void)y;
        (void)z;
    }

    // Vertex-edge relation.
    virtual ulong32& vE(ulong32 v, ulong32 i) = 0;
    virtual const ulong32& vE(ulong32 v, ulong32 i) const = 0;
    virtual ulong32 vENum(ulong32 v) const
    {
        (void)v;
        return 0;
    }

    // Edge-vertex and edge-face relations.
    virtual ulong32& eV(ulong32 e, ulong32 i) = 0;
    virtual ulong32 eV(ulong32 e, ulong32 i) const
    {
        (void)e;
        (void)i;
        return 0xFFFFFFFFu;
    }
    virtual ulong32 eF(ulong32 e, ulong32 i) const
    {
        (void)e;
        (void)i;
        return 0;
    }
    virtual ulong32 eFNum(ulong32 e) const
    {
        (void)e;
        return 0;
    }

    // Counts and capabilities.
    virtual ulong32 fn() const = 0;
    virtual ulong32 vn() const = 0;
    virtual bool hasVN() const = 0;
    virtual bool hasFN() const = 0;
    virtual bool hasVC() const = 0;
    virtual bool hasBBRef() const = 0;
    virtual bool hasBBVert() const = 0;
    virtual bool hasFF() const = 0;

    // Face-face relation.
    virtual ulong32 f2fNum(ulong32 f) const = 0;
    virtual ulong32 f2f(ulong32 f, ulong32 i) const = 0;

    // Face-vertex relation.
    virtual ulong32& fV0(ulong32 f) = 0;
    virtual const ulong32& fV0(ulong32 f) const = 0;
    virtual ulong32& fV1(ulong32 f) = 0;
    virtual const ulong32& fV1(ulong32 f) const = 0;
    virtual ulong32& fV2(ulong32 f) = 0;
    virtual const ulong32& fV2(ulong32 f) const = 0;
    virtual ulong32& fV(ulong32 f, ulong32 i) = 0;
    virtual const ulong32& fV(ulong32 f, ulong32 i) const = 0;
    virtual ulong32 f2vNum(ulong32 f) const
    {
        (void)f;
        return 0;
    }

    // Per-element flags.
    virtual bool hasFaceFlags() const = 0;
    virtual bool hasVertFlags() const { return false; }
    virtual bool hasEdgeFlags() const { return false; }
};

} // namespace NUX::MESH
