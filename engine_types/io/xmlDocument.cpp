// xmlDocument's parser and writer: the pugixml adapter. The pugixml tree is
// only a transfer form; both conversions walk it without recursion.
#include "engine_types/io/xmlNode.h"

#include "engine_types/io/xmlInternal.h"
#include "platform/os/osPath.h"
#include "platform/os/osAtomicFile.h"
#include "platform/os/osFailure.h"
#include "platform/os/osText.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace NUX::IO::XML {

struct xmlDocument::store {
    xmlArena arena;
};

namespace {

// Standard blocks for the arenas, taken from slabs mapped apart from the
// heap and kept for the life of the process (at most kPoolLimit bytes):
// the heap's own growing and trimming around large documents is left
// undisturbed, and a read reuses memory already faulted in. Never
// destroyed, so that documents destroyed at exit still find it.
struct blockPool {
    static constexpr std::size_t kSlabSize = 2u << 20;
    static constexpr std::size_t kMaxSlabs = xmlArena::kPoolLimit / kSlabSize;

    std::mutex mutex;
    xmlArena::block* free = nullptr;
    std::size_t slabs = 0;

    // A standard block, or null when the pool is spent. A slab mapped for
    // it goes onto a huge page when `huge`.
    xmlArena::block* take(bool huge)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (free == nullptr && slabs < kMaxSlabs) {
            void* slab = mapSlab(huge);
            if (slab == nullptr) return nullptr;
            ++slabs;
            for (std::size_t at = 0; at < kSlabSize; at += xmlArena::kBlockSize) {
                auto* b = reinterpret_cast<xmlArena::block*>(static_cast<char*>(slab) + at);
                b->next = free;
                b->size = xmlArena::kBlockSize - sizeof(xmlArena::block);
                b->pooled = true;
                free = b;
            }
        }
        xmlArena::block* b = free;
        if (b != nullptr) free = b->next;
        return b;
    }

    // A slab, on a huge page where the system has them when `huge`: one
    // fault for the slab instead of one per page, but all of it resident.
    static void* mapSlab(bool huge)
    {
        const std::size_t span = 2 * kSlabSize;
        void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) return nullptr;
        const auto begin = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (begin + kSlabSize - 1) & ~std::uintptr_t(kSlabSize - 1);
        if (aligned > begin) ::munmap(raw, aligned - begin);
        if (aligned + kSlabSize < begin + span)
            ::munmap(reinterpret_cast<void*>(aligned + kSlabSize), begin + span - aligned - kSlabSize);
        void* slab = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
        if (huge) ::madvise(slab, kSlabSize, MADV_HUGEPAGE);
#else
        (void)huge;
#endif
        return slab;
    }

    // Gives back the pooled blocks of a list.
    void give(xmlArena::block* first, xmlArena::block* last)
    {
        std::lock_guard<std::mutex> lock(mutex);
        last->next = free;
        free = first;
    }
};

blockPool& pool()
{
    static auto* p = new blockPool;
    return *p;
}

constexpr std::size_t kStandard = xmlArena::kBlockSize - sizeof(xmlArena::block);

} // namespace

xmlArena::~xmlArena()
{
    block* first = nullptr;
    block* last = nullptr;
    while (m_blocks != nullptr) {
        block* b = m_blocks;
        m_blocks = b->next;
        if (b->pooled) {
            // Kept newest first: the next read starts on what is most
            // likely still in the cache.
            b->next = nullptr;
            if (last == nullptr) first = b;
            else last->next = b;
            last = b;
        } else {
            ::operator delete(b);
        }
    }
    if (first != nullptr) pool().give(first, last);
}

bool xmlArena::wantsHugeSlab() const
{
    if (m_at == nullptr) return true;
    const std::size_t done = static_cast<std::size_t>(*m_at - m_begin);
    const std::size_t left = m_size > done ? m_size - done : 0;
    // From what the text read so far took, once that says something; before
    // that, a tree a few times the size of its text.
    constexpr std::size_t kJudgeAfter = 64u << 10;
    const double expected = done >= kJudgeAfter ? double(m_taken) * double(left) / double(done) : 4.0 * double(left);
    return expected >= double(blockPool::kSlabSize);
}

void* xmlArena::newBlock(std::size_t bytes)
{
    m_taken += bytes;
    block* b = bytes == kStandard ? pool().take(wantsHugeSlab()) : nullptr;
    if (b == nullptr) {
        b = static_cast<block*>(::operator new(sizeof(block) + bytes));
        b->size = bytes;
        b->pooled = false;
    }
    b->next = m_blocks;
    m_blocks = b;
    return b + 1;
}

void* xmlArena::do_allocate(std::size_t bytes, std::size_t alignment)
{
    // Blocks start at the strictest fundamental alignment; nothing placed
    // here asks for more.
    // Alignments are powers of two.
    std::size_t pad = (0 - reinterpret_cast<std::uintptr_t>(m_next)) & (alignment - 1);
    if (m_next == nullptr || bytes + pad > static_cast<std::size_t>(m_end - m_next)) {
        if (bytes > kBlockSize / 4) return newBlock(bytes);
        m_next = static_cast<char*>(newBlock(kStandard));
        m_end = m_next + kStandard;
        pad = 0;
    }
    void* p = m_next + pad;
    m_next += pad + bytes;
    return p;
}

xmlArena& xmlTreeAccess::resetArena(xmlDocument& doc)
{
    doc.m_store = std::make_unique<xmlDocument::store>();
    return doc.m_store->arena;
}

namespace {

constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments;

// UTF-8 text of the parser (not necessarily valid) -> UTF-16 in the arena,
// converted as detail::fromUtf8 does.
wstring_view storeText(xmlArena& arena, const char* utf8)
{
    const std::size_t size = std::strlen(utf8);
    std::size_t ascii = 0;
    while (ascii < size && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
    if (ascii == size) {
        char16_t* w = xmlTreeAccess::allocateText(arena, size);
        std::copy(utf8, utf8 + size, w);
        return {w, size};
    }
    const wstring wide = detail::fromUtf8(std::string_view(utf8, size));
    char16_t* w = xmlTreeAccess::allocateText(arena, wide.size());
    std::copy(wide.begin(), wide.end(), w);
    return {w, wide.size()};
}

// pugixml tree -> ours, placed in doc's arena. Children are collected per
// parent and handed over whole.
void importTree(const pugi::xml_document& src, xmlDocument& doc)
{
    xmlArena& arena = xmlTreeAccess::resetArena(doc);
    std::vector<std::pair<wstring_view, wstring_view>> attributes;
    std::vector<xmlNode*> children;
    std::vector<std::pair<pugi::xml_node, xmlNode*>> stack{{src, &doc}};
    while (!stack.empty()) {
        auto [from, to] = stack.back();
        stack.pop_back();
        children.clear();
        for (pugi::xml_node c = from.first_child(); c; c = c.next_sibling()) {
            switch (c.type()) {
            case pugi::node_element: {
                auto* e = xmlTreeAccess::make<xmlElement>(arena, storeText(arena, c.name()));
                attributes.clear();
                for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute())
                    attributes.emplace_back(storeText(arena, a.name()), storeText(arena, a.value()));
                xmlTreeAccess::setAttributes(*e, attributes);
                children.push_back(e);
                if (c.first_child()) stack.emplace_back(c, e);
                break;
            }
            case pugi::node_pcdata:
            case pugi::node_cdata:
                children.push_back(xmlTreeAccess::make<xmlText>(arena, storeText(arena, c.value())));
                break;
            case pugi::node_comment:
                children.push_back(xmlTreeAccess::make<xmlComment>(arena, storeText(arena, c.value())));
                break;
            case pugi::node_declaration:
                children.push_back(xmlTreeAccess::makeDeclaration(arena, storeText(arena, c.attribute("version").value()),
                                                                  storeText(arena, c.attribute("encoding").value()),
                                                                  storeText(arena, c.attribute("standalone").value())));
                break;
            default: // processing instructions and doctypes carry nothing we keep
                break;
            }
        }
        xmlTreeAccess::setChildren(*to, children.data(), children.size());
    }
}

// Ours -> text. Written directly from the tree in pugixml's layout (tab
// indentation, "<a />" for an empty element); building a pugixml tree first
// would triple the cost of a save. The first declaration goes first, as XML
// requires; any other declaration is dropped. An element holding text is
// written without added blanks so the text reads back unchanged.
class textWriter {
public:
    std::string out;

    void document(const xmlDocument& doc)
    {
        out.reserve(1 << 16);
        const auto& top = xmlTreeAccess::children(doc);
        for (const xmlNode* n : top) {
            if (n->getType() != XML_NODE_DECLARATION) continue;
            const auto* d = static_cast<const xmlDeclaration*>(n);
            out += "<?xml version=\"";
            escape(d->getVersionW().empty() ? std::string("1.0") : detail::toUtf8(d->getVersionW()), true);
            out += '"';
            if (!d->getEncodingW().empty()) {
                out += " encoding=\"";
                escape(detail::toUtf8(d->getEncodingW()), true);
                out += '"';
            }
            if (!d->getStandaloneW().empty()) {
                out += " standalone=\"";
                escape(detail::toUtf8(d->getStandaloneW()), true);
                out += '"';
            }
            out += "?>\n";
            break;
        }
        // Events: a node to open, or (close set) an element to close.
        struct item {
            const xmlNode* node;
            int depth;
            bool close;
            bool inlined;         // written inside text: no added blanks
            bool parentInlined;   // for a close: the element itself sat inside text
        };
        std::vector<item> stack;
        for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back({*it, 0, false, false, false});
        while (!stack.empty()) {
            const item cur = stack.back();
            stack.pop_back();
            const xmlNode* n = cur.node;
            if (cur.close) {
                if (!cur.inlined) indent(cur.depth);
                out += "</";
                appendWide(n->getValueW(), false, false);
                out += '>';
                if (!cur.parentInlined) out += '\n';
                continue;
            }
            const bool inl = cur.inlined;
            switch (n->getType()) {
            case XML_NODE_ELEMENT: {
                const auto* e = static_cast<const xmlElement*>(n);
                if (!inl) indent(cur.depth);
                out += '<';
                appendWide(e->getValueW(), false, false);
                for (const xmlAttribute& a : xmlTreeAccess::attributes(*e)) {
                    out += ' ';
                    appendWide(a.getNameW(), false, false);
                    out += "=\"";
                    appendWide(a.getValueW(), true, true);
                    out += '"';
                }
                const auto& kids = xmlTreeAccess::children(*e);
                if (kids.empty()) {
                    out += " />";
                    if (!inl) out += '\n';
                    break;
                }
                bool hasText = inl;
                for (const xmlNode* k : kids) hasText = hasText || k->getType() == XML_NODE_TEXT;
                out += '>';
                if (!hasText) out += '\n';
                stack.push_back({e, cur.depth, true, hasText, inl});
                for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                    stack.push_back({*it, cur.depth + 1, false, hasText, false});
                break;
            }
            case XML_NODE_TEXT:
                escape(detail::toUtf8(n->getValueW()), false);
                break;
            case XML_NODE_COMMENT: {
                if (!inl) indent(cur.depth);
                out += "<!--";
                // "--" may not appear inside a comment, nor '-' at its end.
                const std::string t = detail::toUtf8(n->getValueW());
                for (size_t i = 0; i < t.size(); ++i) {
                    out += t[i];
                    if (t[i] == '-' && (i + 1 == t.size() || t[i + 1] == '-')) out += ' ';
                }
                out += "-->";
                if (!inl) out += '\n';
                break;
            }
            default:
                break;
            }
        }
    }

private:
    void indent(int depth) { out.append(size_t(depth), '\t'); }
    // Wide text straight into the output: ASCII without a temporary string,
    // anything else through the UTF-8 conversion.
    void appendWide(wstring_view text, bool escaped, bool attribute)
    {
        const size_t start = out.size();
        out.resize(start + text.size() * 6);
        char* w = out.data() + start;
        for (const char16_t u : text) {
            if (u >= 0x80) {
                out.resize(start);
                if (escaped) escape(detail::toUtf8(text), attribute);
                else out += detail::toUtf8(text);
                return;
            }
            const char c = char(u);
            if (!escaped || (u >= 32 && c != '&' && c != '<' && c != '>' && c != '"')) {
                *w++ = c;
                continue;
            }
            const char* entity = nullptr;
            char num[8];
            switch (c) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = "&quot;"; break;
            default:
                std::snprintf(num, sizeof num, "&#%d;", int(u));
                entity = num;
            }
            while (*entity) *w++ = *entity++;
        }
        out.resize(size_t(w - out.data()));
    }
    void escape(const std::string& text, bool attribute)
    {
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                if (attribute) out += "&quot;";
                else out += ch;
                break;
            default:
                if (c < 32 && (attribute || (c != '\n' && c != '\t'))) {
                    out += "&#";
                    out += std::to_string(int(c));
                    out += ';';
                } else {
                    out += ch;
                }
            }
        }
    }
};

} // namespace

xmlDocument::xmlDocument() : xmlNode(XML_NODE_DOCUMENT) {}

xmlDocument::~xmlDocument()
{
    // The nodes go before the arena they live in.
    clear();
}

void xmlDocument::clear()
{
    if (m_store != nullptr && !m_store->arena.changed()) {
        // Nothing read was changed: the read nodes hold only arena memory
        // and go with it; nodes added at the top were copied in whole.
        for (xmlNode* n : m_children) {
            if (!n->m_inArena) delete n;
        }
        m_children.clear();
    } else {
        deleteChildren();
    }
    m_store.reset();
}

xmlDocument::xmlDocument(const xmlDocument& other) : xmlNode(other)
{
    // A document copy carries its whole tree, in text of its own.
    xmlNode* copy = other.cloneTree();
    adoptChildrenOf(*copy);
    delete copy;
}

xmlDocument& xmlDocument::operator=(const xmlDocument& other)
{
    if (this == &other) {
        xmlNode::operator=(other);
        return *this;
    }
    xmlNode* copy = other.cloneTree();
    xmlNode::operator=(other);
    clear();
    adoptChildrenOf(*copy);
    delete copy;
    return *this;
}

xmlNode* xmlDocument::cloneSelf() const
{
    auto* d = new xmlDocument();
    d->xmlNode::operator=(*this);
    return d;
}

const xmlElement* xmlDocument::getRootElement() const
{
    for (const xmlNode* n : xmlTreeAccess::children(*this)) {
        if (n->getType() == XML_NODE_ELEMENT) return static_cast<const xmlElement*>(n);
    }
    return nullptr;
}

xmlElement* xmlDocument::getRootElement()
{
    return const_cast<xmlElement*>(std::as_const(*this).getRootElement());
}

namespace detail {

bool readGeneral(xmlDocument& doc, const char* data, std::size_t size, std::string& description,
                 std::ptrdiff_t& offset)
{
    pugi::xml_document src;
    const pugi::xml_parse_result r = src.load_buffer(data, size, kParseFlags, pugi::encoding_auto);
    if (!r) {
        description = r.description();
        offset = r.offset;
        return false;
    }
    try {
        importTree(src, doc);
    } catch (...) {
        doc.clear();
        throw;
    }
    return true;
}

} // namespace detail

namespace {

// Reads text held with a 0 after it: the simple reader first, the general
// one for whatever it declines. False with doc empty and one diagnostic line
// (what, then the parser's description) on failure.
bool readBuffer(xmlDocument& doc, const char* data, std::size_t size, const std::string& what, bool withOffset,
                bool mapped = false)
{
    if (detail::readSimple(doc, data, size, mapped)) return true;
    std::string description;
    std::ptrdiff_t offset = 0;
    if (detail::readGeneral(doc, data, size, description, offset)) return true;
    std::cout << what << description;
    if (withOffset) std::cout << " at offset " << offset;
    std::cout << std::endl;
    OS::noteFailure("XML: " + description);
    return false;
}

} // namespace

bool xmlDocument::readFrom(const char* data, size_t size)
{
    clear();
    try {
        // The readers want a 0 after the text.
        std::unique_ptr<char[]> copy(new char[size + 1]);
        if (size > 0) std::memcpy(copy.get(), data, size);
        copy[size] = 0;
        return readBuffer(*this, copy.get(), size, "xmlDocument::readFrom: ", true);
    } catch (const std::bad_alloc&) {
        clear();
        std::cout << "xmlDocument::readFrom: out of memory" << std::endl;
        return false;
    }
}

bool xmlDocument::readFrom(const std::string& source)
{
    // The bytes go to the parser as they are: converting them to UTF-16 and
    // back would only lose characters outside the basic plane.
    return readFrom(source.data(), source.size());
}

bool xmlDocument::readFrom(const wstring& source)
{
    const std::string utf8 = detail::toUtf8(source);
    return readFrom(utf8.data(), utf8.size());
}

namespace {

// The whole file with a 0 after it, or false.
bool readWholeFile(const std::filesystem::path& path, std::unique_ptr<char[]>& data, std::size_t& size)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(f) : -1;
    ok = length >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        size = static_cast<std::size_t>(length);
        // A length no buffer can hold (a folder, a device) is left to the
        // parser's own reading, which reports it.
        data.reset(new (std::nothrow) char[size + 1]);
        ok = data != nullptr && std::fread(data.get(), 1, size, f) == size;
        if (ok) data[size] = 0;
    }
    std::fclose(f);
    return ok;
}

// A large regular file mapped privately and read-only, with a 0 after its
// text: the pages past the file's end are anonymous zeroes. Mapped rather
// than copied into the heap, the text is never resident all at once beside
// the tree decoded from it (the reader hands back the pages it has read).
// A smaller file is read into the heap: its pages there are reused from
// one read to the next, where a mapping's are faulted in on every read.
class mappedFile {
public:
    static constexpr std::size_t kAtLeast = std::size_t(8) << 20;
    // A smaller file (from this size) is mapped too while no file as large
    // was read into the heap before: the heap's pages would then be new to
    // the process as well (the first case a program opens), and the mapping
    // keeps them from being resident beside the whole tree.
    static constexpr std::size_t kFirstAtLeast = std::size_t(1) << 20;

    mappedFile() = default;
    mappedFile(const mappedFile&) = delete;
    mappedFile& operator=(const mappedFile&) = delete;
    ~mappedFile()
    {
        if (m_base != nullptr) ::munmap(m_base, m_length);
    }

    // False when the file is not a large regular file or cannot be mapped;
    // the caller then reads it in the ordinary way.
    bool open(const std::filesystem::path& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        static std::atomic<std::uint64_t> largestSmaller{0};
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        const auto fileSize = static_cast<std::uint64_t>(st.st_size);
        if (ok && fileSize < kAtLeast) {
            // Mapped when the heap has not held as much for a file before;
            // the next file of this size goes to the heap.
            ok = fileSize >= kFirstAtLeast && fileSize > largestSmaller.load();
            if (fileSize > largestSmaller.load()) largestSmaller.store(fileSize);
        }
        if (ok) {
            const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
            m_size = static_cast<std::size_t>(st.st_size);
            m_length = (m_size + 1 + page - 1) / page * page;
            void* base = ::mmap(nullptr, m_length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            ok = base != MAP_FAILED;
            if (ok) m_base = base;
            if (ok && m_size > 0) {
                // A smaller file's pages are mapped in at once: one call in
                // place of a fault per page.
                const int populate = m_size < kAtLeast ? MAP_POPULATE : 0;
                ok = ::mmap(base, m_size, PROT_READ, MAP_PRIVATE | MAP_FIXED | populate, fd, 0) != MAP_FAILED;
            }
        }
        ::close(fd);
        return ok;
    }
    const char* data() const { return static_cast<const char*>(m_base); }
    std::size_t size() const { return m_size; }

private:
    void* m_base = nullptr;
    std::size_t m_length = 0;
    std::size_t m_size = 0;
};

} // namespace

bool xmlDocument::readFromFile(const wstring& path)
{
    clear();
    const std::filesystem::path fsPath = OS::toFsPath(path);
    try {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
        bool read = false;
        mappedFile mapped;
        if (mapped.open(fsPath)) {
            read = readBuffer(*this, mapped.data(), mapped.size(),
                              "xmlDocument::readFromFile: " + fsPath.string() + ": ", false, true);
        } else if (readWholeFile(fsPath, data, size)) {
            read = readBuffer(*this, data.get(), size, "xmlDocument::readFromFile: " + fsPath.string() + ": ", false);
        } else {
            // The parser's own file reading gives the diagnostic.
            pugi::xml_document src;
            const pugi::xml_parse_result r = src.load_file(fsPath.c_str(), kParseFlags, pugi::encoding_auto);
            if (!r) {
                std::cout << "xmlDocument::readFromFile: " << fsPath.string() << ": " << r.description() << std::endl;
                OS::noteFailure(std::string("XML: ") + r.description());
                return false;
            }
            importTree(src, *this);
            read = true;
        }
        if (read) setValue(path);
        return read;
    } catch (const std::bad_alloc&) {
        clear();
        std::cout << "xmlDocument::readFromFile: out of memory reading " << fsPath.string() << std::endl;
        return false;
    }
}

bool xmlDocument::readFromFile(const std::string& path)
{
    return readFromFile(detail::widen(path));
}

std::string xmlDocument::writeToString() const
{
    textWriter w;
    w.document(*this);
    return std::move(w.out);
}

namespace {

// The first element of the tree under node holding a number that is not finite.
const xmlElement* elementWithNonFiniteNumber(const xmlNode& root)
{
    std::vector<const xmlNode*> stack{&root}; // deep trees: no recursion
    while (!stack.empty()) {
        const xmlNode* node = stack.back();
        stack.pop_back();
        if (node->getType() == XML_NODE_ELEMENT) {
            const auto* e = static_cast<const xmlElement*>(node);
            if (e->nonFiniteNumber() != nullptr) return e;
        }
        for (int i = node->getSlavesCount() - 1; i >= 0; --i) stack.push_back(node->getSlaveAtIndex(i));
    }
    return nullptr;
}

} // namespace

bool xmlDocument::writeToFile(const wstring& path) const
{
    try {
        // A number no reader accepts would make the file unreadable: nothing is written.
        if (const xmlElement* e = elementWithNonFiniteNumber(*this)) {
            std::cout << "xmlDocument::writeToFile: " << OS::toUtf8(path) << ": the number "
                      << OS::toUtf8(e->nonFiniteNumber()->getNameW()) << " of <" << OS::toUtf8(e->getValueW())
                      << "> is not finite" << std::endl;
            return false;
        }
        std::string error;
        if (!OS::writeFileAtomically(OS::toFsPath(path), writeToString(), &error)) {
            std::cout << "xmlDocument::writeToFile: " << error << std::endl;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        std::cout << "xmlDocument::writeToFile: " << e.what() << std::endl;
        return false;
    }
}

bool xmlDocument::writeToFile(const std::string& path) const
{
    return writeToFile(detail::widen(path));
}

} // namespace NUX::IO::XML
