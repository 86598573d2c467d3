#include "engine_types/mesh/globalManipulatorState.h"

#include "engine_types/text/textConversion.h"
#include "engine_types/io/xmlNode.h"

namespace NUX::MESH::EDITING::MANIPULATOR {

bool globalManipulatorState::saveToXML(IO::XML::xmlNode* parent, const wstring& name) const
{
    if (parent == nullptr) return false;
    IO::XML::xmlElement* e = IO::XML::xmlElement(name).connect(parent, true);
    if (e == nullptr) return false;
    bool ok = true;
    for (const auto& p : reference) ok = p.saveToXMLW(*e, u"R", u"X", u"Y", u"Z") && ok;
    for (const auto& p : current) ok = p.saveToXMLW(*e, u"C", u"X", u"Y", u"Z") && ok;
    return ok;
}

bool globalManipulatorState::saveToXML(IO::XML::xmlNode* parent, const std::string& name) const
{
    wstring wide;
    IO::utf8ToUtf16(name, wide);
    return saveToXML(parent, wide);
}

bool globalManipulatorState::openFromXML(IO::XML::xmlElement& element)
{
    std::vector<MATH::point3<float>> ref, cur;
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        const auto* child = dynamic_cast<const IO::XML::xmlElement*>(element.getSlaveAtIndex(i));
        if (child == nullptr) continue;
        const wstring& tag = child->getValueW();
        if (tag != u"R" && tag != u"C") continue;
        MATH::point3<float> p;
        if (!p.openFromXMLW(*child, u"X", u"Y", u"Z")) return false;
        (tag == u"R" ? ref : cur).push_back(p);
    }
    reference = std::move(ref);
    current = std::move(cur);
    return true;
}

void globalManipulatorState::reset()
{
    reference = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    current = reference;
}

void globalManipulatorState::transform(const MATH::matrix4<float>& m)
{
    for (auto& p : current)
        p = m.transformPoint(p);
}

MATH::matrix4<float> globalManipulatorState::getCurrentMatrix() const
{
    MATH::matrix4<float> r(true);
    if (current.size() < 4)
        return r;
    for (int row = 0; row < 3; ++row) {
        const MATH::point3<float> axis = current[static_cast<std::size_t>(row) + 1] - current[0];
        for (int c = 0; c < 3; ++c)
            r(row, c) = axis[c];
    }
    r.setTranslation(current[0]);
    return r;
}

} // namespace NUX::MESH::EDITING::MANIPULATOR
