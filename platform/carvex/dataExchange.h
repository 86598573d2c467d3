// Exchange meshes through which meshes pass to and from the Boolean library:
// plain vertex and face lists behind a small functor interface, so the library
// needs none of the engine's mesh types. Header only, compiled identically on
// both sides of the library boundary.
//
// An exchange mesh owns its lists; its interface and functor pointers always
// point into the same object (copies rebind them to the copy's own lists).
#pragma once

#include <cstdint>
#include <vector>

namespace dataExchange {

// Stays an aggregate with zero defaults: myVertFunctor::add builds one straight from {x, y, z},
// and one made without values is the origin.
template <typename T> struct xyz_impl {
    T x = 0, y = 0, z = 0;
};
template <typename T> struct xyzw_impl {
    T x = 0, y = 0, z = 0, w = 0;
};

// Holds three pointers it does not own. The derived class supplies the functors and the lists
// behind them, so calls made through this interface work the same whether faces are polygons or
// fixed triangles.
class meshInterface {
public:
    struct edgeFunctor {};
    struct faceFunctor {
        virtual ~faceFunctor() = default;
        // The allocate calls only reserve room in the implementations below, and counts do not
        // change until add is called. These implementations return 0 from allocate and add alike.
        virtual int allocateCorners(unsigned n) = 0;
        virtual int allocateFaces(unsigned n) = 0;
        // Appends one face of count vertex indices read from corners. Both implementations below
        // ignore flag and do not check the indices against the vertex list.
        virtual int add(unsigned* corners, unsigned count, bool flag) = 0;
        virtual unsigned faceCount() const = 0;
        virtual unsigned cornerCount() const = 0;
        virtual unsigned& corner(unsigned face, unsigned k) = 0;
        virtual const unsigned& corner(unsigned face, unsigned k) const = 0;
        virtual unsigned cornersOf(unsigned face) const = 0;
        virtual bool isDeleted(unsigned face) const = 0;
    };
    struct vertFunctor {
        virtual ~vertFunctor() = default;
        virtual int allocate(unsigned n) = 0;
        virtual int add(const float& x, const float& y, const float& z) = 0;
        virtual unsigned size() const = 0;
        virtual xyz_impl<float>& at(unsigned i) = 0;
        virtual const xyz_impl<float>& at(unsigned i) const = 0;
    };

    meshInterface(vertFunctor* v, faceFunctor* f, edgeFunctor* e) : edges(e), faces(f), verts(v) {}
    virtual ~meshInterface() = default;
    virtual int checkMeshState() = 0;
    virtual int addVertex(const float& x, const float& y, const float& z) = 0;
    virtual int addFace(unsigned* corners, unsigned count, bool flag) = 0;

    // A capacity hint to give before filling: after allocateVertexArray(8) on an empty mesh,
    // size() is still 0 and the vertices must be added one by one.
    int allocateVertexArray(unsigned n) { return verts->allocate(n); }
    int allocateFVArray(unsigned n) { return faces->allocateCorners(n); }
    int allocateFaceArray(unsigned n) { return faces->allocateFaces(n); }

protected:
    // Copies and moves rebind in the derived classes; the base never copies pointers.
    meshInterface(const meshInterface&) = delete;
    meshInterface& operator=(const meshInterface&) = delete;
    void rebind(vertFunctor* v, faceFunctor* f, edgeFunctor* e)
    {
        verts = v;
        faces = f;
        edges = e;
    }

    edgeFunctor* edges;
    faceFunctor* faces;
    vertFunctor* verts;
};

// Vertex list plus a face functor supplied by the derived class.
class mesh : public meshInterface {
public:
    // Works on the vertex list of the mesh that contains it. The pointer is null until the mesh
    // constructor sets it, so no method may run before that.
    struct myVertFunctor : vertFunctor {
        std::vector<xyz_impl<float>>* list = nullptr;
        int allocate(unsigned n) override
        {
            list->reserve(n);
            return 0;
        }
        int add(const float& x, const float& y, const float& z) override
        {
            // The three values are copied into a temporary before the list grows, so x, y and z
            // may refer to a vertex already in this list.
            list->push_back({x, y, z});
            return 0;
        }
        unsigned size() const override { return unsigned(list->size()); }
        xyz_impl<float>& at(unsigned i) override { return (*list)[i]; }
        const xyz_impl<float>& at(unsigned i) const override { return (*list)[i]; }
    };

    // f is a member of the derived class and is not constructed yet when this runs, so nothing may
    // be called through it here. The vertex list already exists in the body, where its address is
    // taken.
    explicit mesh(faceFunctor& f) : meshInterface(&vf_, &f, &ef_) { vf_.list = &vertices_; }
    // Copies the vertices but takes the new object's own face functor. Reusing the pointers of o
    // would make edits to the copy land in o. The plain copy constructor is deleted because it has
    // no such functor to bind.
    mesh(const mesh& o, faceFunctor& f) : meshInterface(&vf_, &f, &ef_), vertices_(o.vertices_)
    {
        vf_.list = &vertices_;
    }
    mesh(const mesh&) = delete;
    // Copies only the vertices and leaves the functor pointers alone, since they already lead to
    // this object's lists. A derived class has to copy its own faces as well.
    mesh& operator=(const mesh& o)
    {
        vertices_ = o.vertices_;
        return *this;
    }
    ~mesh() override = default;

    int checkMeshState() override { return 0; }
    int addVertex(const float& x, const float& y, const float& z) override { return verts->add(x, y, z); }
    int addFace(unsigned* corners, unsigned count, bool flag) override { return faces->add(corners, count, flag); }
    virtual const unsigned& fV(unsigned face, unsigned k) const
    {
        // In a const method the pointer is const but what it points to is not, so the cast is what
        // selects the const overload of corner.
        return static_cast<const faceFunctor*>(faces)->corner(face, k);
    }
    virtual unsigned& fV(unsigned face, unsigned k) { return faces->corner(face, k); }
    virtual unsigned F2VNUM(unsigned face) const { return faces->cornersOf(face); }

    unsigned vn() const { return verts->size(); }
    unsigned fn() const { return faces->faceCount(); }
    unsigned fvn() const { return faces->cornerCount(); }
    // The reference goes into the vertex vector, so adding a vertex may invalidate it.
    xyz_impl<float>& vPos(unsigned i) { return verts->at(i); }
    const xyz_impl<float>& vPos(unsigned i) const { return static_cast<const vertFunctor*>(verts)->at(i); }
    bool isFaceDeleted(unsigned face) const { return faces->isDeleted(face); }

private:
    myVertFunctor vf_;
    edgeFunctor ef_;
    std::vector<xyz_impl<float>> vertices_;
};

// Polygon faces: all corners in one list, one {offset, count} entry per face.
class editMesh : public mesh {
public:
    // Face f owns the corners from offset up to, but not including, offset + count. A triangle
    // followed by a quad gives the entries {0, 3} and {3, 4}.
    struct faceEntry {
        std::uint32_t offset = 0, count = 0;
    };
    struct myFaceFunctor : faceFunctor {
        std::vector<std::uint32_t>* corners = nullptr;
        std::vector<faceEntry>* entries = nullptr;
        int allocateCorners(unsigned n) override
        {
            corners->reserve(n);
            return 0;
        }
        int allocateFaces(unsigned n) override
        {
            entries->reserve(n);
            return 0;
        }
        int add(unsigned* c, unsigned count, bool) override
        {
            // The offset is the corner count before this face's corners go in, so the entry must
            // be pushed first. c must not point into the corner list itself, because insert may
            // move that storage.
            entries->push_back({std::uint32_t(corners->size()), count});
            corners->insert(corners->end(), c, c + count);
            return 0;
        }
        unsigned faceCount() const override { return unsigned(entries->size()); }
        unsigned cornerCount() const override { return unsigned(corners->size()); }
        // k must be below the face's count. In a mesh of two triangles, face 0 with k = 3 would
        // land on the first corner of face 1.
        unsigned& corner(unsigned f, unsigned k) override { return (*corners)[(*entries)[f].offset + k]; }
        const unsigned& corner(unsigned f, unsigned k) const override { return (*corners)[(*entries)[f].offset + k]; }
        unsigned cornersOf(unsigned f) const override { return (*entries)[f].count; }
        bool isDeleted(unsigned) const override { return false; }
    };

    editMesh() : mesh(ff_) { bind(); }
    // The new ff_ starts with null list pointers, so bind is needed here as much as in the default
    // constructor.
    editMesh(const editMesh& o) : mesh(o, ff_), corners_(o.corners_), entries_(o.entries_) { bind(); }
    // No bind is needed: ff_ points to the vector objects, which stay in place when their contents
    // are replaced.
    editMesh& operator=(const editMesh& o)
    {
        mesh::operator=(o);
        corners_ = o.corners_;
        entries_ = o.entries_;
        return *this;
    }
    ~editMesh() override = default;

private:
    void bind()
    {
        ff_.corners = &corners_;
        ff_.entries = &entries_;
    }
    myFaceFunctor ff_;
    std::vector<std::uint32_t> corners_;
    std::vector<faceEntry> entries_;
};

// Triangle faces only; add() takes at most three corners (missing ones stay 0).
class triMesh : public mesh {
public:
    struct tri {
        unsigned v[3] = {0, 0, 0};
    };
    struct myFaceFunctor : faceFunctor {
        std::vector<tri>* tris = nullptr;
        // Corners are stored inside each tri, so there is no separate list to reserve.
        int allocateCorners(unsigned) override { return 0; }
        int allocateFaces(unsigned n) override
        {
            tris->reserve(n);
            return 0;
        }
        int add(unsigned* c, unsigned count, bool) override
        {
            tris->push_back({});
            // Corners 4, 5, 6, 7 are stored as 4, 5, 6, and corners 4, 5 as 4, 5, 0. A polygon is
            // not split here, so the caller must triangulate first.
            for (unsigned k = 0; k < count && k < 3; ++k) tris->back().v[k] = c[k];
            return 0;
        }
        unsigned faceCount() const override { return unsigned(tris->size()); }
        unsigned cornerCount() const override { return 3u * unsigned(tris->size()); }
        unsigned& corner(unsigned f, unsigned k) override { return (*tris)[f].v[k]; }
        const unsigned& corner(unsigned f, unsigned k) const override { return (*tris)[f].v[k]; }
        unsigned cornersOf(unsigned) const override { return 3; }
        bool isDeleted(unsigned) const override { return false; }
    };

    triMesh() : mesh(ff_) { ff_.tris = &tris_; }
    triMesh(const triMesh& o) : mesh(o, ff_), tris_(o.tris_) { ff_.tris = &tris_; }
    triMesh& operator=(const triMesh& o)
    {
        mesh::operator=(o);
        tris_ = o.tris_;
        return *this;
    }
    ~triMesh() override = default;
    // Spelled like editMeshNode::f2vNum, so a template over both mesh types can make the same
    // call.
    unsigned f2vNum(unsigned) const { return 3; }

private:
    myFaceFunctor ff_;
    std::vector<tri> tris_;
};

// The type the Boolean library takes: one polygon exchange mesh.
class editMeshNode {
public:
    editMeshNode() = default;
    // The default copy is enough because editMesh's own copy constructor binds the new lists.
    // Declaring copies also means there is no implicit move, so moving a node copies it.
    editMeshNode(const editMeshNode&) = default;
    editMeshNode& operator=(const editMeshNode&) = default;
    virtual ~editMeshNode() = default;

    unsigned vn() const { return m.vn(); }
    unsigned fn() const { return m.fn(); }
    unsigned fvn() const { return m.fvn(); }
    xyz_impl<float>& vPos(unsigned i) { return m.vPos(i); }
    const xyz_impl<float>& vPos(unsigned i) const { return m.vPos(i); }
    unsigned f2vNum(unsigned f) const { return m.F2VNUM(f); }
    const unsigned& fV(unsigned f, unsigned k) const { return m.fV(f, k); }

    // Vertices and faces are added through this member, as the node itself offers only access to
    // existing ones.
    editMesh m;
};

} // namespace dataExchange
