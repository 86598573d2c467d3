// xmlDocument's parser and writer: the pugixml adapter. The pugixml tree is
// only a transfer form; both conversions walk it without recursion.
#include "engine_types/io/xmlNode.h"

#include "engine_types/io/xmlInternal.h"
#include "platform/os/osPath.h"
#include "platform/os/osAtomicFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace NUX::IO::XML {

// Direct access to the tree for the adapter, bypassing per-call checks.
struct xmlTreeAccess {
    static void append(xmlNode& parent, xmlNode* child)
    {
        child->m_parent = &parent;
        parent.m_children.push_back(child);
    }
    static void reserveChildren(xmlNode& n, std::size_t count) { n.m_children.reserve(count); }
    // The value in both forms at once: ASCII text as the parser gave it,
    // anything else through the same conversions as setValue.
    static void setValue(xmlNode& n, const char* utf8, std::size_t size, wstring&& wide)
    {
        n.m_valueW = std::move(wide);
        if (std::all_of(utf8, utf8 + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            n.m_value.assign(utf8, size);
        } else {
            n.m_value = detail::toUtf8(n.m_valueW);
        }
    }
    static std::vector<xmlAttribute>& attributes(xmlElement& e) { return e.m_attributes; }
    static const std::vector<xmlNode*>& children(const xmlNode& n) { return n.m_children; }
    static const std::vector<xmlAttribute>& attributes(const xmlElement& e) { return e.m_attributes; }
};

namespace {

constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments;

wstring wideOf(const char* s)
{
    return detail::fromUtf8(s);
}

wstring wideOf(const char* s, std::size_t size)
{
    return detail::fromUtf8(std::string_view(s, size));
}

template <typename T>
std::unique_ptr<T> nodeWithValue(const char* utf8)
{
    const std::size_t size = std::strlen(utf8);
    auto n = std::make_unique<T>();
    xmlTreeAccess::setValue(*n, utf8, size, wideOf(utf8, size));
    return n;
}

// The element of a pugixml element, attributes included. Attributes are kept
// in name order; they mostly come in that order, and are then moved in at
// the end without a search.
std::unique_ptr<xmlElement> importElement(const pugi::xml_node& c)
{
    auto e = nodeWithValue<xmlElement>(c.name());
    std::vector<xmlAttribute>& attributes = xmlTreeAccess::attributes(*e);
    std::size_t count = 0;
    for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) ++count;
    attributes.reserve(count);
    for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
        wstring name = wideOf(a.name());
        if (attributes.empty() || attributes.back().getNameW() < name) {
            attributes.emplace_back(std::move(name), wideOf(a.value()));
        } else {
            e->setAttribute(name, wideOf(a.value()));
        }
    }
    return e;
}

// pugixml tree -> ours, appended under doc.
void importTree(const pugi::xml_document& src, xmlDocument& doc)
{
    std::vector<std::pair<pugi::xml_node, xmlNode*>> stack{{src, &doc}};
    while (!stack.empty()) {
        auto [from, to] = stack.back();
        stack.pop_back();
        std::size_t children = 0;
        for (pugi::xml_node c = from.first_child(); c; c = c.next_sibling()) ++children;
        xmlTreeAccess::reserveChildren(*to, children);
        for (pugi::xml_node c = from.first_child(); c; c = c.next_sibling()) {
            switch (c.type()) {
            case pugi::node_element: {
                xmlElement* e = importElement(c).release();
                xmlTreeAccess::append(*to, e); // room reserved: cannot throw
                if (c.first_child()) stack.emplace_back(c, e);
                break;
            }
            case pugi::node_pcdata:
            case pugi::node_cdata:
                xmlTreeAccess::append(*to, nodeWithValue<xmlText>(c.value()).release());
                break;
            case pugi::node_comment:
                xmlTreeAccess::append(*to, nodeWithValue<xmlComment>(c.value()).release());
                break;
            case pugi::node_declaration:
                xmlTreeAccess::append(*to, new xmlDeclaration(wideOf(c.attribute("version").value()),
                                                              wideOf(c.attribute("encoding").value()),
                                                              wideOf(c.attribute("standalone").value())));
                break;
            default: // processing instructions and doctypes carry nothing we keep
                break;
            }
        }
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
                out += n->getValue();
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
                out += e->getValue();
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
                escape(n->getValue(), false);
                break;
            case XML_NODE_COMMENT: {
                if (!inl) indent(cur.depth);
                out += "<!--";
                // "--" may not appear inside a comment, nor '-' at its end.
                const std::string& t = n->getValue();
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
    void appendWide(const wstring& text, bool escaped, bool attribute)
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

xmlDocument::xmlDocument(const xmlDocument& other)
    : xmlNode(other), m_extraW(other.m_extraW), m_extra(other.m_extra)
{
    // A document copy carries its whole tree.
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
    xmlNode::operator=(other);
    m_extraW = other.m_extraW;
    m_extra = other.m_extra;
    deleteChildren();
    xmlNode* copy = other.cloneTree();
    adoptChildrenOf(*copy);
    delete copy;
    return *this;
}

xmlNode* xmlDocument::cloneSelf() const
{
    auto* d = new xmlDocument();
    d->xmlNode::operator=(*this);
    d->m_extraW = m_extraW;
    d->m_extra = m_extra;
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

bool xmlDocument::readFrom(const char* data, size_t size)
{
    deleteChildren();
    try {
        pugi::xml_document src;
        const pugi::xml_parse_result r = src.load_buffer(data, size, kParseFlags, pugi::encoding_auto);
        if (!r) {
            std::cout << "xmlDocument::readFrom: " << r.description() << " at offset " << r.offset << std::endl;
            return false;
        }
        importTree(src, *this);
        return true;
    } catch (const std::bad_alloc&) {
        deleteChildren();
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

bool xmlDocument::readFromFile(const wstring& path)
{
    deleteChildren();
    const std::filesystem::path fsPath = OS::toFsPath(path);
    try {
        pugi::xml_document src;
        const pugi::xml_parse_result r = src.load_file(fsPath.c_str(), kParseFlags, pugi::encoding_auto);
        if (!r) {
            std::cout << "xmlDocument::readFromFile: " << fsPath.string() << ": " << r.description() << std::endl;
            return false;
        }
        importTree(src, *this);
        setValue(path);
        return true;
    } catch (const std::bad_alloc&) {
        deleteChildren();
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

bool xmlDocument::writeToFile(const wstring& path) const
{
    try {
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
