/*
 * Checks that the XML tree, its reader and its writer agree, and that a failed read or write
 * changes nothing. Trees are grown by connecting short-lived nodes, of which the tree keeps
 * copies, so the tests go on with the pointer connect returns. From there the text goes through
 * files in a temporary folder or through strings in memory, is read into a second document and
 * compared by node, value or written text. The remaining tests cover attribute order, typed reads
 * and very deep nesting.
 */
#include "engine_types/io/xmlNode.h"
#include "testing/tempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>

namespace {

using namespace NUX::IO::XML;
namespace fs = std::filesystem;

struct xmlFiles : ::testing::Test {
    NUX::fixtures::tempFolder folder{"xmlNode_test"};
    // Refers to the path inside folder, so the two must stay in this order.
    const fs::path& dir = folder.path();
    std::string path(const char* name) const { return (dir / name).string(); }
    static std::string slurp(const std::string& p)
    {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

// The system's writing order: comment, declaration, root.
xmlElement* startDocument(xmlDocument& doc, const char* name)
{
    xmlComment(name).connect(&doc, true);
    xmlDeclaration("1.0", "", "").connect(&doc, true);
    // The node made here is gone at the end of the statement; the pointer returned leads to the
    // copy in the document and is the one to build on.
    return xmlElement(name).connect(&doc, true);
}

TEST_F(xmlFiles, writesDeclarationFirstThenCommentAndReadsBack)
{
    xmlDocument doc;
    xmlElement* root = startDocument(doc, "CASE");
    ASSERT_NE(root, nullptr);
    root->setAttribute("Version", 2);
    xmlElement* child = xmlElement("Tooth").connect(root, true);
    // The first two bytes are one letter in UTF-8, and the rest holds the marks that have to be
    // escaped in an attribute. The wide value read back below shows that both were undone.
    child->setAttribute("Name", std::string("\xC3\xA9 <&\">"));
    xmlText("some text").connect(child, true);
    ASSERT_TRUE(doc.writeToFile(path("case.xml")));

    const std::string text = slurp(path("case.xml"));
    // rfind from position 0 can match only there, so this asks whether the text begins with the
    // declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>", 0), 0u) << text;
    // The comment was connected before the declaration but is written after it.
    EXPECT_LT(text.find("<!--CASE-->"), text.find("<CASE"));

    xmlDocument back;
    ASSERT_TRUE(back.readFromFile(path("case.xml")));
    const xmlElement* r = back.findNode("CASE");
    ASSERT_NE(r, nullptr);
    int version = 0;
    EXPECT_TRUE(r->queryIntValue("Version", version));
    EXPECT_EQ(version, 2);
    const xmlElement* t = r->findNode("Tooth");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getAttributeValueW("Name"), u"\u00e9 <&\">");
    ASSERT_EQ(t->getSlavesCount(), 1);
    // Text inside an element is a child node of its own, not the element's value.
    EXPECT_EQ(t->getSlaveAtIndex(0)->getType(), XML_NODE_TEXT);
    EXPECT_EQ(t->getSlaveAtIndex(0)->getValue(), "some text");
    EXPECT_EQ(r->findNode("Missing"), nullptr);
}

TEST_F(xmlFiles, readsFilesWithTheCommentBeforeTheDeclaration)
{
    // XML allows a declaration only at the very start. This reader has to accept one after a
    // comment too, the order in which startDocument connects them.
    std::ofstream(path("old.xml")) << "<!--SETTINGS-->\n<?xml version=\"1.0\" ?>\n<SETTINGS A=\"1\"/>\n";
    xmlDocument doc;
    ASSERT_TRUE(doc.readFromFile(path("old.xml")));
    ASSERT_NE(doc.findNode("SETTINGS"), nullptr);
}

TEST_F(xmlFiles, badInputFailsWithoutTouchingTheGoodFile)
{
    // Nothing at all, an element left open, a wrong end tag, a repeated attribute, plain text,
    // bytes that are not UTF-8 and a declaration cut short.
    const char* bad[] = {"", "<a>", "<a></b>", "<a x=\"1\" x=\"2\"", "not xml at all", "<a>\xff\xfe</a", "<?xml"};
    for (const char* text : bad) {
        xmlDocument doc;
        EXPECT_FALSE(doc.readFrom(std::string(text))) << text;
        // A failed read leaves the document empty, with no half-built tree.
        EXPECT_EQ(doc.getSlavesCount(), 0) << text;
    }
    xmlDocument doc;
    EXPECT_FALSE(doc.readFromFile(path("missing.xml")));

    // A write that cannot happen leaves no partial file behind.
    xmlDocument out;
    startDocument(out, "A");
    // Missing folders are not created on the way; the write just fails.
    EXPECT_FALSE(out.writeToFile(path("no/such/folder/a.xml")));
    // A folder in the way: the write fails and leaves no temporary behind.
    fs::create_directories(dir / "taken.xml" / "x");
    EXPECT_FALSE(out.writeToFile(path("taken.xml")));
    // The iterator does not go into subfolders, so the one entry is taken.xml itself, and a
    // temporary would be a second.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A large file is read from its mapping, the pages already read handed
// back on the way, and so is a smaller one (from 1 MB) larger than any read
// before, read again then through the heap: a document the simple reader
// declines only near its end is read again whole by the general reader, a
// file filling its last page exactly still ends where it should, and each
// reads as the same text does in memory, every time it is read.
TEST_F(xmlFiles, filesReadAsTheSameTextInMemory)
{
    // The number beside each text is how many children its root must have; 0 skips that check, as
    // for this smallest file.
    std::vector<std::pair<std::string, int>> texts{{"<a/>", 0}};
    for (const std::size_t size : {std::size_t(2) << 20, std::size_t(9) << 20}) {
        std::string many = "<CASE>";
        int teeth = 0;
        for (; many.size() < size; ++teeth)
            many += "<Tooth Id=\"" + std::to_string(teeth) + "\" Name=\"n&amp;\xC3\xA9\"><Tra X=\"1.5\" Y=\"-2\" Z=\"" +
                    std::to_string(teeth % 97) + "\"/></Tooth>";
        const std::string whole = many + "</CASE>";
        // Newlines after the root are allowed and fill the text up to a multiple of 4096. A text
        // of 5000 bytes has 904 on its last page and gets 3192 more, 8192 in all; one that already
        // fits gets a whole page.
        const std::string paged = whole + std::string(4096 - whole.size() % 4096, '\n');
        ASSERT_EQ(paged.size() % 4096, 0u);
        // Each larger than the one before, so that each is first read mapped.
        for (const std::string& text : {whole, many + "<?pi late?></CASE>", paged + std::string(4096, '\n')})
            texts.emplace_back(text, teeth);
    }
    for (const auto& [text, teeth] : texts) {
        {
            // The inner block closes the stream, so all bytes are in the file before it is read.
            std::ofstream f(path("in.xml"), std::ios::binary);
            f << text;
        }
        xmlDocument fromMemory;
        ASSERT_TRUE(fromMemory.readFrom(text)) << text.size();
        for (int time = 0; time < 2; ++time) {
            xmlDocument fromFile;
            ASSERT_TRUE(fromFile.readFromFile(path("in.xml"))) << text.size();
            // Comparing the written text compares the whole tree, with names, attributes, order
            // and nesting.
            EXPECT_EQ(fromFile.writeToString(), fromMemory.writeToString()) << text.size();
            if (teeth > 0) {
                // This holds for the text with the late processing instruction too, so the
                // instruction must not turn up as a child.
                EXPECT_EQ(fromFile.getRootElement()->getSlavesCount(), teeth);
            }
        }
    }
}

TEST_F(xmlFiles, failedWriteKeepsTheOldFile)
{
    xmlDocument out;
    startDocument(out, "A");
    ASSERT_TRUE(out.writeToFile(path("a.xml")));
    const std::string before = slurp(path("a.xml"));
    // Without write permission on the folder no file can be created or renamed in it, while a.xml
    // itself can still be read.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    // Some accounts, such as root, are not bound by folder permissions. The write would then
    // succeed and the test could show nothing, so it is skipped.
    if (std::ofstream(path("probe")).good()) {
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    }
    xmlDocument other;
    startDocument(other, "B");
    EXPECT_FALSE(other.writeToFile(path("a.xml")));
    // Write permission comes back before the test ends, since files cannot be removed from a
    // folder without it.
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(slurp(path("a.xml")), before);
}

// The writer never writes a number its reader refuses: a document holding
// NaN or infinity is not written, and an existing file stays.
TEST_F(xmlFiles, aNumberTheReaderRefusesIsNeverWritten)
{
    xmlDocument out;
    startDocument(out, "A");
    ASSERT_TRUE(out.writeToFile(path("m.xml")));
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        // Read again in each round, because the round before ended with a successful write to the
        // same file.
        const std::string before = slurp(path("m.xml"));
        xmlDocument doc;
        startDocument(doc, "CASE");
        xmlElement matrix("Matrix");
        matrix.setAttribute("fM00", 1.0f);
        matrix.setAttribute("fM01", float(bad));
        xmlElement set("ModelSet0");
        // Connecting copies, so the bad number is copied once into the set and again into the
        // document. The writer has to notice it in that last copy.
        matrix.connect(&set, true);
        set.connect(doc.getRootElement(), true);
        EXPECT_FALSE(doc.writeToFile(path("m.xml"))) << "a copy deep in the tree still holds it";
        EXPECT_EQ(slurp(path("m.xml")), before);
        // The value set again as a number the reader takes: written.
        doc.getRootElement()->findNode("ModelSet0")->findNode("Matrix")->setAttribute("fM01", 0.5);
        // The refusal does not stick to the document: once the number is replaced, the same
        // document can be written.
        EXPECT_TRUE(doc.writeToFile(path("m.xml")));
        xmlDocument back;
        ASSERT_TRUE(back.readFromFile(path("m.xml")));
        double v = 0;
        EXPECT_TRUE(back.getRootElement()->findNode("ModelSet0")->findNode("Matrix")->queryDoubleValue("fM01", v));
        // 0.5 is exact in binary, so a plain comparison will do.
        EXPECT_EQ(v, 0.5);
    }
}

TEST(xmlElement, attributesKeptInNameOrderAndCopied)
{
    xmlElement e("E");
    e.setAttribute("Z", 1);
    e.setAttribute("B", 2);
    e.setAttribute("a", 3);
    e.setAttribute("M", 4);
    e.setAttribute("B", 5); // replaces, no duplicate
    // The order goes by character code, not by the alphabet, so the small "a" comes after the
    // capital "Z".
    const char16_t* expected[] = {u"B", u"M", u"Z", u"a"};
    ASSERT_EQ(e.getAttributesCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(e.getAttributeAtIndex(i).getNameW(), expected[i]);

    xmlElement copy(e);
    ASSERT_EQ(copy.getAttributesCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(copy.getAttributeAtIndex(i).getNameW(), expected[i]);
    // Assigning an element to itself must not lose its attributes or its name.
    copy = std::as_const(copy);
    EXPECT_EQ(copy.getAttributesCount(), 4);
    EXPECT_EQ(copy.getValue(), "E");

    // Document order in the text does not matter either.
    xmlDocument doc;
    // The text gives z, b, y and the element holds b, y, z.
    ASSERT_TRUE(doc.readFrom(std::string("<E z='1' b='2' y='3'/>")));
    const xmlElement* r = doc.getRootElement();
    ASSERT_EQ(r->getAttributesCount(), 3);
    EXPECT_EQ(r->getAttributeAtIndex(0).getNameW(), u"b");
    EXPECT_EQ(r->getAttributeAtIndex(2).getNameW(), u"z");
}

TEST(xmlElement, typedReadsLeaveTheOutputOnFailure)
{
    xmlDocument doc;
    ASSERT_TRUE(doc.readFrom(std::string(
        "<E i=' 42 ' neg='-7' big='99999999999' f='1.5x' empty='' word='abc' d='1e400' u='-1' p='+3' "
        "h='0x10' fl='3.25' flbig='1e39'/>")));
    const xmlElement& e = *doc.getRootElement();
    // For each attribute the table says which reads must succeed; the int and long reads share a
    // column. Spaces around a number and a plus sign are accepted, while trailing letters, hex and
    // empty text are not. A minus sign rules out unsigned. 99999999999 is too big for 32 bits but
    // fine as a float, 1e39 is beyond float but not double, and 1e400 is beyond both.
    struct Case {
        const char* name;
        bool intOk, uintOk, floatOk, doubleOk;
    } cases[] = {
        {"i", true, true, true, true},          {"neg", true, false, true, true},
        {"big", false, false, true, true},      {"f", false, false, false, false},
        {"empty", false, false, false, false},  {"word", false, false, false, false},
        {"d", false, false, false, false},      {"u", true, false, true, true},
        {"p", true, true, true, true},          {"h", false, false, false, false},
        {"fl", false, false, true, true},       {"flbig", false, false, false, true},
        {"absent", false, false, false, false},
    };
    for (const auto& c : cases) {
        // All outputs start at 123, a value none of the attributes holds, so a failed read that
        // wrote to its output would show.
        int i = 123;
        NUX::long32 l = 123;
        unsigned u = 123;
        float f = 123;
        double d = 123;
        EXPECT_EQ(e.queryIntValue(c.name, i), c.intOk) << c.name;
        EXPECT_EQ(e.queryLongValue(c.name, l), c.intOk) << c.name;
        EXPECT_EQ(e.queryUnsignedIntValue(c.name, u), c.uintOk) << c.name;
        EXPECT_EQ(e.queryFloatValue(c.name, f), c.floatOk) << c.name;
        EXPECT_EQ(e.queryDoubleValue(c.name, d), c.doubleOk) << c.name;
        if (!c.intOk) {
            EXPECT_EQ(i, 123) << c.name;
            EXPECT_EQ(l, 123) << c.name;
        }
        if (!c.uintOk) {
            EXPECT_EQ(u, 123u) << c.name;
        }
        if (!c.floatOk) {
            EXPECT_EQ(f, 123.f) << c.name;
        }
        if (!c.doubleOk) {
            EXPECT_EQ(d, 123.0) << c.name;
        }
    }
    int i = 0;
    e.queryIntValue("i", i);
    EXPECT_EQ(i, 42);
    // An absent attribute gives an empty string by value and null by pointer, so only the pointer
    // tells it from one that is there but empty.
    EXPECT_TRUE(e.getAttributeValueW("absent").empty());
    EXPECT_EQ(e.getAttribute("absent"), nullptr);
    EXPECT_TRUE(e.isAttribute("word"));
}

TEST(xmlElement, floatsReadBackBitForBit)
{
    // The edge cases are negative zero, the smallest subnormal, the largest and the smallest
    // normal value, and fractions with no exact binary form. A float may need nine significant
    // digits to come back the same, a double seventeen.
    const float floats[] = {0.1f, -0.f, 1.f / 3, std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(), std::numeric_limits<float>::min(), 123456.789f};
    const double doubles[] = {0.1, -0.0, 1.0 / 3, std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::max(), 2.5e-300, -1e300};
    xmlDocument doc;
    xmlElement* root = xmlElement("R").connect(&doc, true);
    for (size_t i = 0; i < std::size(floats); ++i) root->setAttribute("f" + std::to_string(i), floats[i]);
    for (size_t i = 0; i < std::size(doubles); ++i) root->setAttribute("d" + std::to_string(i), doubles[i]);
    xmlDocument back;
    ASSERT_TRUE(back.readFrom(doc.writeToString()));
    const xmlElement* r = back.findNode("R");
    ASSERT_NE(r, nullptr);
    for (size_t i = 0; i < std::size(floats); ++i) {
        float f = 0;
        ASSERT_TRUE(r->queryFloatValue("f" + std::to_string(i), f)) << i;
        // The bits are compared because == takes 0 and -0 as equal and would miss a lost sign.
        EXPECT_EQ(std::bit_cast<uint32_t>(f), std::bit_cast<uint32_t>(floats[i])) << i;
    }
    for (size_t i = 0; i < std::size(doubles); ++i) {
        double d = 0;
        ASSERT_TRUE(r->queryDoubleValue("d" + std::to_string(i), d)) << i;
        EXPECT_EQ(std::bit_cast<uint64_t>(d), std::bit_cast<uint64_t>(doubles[i])) << i;
    }
}

TEST(xmlElement, nonFiniteNumbersAreRefused)
{
    xmlDocument doc;
    // The C library's number parsing accepts the words nan, inf and infinity, and 1e999 overflows
    // to infinity, so the reader has to turn all four down itself. "e" shows that an ordinary
    // number beside them still reads.
    ASSERT_TRUE(doc.readFrom("<R a=\"nan\" b=\"inf\" c=\"-infinity\" d=\"1e999\" e=\"2.5\"/>"));
    const xmlElement* r = doc.findNode("R");
    ASSERT_NE(r, nullptr);
    for (const char* name : {"a", "b", "c", "d"}) {
        float f = 7;
        double d = 7;
        EXPECT_FALSE(r->queryFloatValue(name, f)) << name;
        EXPECT_FALSE(r->queryDoubleValue(name, d)) << name;
        EXPECT_EQ(f, 7) << name;
        EXPECT_EQ(d, 7) << name;
    }
    float f = 0;
    EXPECT_TRUE(r->queryFloatValue("e", f));
    EXPECT_EQ(f, 2.5f);
}

TEST(xmlNode, connectAttachesCopiesInPlace)
{
    xmlDocument doc;
    xmlElement* root = xmlElement("R").connect(&doc, true);
    xmlElement* b = xmlElement("B").connect(root, true);
    // The second argument is the child to connect next to. "B" is there first and the others go
    // around it, which leaves the pointer b valid.
    xmlElement("A").connectBefore(root, b, true);
    xmlElement("C").connectAfter(root, b, true);
    xmlElement other("X");
    // "X" is no child of root, so there is no place to connect and the result is null. A null
    // parent and a text node as parent end the same way.
    EXPECT_EQ(xmlElement("D").connectBefore(root, &other, true), nullptr);
    EXPECT_EQ(xmlElement("D").connect(nullptr, true), nullptr);
    xmlText text("t");
    EXPECT_EQ(xmlElement("D").connect(&text, true), nullptr) << "a text node holds no children";
    // The refused connects have added nothing: only A, B and C are there.
    ASSERT_EQ(root->getSlavesCount(), 3);
    EXPECT_EQ(root->getSlaveAtIndex(0)->getValue(), "A");
    EXPECT_EQ(root->getSlaveAtIndex(1)->getValue(), "B");
    EXPECT_EQ(root->getSlaveAtIndex(2)->getValue(), "C");
    EXPECT_EQ(root->getSlaveAtIndex(3), nullptr);
    EXPECT_EQ(root->getSlaveAtIndex(-1), nullptr);
    EXPECT_EQ(b->getParent(), root);

    // A subtree is copied whole; the document copy is deep.
    xmlElement* sub = xmlElement("S").connect(b, true);
    sub->setAttribute("k", 1.5f);
    xmlElement target("T");
    // The target takes over everything, its name included, so "T" becomes "R". The nodes below
    // come along, down to "S" inside "B".
    root->cloneTo(target);
    EXPECT_EQ(target.getValue(), "R");
    ASSERT_NE(target.findNode("B"), nullptr);
    ASSERT_NE(target.findNode("B")->findNode("S"), nullptr);
    xmlDocument copy(doc);
    EXPECT_EQ(copy.writeToString(), doc.writeToString());
}

TEST(xmlDocument, writtenTextReadsBackExactly)
{
    // Tabs and line breaks in an attribute turn into spaces when read unless they are written as
    // references, and XML 1.0 has no place for the control character 1 at all. The last character
    // takes two 16-bit units. Writer and reader must agree on each of these.
    const NUX::wstring value = u"tab\tline\nret\r ctl\x01 amp& lt< gt> q\" '\u20ac\U0001F600";
    xmlDocument doc;
    // XML forbids two hyphens inside a comment and one at its end, so this text cannot be written
    // as it stands. Its value is not compared, only that a second write gives the same text.
    xmlComment("a--b-").connect(&doc, true);
    xmlElement* root = xmlElement("R").connect(&doc, true);
    root->setAttribute(u"V", value);
    xmlElement* t = xmlElement("T").connect(root, true);
    xmlText(value).connect(t, true);
    // The element between the two texts keeps them apart, so three children must come back.
    xmlElement("Inner").connect(t, true);
    xmlText(u"  after  ").connect(t, true);
    xmlDocument back;
    ASSERT_TRUE(back.readFrom(doc.writeToString())) << doc.writeToString();
    const xmlElement* r = back.findNode("R");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getAttributeValueW("V"), value);
    const xmlElement* bt = r->findNode("T");
    ASSERT_NE(bt, nullptr);
    ASSERT_EQ(bt->getSlavesCount(), 3);
    EXPECT_EQ(bt->getSlaveAtIndex(0)->getValueW(), value);
    // Spaces at either end of a text belong to its value and are kept.
    EXPECT_EQ(bt->getSlaveAtIndex(2)->getValueW(), u"  after  ");
    EXPECT_EQ(back.writeToString(), doc.writeToString()) << "a second write is identical";
}

TEST(xmlNode, narrowNamesGoThroughTheEngineConversion)
{
    // "caf\xC3" is not UTF-8 for the engine: widened byte by byte, so the
    // lookup finds the node only under the same conversion.
    xmlDocument doc;
    xmlElement* root = xmlElement("R").connect(&doc, true);
    xmlElement(std::string("caf\xC3")).connect(root, true);
    ASSERT_NE(root->findNode(std::string("caf\xC3")), nullptr);
    // The lone byte C3 becomes the character U+00C3, so the wide name finds the same node.
    EXPECT_NE(root->findNode(u"caf\u00c3"), nullptr);
    // With A9 after it the byte is valid UTF-8 for a single letter, which makes it a different
    // name.
    EXPECT_EQ(root->findNode(std::string("caf\xC3\xA9")), nullptr);
}

TEST(xmlNode, deepNestingNeitherCrashesNorRecurses)
{
    // With one call per level, this depth could use up the stack. Reading, copying and destroying
    // the documents all have to cope with it.
    const int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    xmlDocument doc;
    ASSERT_TRUE(doc.readFrom(text));
    xmlDocument copy(doc);
    int levels = 0;
    // Steps down through the first children in a loop, so that the check itself does not recurse
    // either. It walks the copy, which shows that no level was lost in copying.
    for (const xmlNode* n = copy.getRootElement(); n; n = n->getSlaveAtIndex(0)) ++levels;
    EXPECT_EQ(levels, depth);
}

} // namespace
