// Shared inside the XML classes and the XML forms of the value types: the
// text conversions of the narrow overloads, number formatting, and the
// building of a read document's tree.
#pragma once

#include "engine_types/io/xmlNode.h"
#include "platform/os/osTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

namespace NUX::IO::XML {

// The arena of a read document: memory handed out from blocks of one
// moderate size (large requests get a block of their own) and released all
// at once. Blocks of that size come from a pool shared by all arenas and go
// back to it: memory handed back to the system and faulted in again on
// every read would cost more than the parse.
class xmlArena : public std::pmr::memory_resource {
public:
    static constexpr std::size_t kBlockSize = 32 * 1024;
    static constexpr std::size_t kPoolLimit = 64u << 20;

    xmlArena() = default;
    xmlArena(const xmlArena&) = delete;
    xmlArena& operator=(const xmlArena&) = delete;
    ~xmlArena() override;

    // Whether a node in the arena was changed after the read: until then
    // every node holds only arena memory and the tree goes with the arena.
    bool changed() const { return m_changed; }
    void noteChange() { m_changed = true; }

    // While a reader fills the arena from a text of `size` bytes starting at
    // `begin`: where it is (*at). A slab the shared pool has to map for this
    // arena goes onto a huge page only while the rest of the text is
    // expected to fill one, so that a small document's tree does not end in
    // a huge page mostly unused (a huge page is resident whole). Without a
    // reader to follow, slabs go onto huge pages.
    void follow(const unsigned char* const* at, const unsigned char* begin, std::size_t size)
    {
        m_at = at;
        m_begin = begin;
        m_size = size;
    }
    void unfollow() { m_at = nullptr; }

    // allocate without the virtual call, for the readers' many small pieces.
    void* bump(std::size_t bytes, std::size_t alignment)
    {
        const std::size_t pad = (0 - reinterpret_cast<std::uintptr_t>(m_next)) & (alignment - 1);
        if (bytes + pad <= static_cast<std::size_t>(m_end - m_next)) {
            void* p = m_next + pad;
            m_next += pad + bytes;
            return p;
        }
        return do_allocate(bytes, alignment);
    }

    struct alignas(std::max_align_t) block {
        block* next;
        std::size_t size; // bytes after the header
        bool pooled;      // from the shared pool, returned there
    };

private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
    void* newBlock(std::size_t bytes);
    // Whether the arena's next slab should be on a huge page.
    bool wantsHugeSlab() const;

    block* m_blocks = nullptr;
    std::size_t m_taken = 0; // bytes of the blocks taken so far
    const unsigned char* const* m_at = nullptr;
    const unsigned char* m_begin = nullptr;
    std::size_t m_size = 0;
    bool m_changed = false;
    char* m_next = nullptr;
    char* m_end = nullptr;
};

// The tree of a document as its readers build it: nodes and text placed in
// the document's arena, children and attributes moved in whole.
struct xmlTreeAccess {
    // The document's arena, made empty (its nodes must be gone).
    static xmlArena& resetArena(xmlDocument& doc);
    // Room for size UTF-16 units of text in the arena.
    static char16_t* allocateText(xmlArena& arena, std::size_t size)
    {
        return static_cast<char16_t*>(arena.bump(size * sizeof(char16_t), alignof(char16_t)));
    }
    template <typename T>
    static T* make(xmlArena& arena, wstring_view value)
    {
        T* n = new (arena.bump(sizeof(T), alignof(T))) T(&arena);
        n->m_value.borrow(value);
        return n;
    }
    static xmlDeclaration* makeDeclaration(xmlArena& arena, wstring_view version,
                                           wstring_view encoding, wstring_view standalone)
    {
        auto* d = make<xmlDeclaration>(arena, {});
        d->m_version.borrow(version);
        d->m_encoding.borrow(encoding);
        d->m_standalone.borrow(standalone);
        return d;
    }
    // Gives parent the children, in order (parent holds none yet).
    static void setChildren(xmlNode& parent, xmlNode* const* children, std::size_t count)
    {
        parent.m_children.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            children[i]->m_parent = &parent;
            parent.m_children.push_back(children[i]);
        }
    }
    // Gives e the attributes read, in document order: kept in name order,
    // the last of equal names winning, as setAttribute would leave them.
    static void setAttributes(xmlElement& e, std::vector<std::pair<wstring_view, wstring_view>>& read);

    static const std::pmr::vector<xmlNode*>& children(const xmlNode& n) { return n.m_children; }
    static const std::pmr::vector<xmlAttribute>& attributes(const xmlElement& e) { return e.m_attributes; }
};

} // namespace NUX::IO::XML

namespace NUX::IO::XML::detail {

// The reader of well-formed documents in the forms the system writes: UTF-8
// without NUL bytes, one optional declaration first, elements, attributes,
// text, CDATA and comments, the five named entities and character
// references. Builds doc's tree (doc empty) and returns true, or returns
// false with doc left empty for anything else, which the general reader
// then reads or rejects with its diagnostic. data[size] must be 0. With
// `release`, the text is a private mapping of a file, whose pages already
// read are handed back to the system on the way (a later read of them
// faults them in again from the file).
bool readSimple(xmlDocument& doc, const char* data, std::size_t size, bool release = false);
// The general reader (pugixml): true with doc's tree built, or false with
// doc left empty and the parser's description of the fault and its byte
// offset.
bool readGeneral(xmlDocument& doc, const char* data, std::size_t size, std::string& description,
                 std::ptrdiff_t& offset);

// Narrow (UTF-8) argument of a narrow overload -> the wide string passed on.
wstring widen(std::string_view text);
// Wide text -> UTF-8 at the parser and writer boundary.
std::string toUtf8(wstring_view text);
wstring fromUtf8(std::string_view text);

// Shortest text that reads back to exactly the same value.
wstring formatNumber(int value);
wstring formatNumber(unsigned int value);
wstring formatNumber(float value);
wstring formatNumber(double value);

// Whole-string parses (surrounding blanks allowed, a leading '+' accepted);
// false leaves value untouched.
bool parseNumber(wstring_view text, int& value);
bool parseNumber(wstring_view text, unsigned int& value);
bool parseNumber(wstring_view text, float& value);
bool parseNumber(wstring_view text, double& value);

} // namespace NUX::IO::XML::detail
