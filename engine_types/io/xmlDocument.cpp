// xmlDocument's parser and writer: the pugixml adapter. The pugixml tree is
// only a transfer form; both conversions walk it without recursion.
#include "engine_types/io/xmlNode.h"

#include "engine_types/io/xmlInternal.h"
#include "platform/os/osPath.h"

#include <pugixml.hpp>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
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
    static const std::vector<xmlNode*>& children(const xmlNode& n) { return n.m_children; }
    static const std::vector<xmlAttribute>& attributes(const xmlElement& e) { return e.m_attributes; }
};

namespace {

constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments;

wstring wideOf(const char* s)
{
    return detail::fromUtf8(s);
}

// pugixml tree -> ours, appended under doc.
void importTree(const pugi::xml_document& src, xmlDocument& doc)
{
    std::vector<std::pair<pugi::xml_node, xmlNode*>> stack{{src, &doc}};
    while (!stack.empty()) {
        auto [from, to] = stack.back();
        stack.pop_back();
        for (pugi::xml_node c = from.first_child(); c; c = c.next_sibling()) {
            switch (c.type()) {
            case pugi::node_element: {
                auto* e = new xmlElement(wideOf(c.name()));
                xmlTreeAccess::append(*to, e);
                for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
                    e->setAttribute(wideOf(a.name()), wideOf(a.value()));
                }
                if (c.first_child()) stack.emplace_back(c, e);
                break;
            }
            case pugi::node_pcdata:
            case pugi::node_cdata:
                xmlTreeAccess::append(*to, new xmlText(wideOf(c.value())));
                break;
            case pugi::node_comment:
                xmlTreeAccess::append(*to, new xmlComment(wideOf(c.value())));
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

// Ours -> pugixml. The first declaration goes first, as XML requires; any
// other declaration is dropped.
void exportTree(const xmlDocument& doc, pugi::xml_document& dst)
{
    const auto& top = xmlTreeAccess::children(doc);
    for (const xmlNode* n : top) {
        if (n->getType() == XML_NODE_DECLARATION) {
            const auto* d = static_cast<const xmlDeclaration*>(n);
            pugi::xml_node decl = dst.append_child(pugi::node_declaration);
            decl.append_attribute("version").set_value(
                d->getVersionW().empty() ? "1.0" : detail::toUtf8(d->getVersionW()).c_str());
            if (!d->getEncodingW().empty())
                decl.append_attribute("encoding").set_value(detail::toUtf8(d->getEncodingW()).c_str());
            if (!d->getStandaloneW().empty())
                decl.append_attribute("standalone").set_value(detail::toUtf8(d->getStandaloneW()).c_str());
            break;
        }
    }
    std::vector<std::pair<const xmlNode*, pugi::xml_node>> stack{{&doc, dst}};
    while (!stack.empty()) {
        auto [from, to] = stack.back();
        stack.pop_back();
        for (const xmlNode* c : xmlTreeAccess::children(*from)) {
            switch (c->getType()) {
            case XML_NODE_ELEMENT: {
                const auto* e = static_cast<const xmlElement*>(c);
                pugi::xml_node pe = to.append_child(pugi::node_element);
                pe.set_name(e->getValue().c_str());
                for (const xmlAttribute& a : xmlTreeAccess::attributes(*e)) {
                    pe.append_attribute(detail::toUtf8(a.getNameW()).c_str())
                        .set_value(detail::toUtf8(a.getValueW()).c_str());
                }
                if (!xmlTreeAccess::children(*e).empty()) stack.emplace_back(e, pe);
                break;
            }
            case XML_NODE_TEXT:
                to.append_child(pugi::node_pcdata).set_value(c->getValue().c_str());
                break;
            case XML_NODE_COMMENT:
                to.append_child(pugi::node_comment).set_value(c->getValue().c_str());
                break;
            default:
                break;
            }
        }
    }
}

struct fileWriter : pugi::xml_writer {
    std::FILE* f;
    bool ok = true;
    explicit fileWriter(std::FILE* file) : f(file) {}
    void write(const void* data, size_t size) override
    {
        if (ok && std::fwrite(data, 1, size, f) != size) ok = false;
    }
};

struct stringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

constexpr unsigned kWriteFlags = pugi::format_indent | pugi::format_no_declaration;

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
    pugi::xml_document dst;
    exportTree(*this, dst);
    stringWriter w;
    dst.save(w, PUGIXML_TEXT("\t"), kWriteFlags, pugi::encoding_utf8);
    return std::move(w.out);
}

bool xmlDocument::writeToFile(const wstring& path) const
{
    namespace fs = std::filesystem;
    const fs::path target = OS::toFsPath(path);
    static std::atomic<unsigned> counter{0};
    fs::path temp = target;
    temp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    try {
        pugi::xml_document dst;
        exportTree(*this, dst);
        std::FILE* f = std::fopen(temp.c_str(), "wb");
        if (f == nullptr) {
            std::cout << "xmlDocument::writeToFile: cannot create " << temp.string() << std::endl;
            return false;
        }
        fileWriter w(f);
        dst.save(w, PUGIXML_TEXT("\t"), kWriteFlags, pugi::encoding_utf8);
        const bool flushed = std::fflush(f) == 0;
        const bool closed = std::fclose(f) == 0;
        std::error_code ec;
        if (!w.ok || !flushed || !closed) {
            fs::remove(temp, ec);
            std::cout << "xmlDocument::writeToFile: cannot write " << target.string() << std::endl;
            return false;
        }
        fs::rename(temp, target, ec);
        if (ec) {
            fs::remove(temp, ec);
            std::cout << "xmlDocument::writeToFile: cannot replace " << target.string() << std::endl;
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        std::error_code ec;
        fs::remove(temp, ec);
        std::cout << "xmlDocument::writeToFile: " << e.what() << std::endl;
        return false;
    }
}

bool xmlDocument::writeToFile(const std::string& path) const
{
    return writeToFile(detail::widen(path));
}

} // namespace NUX::IO::XML
