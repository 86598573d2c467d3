// The engine's XML document model: a tree of nodes (document, element,
// comment, text, declaration) with attributes, through which every XML file
// of the system is read and written. The writer and the reader of the forms
// the system writes are our own; anything else read goes to pugixml, which
// also gives the diagnostics of malformed text (xmlDocument.cpp). No pugixml
// type shows here.
//
// Text is UTF-16; every operation that takes a name or text has a narrow
// (UTF-8) overload that converts its arguments and calls the wide one.
// A read document owns the text and the nodes of its tree in one arena;
// names and values are views into that text, valid while the node lives and
// its text is not set again.
#pragma once

#include "platform/os/osTypes.h"

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

namespace NUX::IO::XML {

enum XML_NODE_TYPE : int {
    XML_NODE_DOCUMENT = 0,
    XML_NODE_ELEMENT = 1,
    XML_NODE_COMMENT = 2,
    XML_NODE_TEXT = 3,
    XML_NODE_DECLARATION = 4,
};

// Text of a node or an attribute: a view into the text its document owns
// (text read from a file) or a copy of its own (text set through the API).
// A copy always owns its text, so it outlives the document it came from.
class xmlString {
public:
    xmlString() = default;
    explicit xmlString(wstring_view text) { assign(text); }
    // A view of text owned elsewhere, which must outlive this string.
    static xmlString borrowed(wstring_view text)
    {
        xmlString s;
        s.m_data = text.data();
        s.m_length = text.size();
        return s;
    }
    xmlString(const xmlString& other) { assign(other.view()); }
    xmlString& operator=(const xmlString& other)
    {
        if (this != &other) assign(other.view());
        return *this;
    }
    xmlString(xmlString&& other) noexcept : m_data(other.m_data), m_length(other.m_length)
    {
        other.m_data = u"";
        other.m_length = 0;
    }
    xmlString& operator=(xmlString&& other) noexcept;
    ~xmlString()
    {
        if (owned()) release();
    }

    wstring_view view() const { return {m_data, m_length & ~kOwned}; }
    // Own copy of text (text may point into this string's current text).
    void assign(wstring_view text);
    void borrow(wstring_view text)
    {
        if (owned()) release();
        m_data = text.data();
        m_length = text.size();
    }

private:
    // The top bit of m_length: m_data was allocated here.
    static constexpr std::size_t kOwned = std::size_t(1) << (sizeof(std::size_t) * 8 - 1);
    bool owned() const { return (m_length & kOwned) != 0; }
    void release() noexcept;

    const char16_t* m_data = u"";
    std::size_t m_length = 0;
};

// One attribute: a name and a value, both wide. Not a base class: read
// documents hold hundreds of thousands of them.
class xmlAttribute {
public:
    xmlAttribute() = default;
    xmlAttribute(wstring_view name, wstring_view value) : m_name(name), m_value(value) {}
    xmlAttribute(const xmlAttribute&) = default;
    xmlAttribute& operator=(const xmlAttribute&) = default;
    xmlAttribute(xmlAttribute&&) noexcept = default;
    xmlAttribute& operator=(xmlAttribute&&) noexcept = default;
    ~xmlAttribute() = default;

    void cloneTo(xmlAttribute& target) const;

    void setName(wstring_view name) { m_name.assign(name); }
    void setName(const std::string& name);
    void setValue(wstring_view value) { m_value.assign(value); }
    void setValue(const std::string& value);
    wstring_view getNameW() const { return m_name.view(); }
    wstring_view getValueW() const { return m_value.view(); }

private:
    friend struct xmlTreeAccess;
    xmlAttribute(xmlString&& name, xmlString&& value) noexcept : m_name(std::move(name)), m_value(std::move(value)) {}

    xmlString m_name;
    xmlString m_value;
};

class xmlElement;

// Base of every node. A node owns its children (document order) and deletes
// them with itself; deep trees are freed without recursion.
class xmlNode {
public:
    virtual ~xmlNode();

    virtual XML_NODE_TYPE getType() const { return m_type; }
    // An element's value is its tag name; a comment's or text node's value is
    // its text. getValue gives it as UTF-8.
    virtual wstring_view getValueW() const { return m_value.view(); }
    virtual std::string getValue() const;
    void setValue(wstring_view value);
    void setValue(const std::string& value);

    // Children in document order.
    int getSlavesCount() const { return static_cast<int>(m_children.size()); }
    xmlNode* getSlaveAtIndex(int index);
    const xmlNode* getSlaveAtIndex(int index) const;
    xmlNode* getParent() { return m_parent; }
    const xmlNode* getParent() const { return m_parent; }

    // First child element named name, or null.
    xmlElement* findNode(wstring_view name);
    const xmlElement* findNode(wstring_view name) const;
    xmlElement* findNode(const std::string& name);
    const xmlElement* findNode(const std::string& name) const;

    // Deep copy of this node and its subtree (no parent).
    xmlNode* cloneTree() const;

protected:
    explicit xmlNode(XML_NODE_TYPE type) : m_type(type) {}
    // A node of a read document: its child list and itself live in arena.
    xmlNode(XML_NODE_TYPE type, std::pmr::memory_resource* arena) : m_type(type), m_inArena(true), m_children(arena) {}
    // Copies the value and type; children and parent are not copied (a node
    // enters a tree through connect, which copies the subtree).
    xmlNode(const xmlNode& other);
    xmlNode& operator=(const xmlNode& other);

    // A new node of the same kind holding this node's own data, no children.
    virtual xmlNode* cloneSelf() const = 0;
    // Attaches a deep copy of this node to parent before position index
    // (index -1 appends). Returns the copy, or null when parent is null or is
    // a node that cannot hold children.
    xmlNode* attachCopy(xmlNode* parent, int index) const;
    static int indexOfChild(const xmlNode* parent, const xmlNode* child);
    void deleteChildren();
    // Moves other's children to the end of this node's children.
    void adoptChildrenOf(xmlNode& other);
    // Called before any change to the node: a node of a read document tells
    // its arena that the tree no longer holds only what was read.
    void noteChange();

private:
    friend class xmlDocument;
    friend struct xmlTreeAccess;

    xmlString m_value;
    XML_NODE_TYPE m_type;
    bool m_inArena = false; // placed in its document's arena: destroyed, not deleted
    std::pmr::vector<xmlNode*> m_children;
    xmlNode* m_parent = nullptr;
};

// An element: tag name (the value), attributes kept in name order, children.
class xmlElement : public xmlNode {
public:
    xmlElement() : xmlNode(XML_NODE_ELEMENT) {}
    explicit xmlElement(wstring_view name);
    explicit xmlElement(const std::string& name);
    explicit xmlElement(const char* name) : xmlElement(std::string(name)) {}
    xmlElement(const xmlElement& other) = default;
    xmlElement& operator=(const xmlElement& other);
    ~xmlElement() override = default;

    // Attaches a copy of this element (with its subtree) to parent as the last
    // child and returns the copy; the flag is accepted for the callers' form,
    // a copy is attached either way. Null when parent is null.
    virtual xmlElement* connect(xmlNode* parent, bool flag);
    // The same, placed before or after sibling, a child of parent; null when
    // sibling is not a child of parent.
    virtual xmlElement* connectBefore(xmlNode* parent, xmlNode* sibling, bool flag);
    virtual xmlElement* connectAfter(xmlNode* parent, xmlNode* sibling, bool flag);
    // Replaces target's name, attributes and children by copies of this one's.
    virtual void cloneTo(xmlElement& target) const;

    // Sets (or replaces) an attribute. Numbers are written in the shortest
    // form that reads back exactly. A number that is not finite (NaN,
    // infinity) has no such form: the element then holds a value no reader
    // accepts, and a document holding it refuses to be written to a file.
    void setAttribute(wstring_view name, wstring_view value);
    void setAttribute(const std::string& name, wstring_view value);
    void setAttribute(const std::string& name, const std::string& value);
    void setAttribute(const std::string& name, const char* value) { setAttribute(name, std::string(value)); }
    void setAttribute(wstring_view name, int value);
    void setAttribute(wstring_view name, unsigned int value);
    void setAttribute(wstring_view name, float value);
    void setAttribute(wstring_view name, double value);
    void setAttribute(const std::string& name, int value);
    void setAttribute(const std::string& name, unsigned int value);
    void setAttribute(const std::string& name, float value);
    void setAttribute(const std::string& name, double value);

    bool isAttribute(wstring_view name) const { return getAttribute(name) != nullptr; }
    bool isAttribute(const std::string& name) const;
    // The attribute, or null. Valid until the element's attributes change.
    const xmlAttribute* getAttribute(wstring_view name) const;
    const xmlAttribute* getAttribute(const std::string& name) const;
    // The value, or an empty string when the attribute is absent; valid
    // until the element's attributes change.
    wstring_view getAttributeValueW(wstring_view name) const;
    wstring_view getAttributeValueW(const std::string& name) const;
    // Attributes in name order (UTF-16 unit order).
    int getAttributesCount() const { return static_cast<int>(m_attributes.size()); }
    const xmlAttribute& getAttributeAtIndex(int index) const { return m_attributes[static_cast<size_t>(index)]; }

    // Typed reads: true when the attribute is present and its whole value
    // (surrounding blanks allowed) is a number of that type in range; on
    // false the output keeps what it held.
    bool queryIntValue(wstring_view name, int& value) const;
    bool queryLongValue(wstring_view name, long32& value) const;
    bool queryUnsignedIntValue(wstring_view name, unsigned int& value) const;
    bool queryFloatValue(wstring_view name, float& value) const;
    bool queryDoubleValue(wstring_view name, double& value) const;
    bool queryIntValue(const std::string& name, int& value) const;
    bool queryLongValue(const std::string& name, long32& value) const;
    bool queryUnsignedIntValue(const std::string& name, unsigned int& value) const;
    bool queryFloatValue(const std::string& name, float& value) const;
    bool queryDoubleValue(const std::string& name, double& value) const;

    // An attribute set to a number that is not finite, or null.
    const xmlAttribute* nonFiniteNumber() const;

protected:
    xmlNode* cloneSelf() const override { return new xmlElement(*this); }

private:
    friend struct xmlTreeAccess;
    explicit xmlElement(std::pmr::memory_resource* arena) : xmlNode(XML_NODE_ELEMENT, arena), m_attributes(arena) {}

    template <typename T>
    void setNumber(wstring_view name, T value);

    std::pmr::vector<xmlAttribute> m_attributes; // sorted by name, names unique
    bool m_nonFinite = false; // a number setter was given NaN or infinity
};

class xmlComment : public xmlNode {
public:
    xmlComment() : xmlNode(XML_NODE_COMMENT) {}
    explicit xmlComment(wstring_view text) : xmlComment() { setValue(text); }
    explicit xmlComment(const std::string& text) : xmlComment() { setComment(text); }
    explicit xmlComment(const char* text) : xmlComment(std::string(text)) {}
    xmlComment(const xmlComment&) = default;
    xmlComment& operator=(const xmlComment& other) = default;

    virtual xmlComment* connect(xmlNode* parent, bool flag);
    virtual xmlComment* connectBefore(xmlNode* parent, xmlNode* sibling, bool flag);
    virtual xmlComment* connectAfter(xmlNode* parent, xmlNode* sibling, bool flag);
    virtual void cloneTo(xmlComment& target) const { target.setValue(getValueW()); }

    void setComment(wstring_view text) { setValue(text); }
    void setComment(const std::string& text);

protected:
    xmlNode* cloneSelf() const override { return new xmlComment(*this); }

private:
    friend struct xmlTreeAccess;
    explicit xmlComment(std::pmr::memory_resource* arena) : xmlNode(XML_NODE_COMMENT, arena) {}
};

class xmlText : public xmlNode {
public:
    xmlText() : xmlNode(XML_NODE_TEXT) {}
    explicit xmlText(wstring_view text) : xmlText() { setValue(text); }
    explicit xmlText(const std::string& text) : xmlText() { setText(text); }
    explicit xmlText(const char* text) : xmlText(std::string(text)) {}
    xmlText(const xmlText&) = default;
    xmlText& operator=(const xmlText& other) = default;

    virtual xmlText* connect(xmlNode* parent, bool flag);
    virtual xmlText* connectBefore(xmlNode* parent, xmlNode* sibling, bool flag);
    virtual xmlText* connectAfter(xmlNode* parent, xmlNode* sibling, bool flag);
    virtual void cloneTo(xmlText& target) const { target.setValue(getValueW()); }

    void setText(wstring_view text) { setValue(text); }
    void setText(const std::string& text);

protected:
    xmlNode* cloneSelf() const override { return new xmlText(*this); }

private:
    friend struct xmlTreeAccess;
    explicit xmlText(std::pmr::memory_resource* arena) : xmlNode(XML_NODE_TEXT, arena) {}
};

// "<?xml version=... encoding=... standalone=...?>"; empty parts are omitted.
// Written first in its document whatever its place among the children.
class xmlDeclaration : public xmlNode {
public:
    xmlDeclaration() : xmlNode(XML_NODE_DECLARATION) {}
    xmlDeclaration(wstring_view version, wstring_view encoding, wstring_view standalone);
    xmlDeclaration(const std::string& version, const std::string& encoding, const std::string& standalone);
    xmlDeclaration(const xmlDeclaration&) = default;
    xmlDeclaration& operator=(const xmlDeclaration& other);

    virtual xmlDeclaration* connect(xmlNode* parent, bool flag);
    virtual xmlDeclaration* connectBefore(xmlNode* parent, xmlNode* sibling, bool flag);
    virtual xmlDeclaration* connectAfter(xmlNode* parent, xmlNode* sibling, bool flag);
    virtual void cloneTo(xmlDeclaration& target) const { target = *this; }

    wstring_view getVersionW() const { return m_version.view(); }
    wstring_view getEncodingW() const { return m_encoding.view(); }
    wstring_view getStandaloneW() const { return m_standalone.view(); }

protected:
    xmlNode* cloneSelf() const override { return new xmlDeclaration(*this); }

private:
    friend struct xmlTreeAccess;
    explicit xmlDeclaration(std::pmr::memory_resource* arena) : xmlNode(XML_NODE_DECLARATION, arena) {}

    xmlString m_version;
    xmlString m_encoding;
    xmlString m_standalone;
};

// The root of a tree: read from a file or from text, written to a file.
class xmlDocument : public xmlNode {
public:
    xmlDocument();
    xmlDocument(const xmlDocument& other);
    xmlDocument& operator=(const xmlDocument& other);
    ~xmlDocument() override;

    // Writes the document as UTF-8 (declaration first, then the other
    // children in order), through a temporary file in the same folder renamed
    // over the target, so a failed write leaves an existing file whole.
    bool writeToFile(const wstring& path) const;
    bool writeToFile(const std::string& path) const;
    // Replaces the content by the parsed file; false (document emptied) when
    // the file cannot be read or is not well-formed XML.
    bool readFromFile(const wstring& path);
    bool readFromFile(const std::string& path);
    // The same from XML text in memory.
    bool readFrom(const wstring& source);
    bool readFrom(const std::string& source);
    bool readFrom(const char* data, size_t size);
    // The document as XML text (UTF-8), as writeToFile would write it.
    std::string writeToString() const;

    void clear();
    // The first element child (the root element), or null.
    xmlElement* getRootElement();
    const xmlElement* getRootElement() const;

protected:
    xmlNode* cloneSelf() const override;

private:
    friend struct xmlTreeAccess;
    struct store;
    // The arena of the nodes and text read; null until a read.
    std::unique_ptr<store> m_store;
};

} // namespace NUX::IO::XML
