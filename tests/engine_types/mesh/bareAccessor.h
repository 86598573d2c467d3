// The smallest mesh accessor: only what the contract requires of every mesh,
// so tests see the contract's own defaults for everything else.
#pragma once

#include "engine_types/mesh/meshInterfaceDLL.h"

namespace meshFixtures {

using NUX::ulong32;

// An accessor that gives only what the contract requires of every mesh.
struct bareAccessor : NUX::MESH::meshInterfaceDLL {
    ulong32 scratch = 0;
    ulong32& vE(ulong32, ulong32) override { return scratch; }
    const ulong32& vE(ulong32, ulong32) const override { return scratch; }
    ulong32& eV(ulong32, ulong32) override { return scratch; }
    using NUX::MESH::meshInterfaceDLL::eV;
    ulong32 fn() const override { return 0; }
    ulong32 vn() const override { return 0; }
    bool hasVN() const override { return false; }
    bool hasFN() const override { return false; }
    bool hasVC() const override { return false; }
    bool hasBBRef() const override { return false; }
    bool hasBBVert() const override { return false; }
    bool hasFF() const override { return false; }
    ulong32 f2fNum(ulong32) const override { return 0; }
    ulong32 f2f(ulong32, ulong32) const override { return 0; }
    ulong32& fV0(ulong32) override { return scratch; }
    const ulong32& fV0(ulong32) const override { return scratch; }
    ulong32& fV1(ulong32) override { return scratch; }
    const ulong32& fV1(ulong32) const override { return scratch; }
    ulong32& fV2(ulong32) override { return scratch; }
    const ulong32& fV2(ulong32) const override { return scratch; }
    ulong32& fV(ulong32, ulong32) override { return scratch; }
    const ulong32& fV(ulong32, ulong32) const override { return scratch; }
    bool hasFaceFlags() const override { return false; }
};

} // namespace meshFixtures
