/*
 * Builds and edits an in-memory XML tree whose nodes hold UTF-16 text, a parent link and a child
 * list, with the number and text conversions beneath it. Narrow overloads widen their arguments
 * and forward to the wide ones. Nodes live either in a read document's arena or on the heap, and
 * one tree mixes both once copies are attached to it. Edits therefore report to the arena through
 * noteChange, since a changed tree may hold heap memory that the arena does not release.
 * Connecting a node clones its subtree and returns the clone, which the parent then owns.
 */
#include "engine_types/io/xmlNode.h"

#include "engine_types/text/textConversion.h"
#include "engine_types/io/xmlInternal.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

namespace NUX::IO::XML {

// ---------------------------------------------------------------------------
// Text and numbers

namespace detail {

wstring widen(std::string_view text)
{
    return toUtf16(std::string(text));
}

std::string toUtf8(wstring_view text)
{
    // ASCII is the common case in every file the system writes.
    std::string out;
    // One byte per UTF-16 unit is exact for ASCII, so the loop can write by index without growing
    // the string.
    out.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The first unit outside ASCII drops the partial result and converts the whole text again,
        // so surrogate pairs reach the full converter unsplit.
        if (text[i] >= 0x80) {
            return OS::toUtf8(text);
        }
        out[i] = static_cast<char>(text[i]);
    }
    return out;
}

wstring fromUtf8(std::string_view text)
{
    wstring out;
    out.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Without the cast a signed char such as 0xC3 would be negative and slip past the test for
        // 0x80.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            return OS::fromUtf8(text);
        }
        out[i] = c;
    }
    return out;
}

namespace {

// The type of the argument decides the digits: 0.1f gives "0.1" as a float, but would give
// "0.10000000149011612" if it were widened to double first. to_chars ignores the locale, so the
// decimal separator is a point on every system. A nan or an infinity is written as a word, which
// parseAny later refuses.
template <typename T>
wstring formatAny(T value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return wstring(buf, r.ptr);
}

// The ASCII form of text with surrounding blanks removed; false when it holds
// anything but ASCII or is too long to be a number.
bool asciiTrimmed(wstring_view text, char (&buf)[128], size_t& len)
{
    auto isBlank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b])) ++b;
    while (e > b && isBlank(text[e - 1])) --e;
    // Blank text fails here, so callers get at least one character in buf. The longest text
    // accepted is 127 units; buf gets no terminator, and len alone marks its end.
    if (e == b || e - b >= sizeof buf) return false;
    len = 0;
    for (size_t i = b; i < e; ++i) {
        if (text[i] >= 0x80) return false;
        buf[len++] = static_cast<char>(text[i]);
    }
    return true;
}

// Parses into a local and stores it only after every check, which is what keeps value untouched on
// failure. For example " +42 " is trimmed to "+42", loses its plus and gives 42, while "42x" fails
// because from_chars stops before the x.
template <typename T>
bool parseAny(wstring_view text, T& value)
{
    char buf[128];
    size_t len = 0;
    if (!asciiTrimmed(text, buf, len)) return false;
    const char* first = buf;
    const char* last = buf + len;
    // from_chars does not accept a leading plus, so it is skipped by hand. The second test refuses
    // a lone "+", and also "+-5", which would otherwise be read as -5.
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-' || *first == '+') return false;
    }
    if constexpr (std::is_unsigned_v<T>) {
        if (*first == '-') return false;
    }
    T parsed{};
    const auto r = std::from_chars(first, last, parsed);
    // ec catches text that is no number or is out of range, such as 4294967296 for a 32-bit
    // unsigned int; the ptr test catches trailing characters after a valid number.
    if (r.ec != std::errc() || r.ptr != last) return false;
    // Stored numbers are finite; "nan" or "inf" in a file is damage.
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(parsed)) return false;
    }
    value = parsed;
    return true;
}

} // namespace

wstring formatNumber(int value) { return formatAny(value); }
wstring formatNumber(unsigned int value) { return formatAny(value); }
wstring formatNumber(float value) { return formatAny(value); }
wstring formatNumber(double value) { return formatAny(value); }

bool parseNumber(wstring_view text, int& value) { return parseAny(text, value); }
bool parseNumber(wstring_view text, unsigned int& value) { return parseAny(text, value); }
bool parseNumber(wstring_view text, float& value) { return parseAny(text, value); }
bool parseNumber(wstring_view text, double& value) { return parseAny(text, value); }

} // namespace detail

// ---------------------------------------------------------------------------
// xmlString

xmlString& xmlString::operator=(xmlString&& other) noexcept
{
    // Self-move must be skipped, or the text would be released before it is taken.
    if (this != &other) {
        if (owned()) release();
        m_data = other.m_data;
        // m_length carries the kOwned bit along with the length, so this line also hands over
        // ownership. Borrowed text stays borrowed and still depends on the memory it points into.
        m_length = other.m_length;
        // Leaves other as an empty, unowned string; otherwise both strings would delete the same
        // buffer.
        other.m_data = u"";
        other.m_length = 0;
    }
    return *this;
}

void xmlString::assign(wstring_view text)
{
    if (text.empty()) {
        if (owned()) release();
        m_data = u"";
        m_length = 0;
        return;
    }
    // The copy is complete before the old buffer is released, so text may be a view into this very
    // string, and a failed allocation leaves the old value in place. The buffer has no terminator:
    // four units of text allocate exactly four.
    auto* copy = new char16_t[text.size()];
    std::copy(text.begin(), text.end(), copy);
    if (owned()) release();
    m_data = copy;
    m_length = text.size() | kOwned;
}

// Only for owned text: m_data may otherwise point at a literal or into an arena, and neither may
// be passed to delete[].
void xmlString::release() noexcept
{
    delete[] m_data;
    m_data = u"";
    m_length = 0;
}

// ---------------------------------------------------------------------------
// xmlAttribute

void xmlAttribute::cloneTo(xmlAttribute& target) const
{
    target.m_name.assign(m_name.view());
    target.m_value.assign(m_value.view());
}

void xmlAttribute::setName(const std::string& name)
{
    setName(detail::widen(name));
}

void xmlAttribute::setValue(const std::string& value)
{
    setValue(detail::widen(value));
}

// ---------------------------------------------------------------------------
// xmlNode

xmlNode::xmlNode(const xmlNode& other) : m_value(other.m_value), m_type(other.m_type) {}

// The cast relies on each node with m_inArena set having been built with its xmlArena as the
// memory resource of its child list, as xmlTreeAccess::make does.
void xmlNode::noteChange()
{
    if (m_inArena) static_cast<xmlArena*>(m_children.get_allocator().resource())->noteChange();
}

// Copies the value and the type only. Children and the parent link stay as they are, so an
// assigned node keeps its place in its own tree.
xmlNode& xmlNode::operator=(const xmlNode& other)
{
    noteChange();
    if (this != &other) m_value = other.m_value;
    m_type = other.m_type;
    return *this;
}

xmlNode::~xmlNode()
{
    deleteChildren();
}

void xmlNode::deleteChildren()
{
    // Must run while the arena still exists, as it writes to it. An empty node skips it, so
    // destroying a leaf does not mark the arena.
    if (!m_children.empty()) noteChange();
    // Unlink every descendant before deleting it so no destructor recurses:
    // a hostile document may nest elements a million levels deep.
    // Nodes of a read document live in its arena: they are destroyed here
    // and their memory goes with the arena.
    std::vector<xmlNode*> pending(m_children.begin(), m_children.end());
    // From here on pending is the sole holder of the child pointers. For a root with children a
    // and c, where a holds b, the order is c, then a with b put on the list, then b.
    m_children.clear();
    while (!pending.empty()) {
        xmlNode* n = pending.back();
        pending.pop_back();
        pending.insert(pending.end(), n->m_children.begin(), n->m_children.end());
        // With its list emptied, the node's own destructor finds no children and does not delete
        // those already moved to pending.
        n->m_children.clear();
        if (n->m_inArena) {
            n->~xmlNode();
        } else {
            delete n;
        }
    }
}

// The new text goes on the heap even for an arena node, hence the note to the arena beforehand.
void xmlNode::setValue(wstring_view value)
{
    noteChange();
    m_value.assign(value);
}

std::string xmlNode::getValue() const
{
    return detail::toUtf8(m_value.view());
}

void xmlNode::setValue(const std::string& value)
{
    setValue(detail::widen(value));
}

// Negative indexes and those past the end give nullptr, so a caller can count up from 0 until it
// gets null.
xmlNode* xmlNode::getSlaveAtIndex(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_children.size()) return nullptr;
    return m_children[static_cast<size_t>(index)];
}

const xmlNode* xmlNode::getSlaveAtIndex(int index) const
{
    return const_cast<xmlNode*>(this)->getSlaveAtIndex(index);
}

// Looks at direct children only and returns the first match in document order; an element's name
// is its node value. Text or comments with the same value are passed over by the type test, which
// also makes the cast valid.
const xmlElement* xmlNode::findNode(wstring_view name) const
{
    for (const xmlNode* c : m_children) {
        if (c->m_type == XML_NODE_ELEMENT && c->m_value.view() == name) {
            return static_cast<const xmlElement*>(c);
        }
    }
    return nullptr;
}

xmlElement* xmlNode::findNode(wstring_view name)
{
    // as_const selects the const overload; without it this function would call itself without end.
    return const_cast<xmlElement*>(std::as_const(*this).findNode(name));
}

xmlElement* xmlNode::findNode(const std::string& name)
{
    return findNode(detail::widen(name));
}

const xmlElement* xmlNode::findNode(const std::string& name) const
{
    return findNode(detail::widen(name));
}

// Uses an explicit stack instead of recursion, so deep nesting cannot exhaust the call stack. All
// children of a node are copied in one pass, so sibling order is kept whatever order the stack is
// worked off in. The top copy is not linked to a parent here: the caller attaches or deletes it.
xmlNode* xmlNode::cloneTree() const
{
    xmlNode* top = cloneSelf();
    std::vector<std::pair<const xmlNode*, xmlNode*>> stack{{this, top}};
    while (!stack.empty()) {
        auto [src, dst] = stack.back();
        stack.pop_back();
        dst->m_children.reserve(src->m_children.size());
        for (const xmlNode* c : src->m_children) {
            xmlNode* copy = c->cloneSelf();
            copy->m_parent = dst;
            dst->m_children.push_back(copy);
            if (!c->m_children.empty()) stack.emplace_back(c, copy);
        }
    }
    return top;
}

// Only elements and documents take children; any other parent, or null, gives nullptr before
// anything is copied.
xmlNode* xmlNode::attachCopy(xmlNode* parent, int index) const
{
    if (parent == nullptr || (parent->m_type != XML_NODE_ELEMENT && parent->m_type != XML_NODE_DOCUMENT)) {
        return nullptr;
    }
    // Cloning comes before the parent's list changes, so a node can be attached inside its own
    // subtree without the copy containing itself.
    xmlNode* copy = cloneTree();
    parent->noteChange();
    copy->m_parent = parent;
    // An index of -1 or one past the last child appends. With three children, 1 inserts before the
    // second and 3 goes to the end.
    if (index < 0 || static_cast<size_t>(index) >= parent->m_children.size()) {
        parent->m_children.push_back(copy);
    } else {
        parent->m_children.insert(parent->m_children.begin() + index, copy);
    }
    return copy;
}

// Moves the pointers behind any children already here, without copying nodes. other must be a
// different node, because its list is walked while this one grows.
void xmlNode::adoptChildrenOf(xmlNode& other)
{
    noteChange();
    other.noteChange();
    for (xmlNode* c : other.m_children) {
        c->m_parent = this;
        m_children.push_back(c);
    }
    // Ends other's ownership; its destructor would otherwise delete the children that now belong
    // here.
    other.m_children.clear();
}

// Compares addresses, not content, and finds direct children only; -1 stands for null arguments
// and for a node that is not there.
int xmlNode::indexOfChild(const xmlNode* parent, const xmlNode* child)
{
    if (parent == nullptr || child == nullptr) return -1;
    const auto it = std::find(parent->m_children.begin(), parent->m_children.end(), child);
    return it == parent->m_children.end() ? -1 : static_cast<int>(it - parent->m_children.begin());
}

// ---------------------------------------------------------------------------
// connect forms, alike for every attachable kind

#define NUX_XML_CONNECT_FORMS(Kind)                                                                      \
    Kind* Kind::connect(xmlNode* parent, bool)                                                            \
    {                                                                                                     \
        return static_cast<Kind*>(attachCopy(parent, -1));                                                \
    }                                                                                                     \
    Kind* Kind::connectBefore(xmlNode* parent, xmlNode* sibling, bool)                                    \
    {                                                                                                     \
        const int i = indexOfChild(parent, sibling);                                                      \
        return i < 0 ? nullptr : static_cast<Kind*>(attachCopy(parent, i));                               \
    }                                                                                                     \
    Kind* Kind::connectAfter(xmlNode* parent, xmlNode* sibling, bool)                                     \
    {                                                                                                     \
        const int i = indexOfChild(parent, sibling);                                                      \
        return i < 0 ? nullptr : static_cast<Kind*>(attachCopy(parent, i + 1));                           \
    }

// The cast in each form holds because the clone has the kind of the node it was made from. Given
// children a, b, c, connectBefore on b inserts at 1, connectAfter on b at 2, and connectAfter on c
// yields 3, which attachCopy turns into an append. A sibling that is not a direct child of parent
// gives nullptr with nothing copied.
NUX_XML_CONNECT_FORMS(xmlElement)
NUX_XML_CONNECT_FORMS(xmlComment)
NUX_XML_CONNECT_FORMS(xmlText)
NUX_XML_CONNECT_FORMS(xmlDeclaration)
#undef NUX_XML_CONNECT_FORMS

// ---------------------------------------------------------------------------
// xmlElement

xmlElement::xmlElement(wstring_view name) : xmlNode(XML_NODE_ELEMENT)
{
    setValue(name);
}

xmlElement::xmlElement(const std::string& name) : xmlNode(XML_NODE_ELEMENT)
{
    setValue(name);
}

xmlElement& xmlElement::operator=(const xmlElement& other)
{
    // Also marks the arena as changed, which covers the attributes replaced below. Children are
    // not copied; cloneTo is the form that brings them along.
    xmlNode::operator=(other);
    if (this != &other) {
        m_attributes = other.m_attributes;
        m_nonFinite = other.m_nonFinite;
    }
    return *this;
}

void xmlElement::cloneTo(xmlElement& target) const
{
    if (&target == this) return;
    // The full copy is taken before target loses its children, because this element may itself be
    // one of target's descendants and be destroyed by the next line. Nothing after that line reads
    // from this.
    xmlNode* copy = cloneTree();
    target.deleteChildren();
    target = static_cast<const xmlElement&>(*copy);
    target.adoptChildrenOf(*copy);
    // Only the emptied top node is left to delete, its children having passed to target.
    delete copy;
}

namespace {
struct nameLess {
    bool operator()(const xmlAttribute& a, wstring_view n) const { return a.getNameW() < n; }
};
} // namespace

// The binary search depends on m_attributes being sorted by name, which setAttribute maintains.
// The pointer returned is good only until the attribute list changes, as an insertion can move the
// entries.
const xmlAttribute* xmlElement::getAttribute(wstring_view name) const
{
    const auto it = std::lower_bound(m_attributes.begin(), m_attributes.end(), name, nameLess{});
    return (it != m_attributes.end() && it->getNameW() == name) ? &*it : nullptr;
}

const xmlAttribute* xmlElement::getAttribute(const std::string& name) const
{
    return getAttribute(detail::widen(name));
}

bool xmlElement::isAttribute(const std::string& name) const
{
    return isAttribute(detail::widen(name));
}

// A missing attribute and one with an empty value look the same here; getAttribute tells them
// apart. The view refers to the attribute's own text and must not outlive it or a change to it.
wstring_view xmlElement::getAttributeValueW(wstring_view name) const
{
    const xmlAttribute* a = getAttribute(name);
    return a ? a->getValueW() : wstring_view();
}

wstring_view xmlElement::getAttributeValueW(const std::string& name) const
{
    // The widened name is needed only for the search; the view returned points into the element,
    // not into this temporary.
    return getAttributeValueW(detail::widen(name));
}

// Keeps names sorted and unique. With "a" and "c" present, "d" is appended at once, "b" is
// inserted between them, and "c" only has its value replaced.
void xmlElement::setAttribute(wstring_view name, wstring_view value)
{
    noteChange();
    // Attributes mostly arrive in name order already: try the end first.
    if (m_attributes.empty() || m_attributes.back().getNameW() < name) {
        m_attributes.emplace_back(name, value);
        return;
    }
    const auto it = std::lower_bound(m_attributes.begin(), m_attributes.end(), name, nameLess{});
    if (it != m_attributes.end() && it->getNameW() == name) {
        it->setValue(value);
    } else {
        m_attributes.insert(it, xmlAttribute(name, value));
    }
}

void xmlElement::setAttribute(const std::string& name, wstring_view value)
{
    setAttribute(detail::widen(name), value);
}

void xmlElement::setAttribute(const std::string& name, const std::string& value)
{
    setAttribute(detail::widen(name), detail::widen(value));
}

void xmlElement::setAttribute(wstring_view name, int value) { setAttribute(name, detail::formatNumber(value)); }
void xmlElement::setAttribute(wstring_view name, unsigned int value) { setAttribute(name, detail::formatNumber(value)); }
template <typename T>
void xmlElement::setNumber(wstring_view name, T value)
{
    setAttribute(name, detail::formatNumber(value));
    // The value has already been stored as text such as "nan" or "inf"; the flag only tells
    // nonFiniteNumber that a search is worthwhile.
    if (!std::isfinite(value)) m_nonFinite = true;
}

void xmlElement::setAttribute(wstring_view name, float value) { setNumber(name, value); }
void xmlElement::setAttribute(wstring_view name, double value) { setNumber(name, value); }

// Returns the first match in name order. Once the flag is set, an attribute given the text "inf"
// as a string matches as well, since only the text is compared.
const xmlAttribute* xmlElement::nonFiniteNumber() const
{
    if (!m_nonFinite) return nullptr;
    // The flag stays when the attribute is set again: the values themselves
    // tell which one is still not a number.
    for (const xmlAttribute& a : m_attributes)
        for (const wstring_view text : {u"nan", u"-nan", u"inf", u"-inf"})
            if (a.getValueW() == text) return &a;
    return nullptr;
}
void xmlElement::setAttribute(const std::string& name, int value) { setAttribute(detail::widen(name), value); }
void xmlElement::setAttribute(const std::string& name, unsigned int value) { setAttribute(detail::widen(name), value); }
// Passes through the wide overload and so through setNumber, which records a nan or an infinity.
void xmlElement::setAttribute(const std::string& name, float value) { setAttribute(detail::widen(name), value); }
void xmlElement::setAttribute(const std::string& name, double value) { setAttribute(detail::widen(name), value); }

namespace {
// False covers both a missing attribute and text that does not parse, and value is then unchanged,
// so a caller can preset a default. Querying "12.5" as an int fails at the point and leaves that
// default standing.
template <typename T>
bool queryAttribute(const xmlElement& e, wstring_view name, T& value)
{
    const xmlAttribute* a = e.getAttribute(name);
    return a != nullptr && detail::parseNumber(a->getValueW(), value);
}
} // namespace

bool xmlElement::queryIntValue(wstring_view name, int& value) const { return queryAttribute(*this, name, value); }
// value is bound by reference, so long32 has to be exactly one of the types parseNumber is
// overloaded for.
bool xmlElement::queryLongValue(wstring_view name, long32& value) const { return queryAttribute(*this, name, value); }
bool xmlElement::queryUnsignedIntValue(wstring_view name, unsigned int& value) const { return queryAttribute(*this, name, value); }
bool xmlElement::queryFloatValue(wstring_view name, float& value) const { return queryAttribute(*this, name, value); }
bool xmlElement::queryDoubleValue(wstring_view name, double& value) const { return queryAttribute(*this, name, value); }
bool xmlElement::queryIntValue(const std::string& name, int& value) const { return queryIntValue(detail::widen(name), value); }
bool xmlElement::queryLongValue(const std::string& name, long32& value) const { return queryLongValue(detail::widen(name), value); }
bool xmlElement::queryUnsignedIntValue(const std::string& name, unsigned int& value) const { return queryUnsignedIntValue(detail::widen(name), value); }
bool xmlElement::queryFloatValue(const std::string& name, float& value) const { return queryFloatValue(detail::widen(name), value); }
bool xmlElement::queryDoubleValue(const std::string& name, double& value) const { return queryDoubleValue(detail::widen(name), value); }

// ---------------------------------------------------------------------------
// xmlComment, xmlText, xmlDeclaration

void xmlComment::setComment(const std::string& text)
{
    setValue(detail::widen(text));
}

void xmlText::setText(const std::string& text)
{
    setValue(detail::widen(text));
}

xmlDeclaration::xmlDeclaration(wstring_view version, wstring_view encoding, wstring_view standalone)
    : xmlNode(XML_NODE_DECLARATION), m_version(version), m_encoding(encoding), m_standalone(standalone)
{
}

xmlDeclaration::xmlDeclaration(const std::string& version, const std::string& encoding, const std::string& standalone)
    : xmlDeclaration(detail::widen(version), detail::widen(encoding), detail::widen(standalone))
{
}

// The base assignment handles the node value and the note to the arena; the three declaration
// strings are kept apart from the node value and need copying here.
xmlDeclaration& xmlDeclaration::operator=(const xmlDeclaration& other)
{
    xmlNode::operator=(other);
    if (this != &other) {
        m_version = other.m_version;
        m_encoding = other.m_encoding;
        m_standalone = other.m_standalone;
    }
    return *this;
}

} // namespace NUX::IO::XML
