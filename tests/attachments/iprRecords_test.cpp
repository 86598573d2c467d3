/*
 * Checks the records kept for a setup layer: the list of reductions between neighbouring teeth and
 * the settings of an automatic bracket placement. Both are built in memory, written under a parent
 * XML element, read back and compared, and then read from handwritten XML with parts left out.
 * Reading replaces the old content of the target, so several tests fill it with other values
 * first. Teeth are given by position, 0 to 15 along the jaw, and turn into crown numbers only in
 * text and element names.
 */
#include "attachments/autoPosDescriptor.h"
#include "attachments/iprDescriptor.h"

#include "engine_types/io/xmlNode.h"

#include <gtest/gtest.h>

using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;
using IprData = iprDescriptor::IprData;

namespace {

// Leaves the plane and the transform at their defaults; tests that need them set them afterwards.
IprData entry(std::uint32_t a, std::uint32_t b, float thickness, int who)
{
    IprData e;
    e.ToothAbsIndex0 = a;
    e.ToothAbsIndex1 = b;
    e.Thickness = thickness;
    e.Who = who;
    return e;
}

// Narrows unit by unit, which is right only for ASCII; the lines compared here hold nothing else.
std::string utf8(const NUX::wstring& w)
{
    return std::string(w.begin(), w.end());
}

} // namespace

TEST(iprRecords, whichTeethAnEntryReducesAndRemoval)
{
    struct reduction {
        int who;
        bool first, second;
    };
    // Who picks the reduced side: 0 the first tooth, 1 the second, 2 both. With 3 the entry still
    // names its teeth but reduces neither.
    for (const reduction r : {reduction{0, true, false}, reduction{1, false, true}, reduction{2, true, true},
                              reduction{3, false, false}}) {
        SCOPED_TRACE(r.who);
        iprDescriptor list;
        // The second entry shares no tooth with the first and must survive each removal.
        list.list = {entry(4, 5, 0.2f, r.who), entry(9, 10, 0.1f, 2)};
        EXPECT_EQ(list.isToothReduced(4), r.first);
        EXPECT_EQ(list.isToothReduced(5), r.second);
        std::vector<IprData> found;
        EXPECT_EQ(list.getToothIpr(found, 5), r.second);
        EXPECT_EQ(found.size(), r.second ? 1u : 0u);
        EXPECT_EQ(list.removeToothIpr(5), r.second ? 1u : 0u);
        // Removal takes out the whole entry, not one side of it. With Who 2 the call for tooth 5
        // has already removed it, so nothing is left for tooth 4; with Who 0 the first call
        // removes nothing and this one removes it.
        EXPECT_EQ(list.removeToothIpr(4), (r.first && !r.second) ? 1u : 0u);
        ASSERT_FALSE(list.list.empty());
        EXPECT_EQ(list.list.back().ToothAbsIndex0, 9u);
    }
    // An entry without its teeth reduces nothing.
    iprDescriptor list;
    list.list = {IprData()};
    for (std::uint32_t t = 0; t < 16; ++t)
        EXPECT_FALSE(list.isToothReduced(t));
}

TEST(iprRecords, textLinesOfTheReductionsOfATooth)
{
    struct line {
        std::uint32_t jaw, a, b;
        float thickness;
        int who;
        std::uint32_t numeration;
        const char* text;
    };
    // With Who 2 the thickness is halved, 0.3 giving 0.15 on each side; otherwise the untouched
    // side shows 0.00. Numeration 0 writes crown numbers that depend on the jaw, numeration 1 the
    // position plus one, so 7 becomes 8. Amounts are rounded to two decimals, and an unknown Who
    // gives an empty text.
    const line cases[] = {
        {0, 7, 8, 0.3f, 2, 0, "11 [0.15] - [0.15] 21"},
        {0, 5, 6, 0.25f, 0, 0, "13 [0.25] - [0.00] 12"},
        {1, 7, 8, 0.2f, 1, 0, "41 [0.00] - [0.20] 31"},
        {0, 7, 8, 0.3f, 2, 1, "8 [0.15] - [0.15] 9"},
        {0, 7, 8, 0.126f, 0, 0, "11 [0.13] - [0.00] 21"},
        {0, 7, 8, 0.3f, 5, 0, ""},
    };
    for (const line& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf8(iprDescriptor::formatLine(entry(c.a, c.b, c.thickness, c.who), c.jaw, c.numeration)), c.text);
    }
    iprDescriptor list;
    // Tooth 7 is the first tooth of one entry and the second of another, and both reduce it. The
    // lines come out in list order.
    list.list = {entry(7, 8, 0.3f, 2), entry(6, 7, 0.1f, 1), entry(2, 3, 0.1f, 2)};
    std::vector<IprData> scratch;
    std::vector<NUX::wstring> lines;
    EXPECT_FALSE(list.formatToothIpr(nullptr, 0, scratch, lines, 0));
    EXPECT_TRUE(lines.empty());
    ASSERT_TRUE(list.formatToothIpr(nullptr, 0, scratch, lines, 7));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(utf8(lines[0]), "11 [0.15] - [0.15] 21");
    EXPECT_EQ(utf8(lines[1]), "12 [0.00] - [0.10] 11");
}

TEST(iprRecords, xmlRoundTripDefaultsAndEmptyList)
{
    iprDescriptor list;
    IprData e = entry(3, 4, 0.35f, 0);
    // Only this entry gets a plane and a transform, so the round trip covers set and default
    // values side by side.
    e.Plane = {{0.0f, 0.0f, 1.0f}, -2.5f};
    e.Transform = NUX::MATH::matrix4<float>::translation({0.5f, 0, 0});
    list.list = {e, entry(10, 11, 0.1f, 2)};
    xmlElement layer("LayerDescriptor");
    list.saveAsChild(&layer);
    // The list is saved in a nested element that bears the same name as its parent.
    const xmlElement* nested = layer.findNode(std::string("LayerDescriptor"));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->getSlavesCount(), 2);
    iprDescriptor read;
    ASSERT_TRUE(read.openFromXML(layer));
    EXPECT_TRUE(read.isEqual(list));

    // Who absent reads as 2; plane and transform absent as zero and identity.
    xmlDocument doc;
    // Entries are taken whatever their element name: "Other" is read like "IprData". A missing
    // tooth index becomes 0xFFFFFFFF, which matches no position.
    ASSERT_TRUE(doc.readFrom(std::string(
        "<LayerDescriptor><LayerDescriptor><Other ToothAbsIndex0='1' ToothAbsIndex1='2' Thickness='0.2'/>"
        "<IprData ToothAbsIndex1='2'/></LayerDescriptor></LayerDescriptor>")));
    ASSERT_TRUE(read.openFromXML(*doc.findNode(std::string("LayerDescriptor"))));
    ASSERT_EQ(read.list.size(), 2u);
    EXPECT_EQ(read.list[0].Who, 2);
    EXPECT_EQ(read.list[0].Plane.normal, (NUX::MATH::point3<float>{0, 0, 0}));
    EXPECT_EQ(read.list[0].Transform, NUX::MATH::matrix4<float>(true));
    EXPECT_EQ(read.list[1].ToothAbsIndex0, 0xFFFFFFFFu);
    EXPECT_FALSE(read.isToothReduced(2) && read.list.size() == 1);

    iprDescriptor empty;
    xmlElement emptyLayer("LayerDescriptor");
    // An empty list still writes its element.
    empty.saveAsChild(&emptyLayer);
    ASSERT_NE(emptyLayer.findNode(std::string("LayerDescriptor")), nullptr);
    // A stale entry, to show that reading an empty element clears the list.
    read.list = {e};
    ASSERT_TRUE(read.openFromXML(emptyLayer));
    EXPECT_TRUE(read.list.empty());
    xmlElement none("LayerDescriptor");
    read.list = {e};
    // A layer without the nested element is no failure: it reads as an empty list.
    EXPECT_TRUE(read.openFromXML(none));
    EXPECT_TRUE(read.list.empty());

    iprDescriptor copy;
    // The target holds another entry beforehand; copying must replace it, not append to it.
    copy.list = {entry(1, 2, 3, 0)};
    list.copyTo(copy);
    EXPECT_TRUE(copy.isEqual(list));
    copy.list[1].Thickness = 0.2f;
    EXPECT_TRUE(copy.isDifferent(list));
}

TEST(bracketPlacement, setFlagsAndXml)
{
    autoPosDescriptor fresh;
    EXPECT_FALSE(fresh.isSet());
    autoPosDescriptor partial;
    // All three types must be set before the record counts as set; two of them are not enough.
    partial.TechniqueType = 2;
    partial.DirectionType = 0;
    EXPECT_FALSE(partial.isSet());
    partial.LabelType = 1;
    EXPECT_TRUE(partial.isSet());

    autoPosDescriptor record = partial;
    // Two zeros among the ones, so that a flag written or read at the wrong position would show.
    record.ToothAvg[0] = 0;
    record.ToothAvg[9] = 0;
    xmlElement brackets("ToothBrackets");
    record.saveAsChild(&brackets, "Bracket_Placement", 1);
    const xmlElement* element = brackets.findNode(std::string("Bracket_Placement"));
    ASSERT_NE(element, nullptr);
    const xmlElement* avg = element->findNode(std::string("ToothAvg"));
    ASSERT_NE(avg, nullptr);
    ASSERT_EQ(avg->getSlavesCount(), 16);
    // Lower jaw crown numbers in tooth-position order.
    EXPECT_EQ(avg->getSlaveAtIndex(0)->getValue(), "T-48");
    EXPECT_EQ(avg->getSlaveAtIndex(8)->getValue(), "T-31");
    autoPosDescriptor read;
    ASSERT_TRUE(read.openFromXML(*element));
    EXPECT_TRUE(read.isEqual(record));

    // Flags are taken by position whatever the names; missing values keep 1.
    xmlDocument doc;
    ASSERT_TRUE(doc.readFrom(std::string("<B TechniqueType='1' DirectionType='1' LabelType='2'><ToothAvg>"
                                         "<X value='0'/><Y/><Z value='0'/></ToothAvg></B>")));
    // The first three children fill positions 0 to 2, the second without a value. Position 3 has
    // no child at all and still ends as 1.
    ASSERT_TRUE(read.openFromXML(*doc.findNode(std::string("B"))));
    EXPECT_EQ(read.ToothAvg[0], 0);
    EXPECT_EQ(read.ToothAvg[1], 1);
    EXPECT_EQ(read.ToothAvg[2], 0);
    EXPECT_EQ(read.ToothAvg[3], 1);

    // In turn: no flag element, a missing type and a type that is not a number. Each one alone
    // makes the reading fail.
    const char* rejected[] = {"<B TechniqueType='1' DirectionType='1' LabelType='2'/>",
                              "<B DirectionType='1' LabelType='2'><ToothAvg/></B>",
                              "<B TechniqueType='1' DirectionType='x' LabelType='2'><ToothAvg/></B>"};
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(doc.readFrom(std::string(text)));
        // Filled again for each case, so the comparison below proves that a failed reading resets
        // the record to its defaults.
        read = record;
        EXPECT_FALSE(read.openFromXML(*doc.findNode(std::string("B"))));
        EXPECT_TRUE(read.isEqual(autoPosDescriptor()));
    }
    // The flag element must be there but may be empty; all 16 flags are then 1.
    ASSERT_TRUE(doc.readFrom(std::string("<B TechniqueType='1' DirectionType='1' LabelType='2'><ToothAvg/></B>")));
    EXPECT_TRUE(read.openFromXML(*doc.findNode(std::string("B"))));
    for (auto flag : read.ToothAvg)
        EXPECT_EQ(flag, 1);

    autoPosDescriptor copy;
    record.copyTo(copy);
    EXPECT_TRUE(copy.isEqual(record));
}
