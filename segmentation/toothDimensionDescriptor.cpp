/*
 * Resets, checks and compares the measured size of a tooth's two sides, and writes it to and reads
 * it from XML. The four planes of a side are reached through planesOf and planeNames, which share
 * one index order, so reset, save and load can loop over them. Loading resets before it reads, so
 * a missing part ends up as zeros and nothing of the previous record survives. The load returns
 * true even then; isValid tells a complete record from a partial one.
 */
#include "segmentation/toothDimensionDescriptor.h"

#include "engine_types/io/xmlNode.h"

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;
using plane3f = NUX::MATH::plane3<float>;

namespace {

// The order has to match both planesOf overloads: index 2 is MesioDistalPos here and there.
// Loading looks the planes up by these names, so after a rename the planes in files already saved
// would load as zero.
const char* const planeNames[4] = {"UpperPos", "UpperNeg", "MesioDistalPos", "MesioDistalNeg"};

plane3f* planesOf(toothDimensionDescriptor::dimensionType& d, int i)
{
    plane3f* all[4] = {&d.UpperPos, &d.UpperNeg, &d.MesioDistalPos, &d.MesioDistalNeg};
    return all[i];
}

const plane3f* planesOf(const toothDimensionDescriptor::dimensionType& d, int i)
{
    const plane3f* all[4] = {&d.UpperPos, &d.UpperNeg, &d.MesioDistalPos, &d.MesioDistalNeg};
    return all[i];
}

bool hasNormal(const plane3f& p)
{
    // reset leaves the normal at exactly (0,0,0), so an exact comparison is enough to recognise a
    // plane that was not set.
    return p.normal != NUX::MATH::point3<float>{0.0f, 0.0f, 0.0f};
}

void writeValue(xmlNode* parent, const char* name, float value)
{
    xmlElement e(name);
    e.setAttribute("value", value);
    e.connect(parent, true);
}

} // namespace

void toothDimensionDescriptor::dimensionType::reset()
{
    Height = 0.0f;
    Width = 0.0f;
    for (int i = 0; i < 4; ++i)
        *planesOf(*this, i) = plane3f({0.0f, 0.0f, 0.0f}, 0.0f);
}

bool toothDimensionDescriptor::dimensionType::operator==(const dimensionType& o) const
{
    return Height == o.Height && Width == o.Width && UpperPos == o.UpperPos && UpperNeg == o.UpperNeg &&
           MesioDistalPos == o.MesioDistalPos && MesioDistalNeg == o.MesioDistalNeg;
}

bool toothDimensionDescriptor::dimensionType::isValid() const
{
    return Height != 0.0f && Width != 0.0f && hasNormal(UpperPos) && hasNormal(UpperNeg) &&
           hasNormal(MesioDistalPos) && hasNormal(MesioDistalNeg);
}

bool toothDimensionDescriptor::dimensionType::saveToXML(xmlNode* parent, const std::string& name) const
{
    if (parent == nullptr)
        return false;
    // The children go on the element that connect returns, since the temporary it is called on
    // ends with this statement.
    xmlElement* side = xmlElement(name).connect(parent, true);
    writeValue(side, "Height", Height);
    writeValue(side, "Width", Width);
    xmlElement* planes = xmlElement("Plane").connect(side, true);
    for (int i = 0; i < 4; ++i)
        planesOf(*this, i)->saveToXML(*planes, planeNames[i], "Normal", "Constant");
    return true;
}

bool toothDimensionDescriptor::dimensionType::openFromXML(const xmlElement& element)
{
    reset();
    if (const xmlElement* h = element.findNode("Height"))
        h->queryFloatValue("value", Height);
    if (const xmlElement* w = element.findNode("Width"))
        w->queryFloatValue("value", Width);
    const xmlElement* planes = element.findNode("Plane");
    // Without planes the load still counts as done: Height and Width are kept, the normals stay
    // zero and isValid returns false.
    if (planes == nullptr)
        return true;
    for (int i = 0; i < 4; ++i)
        if (const xmlElement* p = planes->findNode(planeNames[i]))
            planesOf(*this, i)->openFromXML(*p, "Normal", "Constant");
    return true;
}

void toothDimensionDescriptor::onNew()
{
    vestibular.reset();
    lingual.reset();
}

bool toothDimensionDescriptor::isValid() const
{
    return vestibular.isValid() && lingual.isValid();
}

bool toothDimensionDescriptor::openFromXML(xmlNode* node)
{
    onNew();
    if (node == nullptr)
        return true;
    if (const xmlElement* v = node->findNode("Vestibular"))
        vestibular.openFromXML(*v);
    if (const xmlElement* l = node->findNode("Lingual"))
        lingual.openFromXML(*l);
    return true;
}

bool toothDimensionDescriptor::saveToXML(xmlNode* parent, const std::string& name) const
{
    if (parent == nullptr)
        return false;
    xmlElement* e = xmlElement(name).connect(parent, true);
    vestibular.saveToXML(e, "Vestibular");
    lingual.saveToXML(e, "Lingual");
    return true;
}

bool toothDimensionDescriptor::openFromXML(xmlElement& element)
{
    return openFromXML(static_cast<xmlNode*>(&element));
}
