/*
 * Checks two XML readers against each other: readSimple, which may decline a text, and
 * readGeneral, whose tree is the yardstick. Each text is read into two separate documents, dump
 * flattens both trees to strings, and the strings are compared over a table of cases, long runs,
 * randomly damaged documents and many recurring names. Further tests go through readFrom and
 * writeToString: the diagnostic printed for malformed text, copies that outlive their source, and
 * reads from several threads at once. A part of a node that dump leaves out is not covered by the
 * tree comparisons.
 */
#include "engine_types/io/xmlInternal.h"
#include "engine_types/io/xmlNode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace NUX::IO::XML;
using NUX::wstring;

// Everything a document holds, in one text: kinds, values, attributes in
// their order, declaration parts, children in order.
wstring dump(const xmlNode& n)
{
    // The kind becomes one character and the value follows it, so an empty document reads "(0:)",
    // the text expectAgreement looks for after a declined read.
    wstring out = u"(" + wstring(1, char16_t(u'0' + n.getType())) + u":" + wstring(n.getValueW());
    if (n.getType() == XML_NODE_ELEMENT) {
        const auto& e = static_cast<const xmlElement&>(n);
        for (int i = 0; i < e.getAttributesCount(); ++i) {
            out += u" [" + wstring(e.getAttributeAtIndex(i).getNameW()) + u"=" +
                   wstring(e.getAttributeAtIndex(i).getValueW()) + u"]";
        }
    }
    // Version, encoding and standalone have accessors of their own, so the attribute loop above,
    // which runs for elements alone, would leave a difference in the declaration unseen.
    if (n.getType() == XML_NODE_DECLARATION) {
        const auto& d = static_cast<const xmlDeclaration&>(n);
        out += u" v=" + wstring(d.getVersionW()) + u" e=" + wstring(d.getEncodingW()) + u" s=" +
               wstring(d.getStandaloneW());
    }
    // Each child is written inside its parent's brackets, so nesting shows: b inside a and b after
    // a hold the same names but give different text.
    for (int i = 0; i < n.getSlavesCount(); ++i) out += dump(*n.getSlaveAtIndex(i));
    return out + u")";
}

// Outcome of one text: whether each reader took it, and the dump of the document it left behind,
// which is filled in on failure too.
struct readers {
    bool simple = false, general = false;
    wstring simpleTree, generalTree;
};

// Gives both readers the same bytes and length, each with a fresh document, so neither can see
// what the other built. The trees are dumped even when a reader returns false, since
// expectAgreement checks what a declined read left. The description and offset are dropped here;
// the printed diagnostic is tested through readFrom.
readers readBoth(const std::string& text)
{
    readers r;
    xmlDocument a, b;
    r.simple = detail::readSimple(a, text.c_str(), text.size());
    std::string description;
    std::ptrdiff_t offset = 0;
    r.general = detail::readGeneral(b, text.c_str(), text.size(), description, offset);
    r.simpleTree = dump(a);
    r.generalTree = dump(b);
    return r;
}

// The simple reader either declines or builds exactly the general reader's
// tree; a declined text leaves the document empty.
void expectAgreement(const std::string& text)
{
    // The rule runs one way: if the simple reader takes a text, the general one must too, but a
    // declined text may be valid or broken, and r.general is then not looked at.
    const readers r = readBoth(text);
    if (r.simple) {
        EXPECT_TRUE(r.general) << "accepted what the general reader rejects: " << text;
        EXPECT_EQ(r.simpleTree, r.generalTree) << text;
    } else {
        EXPECT_EQ(r.simpleTree, u"(0:)") << text;
    }
}

TEST(xmlReader, simpleReaderAgreesWithTheGeneralOneOrDeclines)
{
    // The flag says only whether readSimple returns true. A false row puts no demand on the
    // general reader, so rows with an unclosed tag and rows with a DOCTYPE or another encoding
    // stand side by side.
    struct Case {
        const char* text;
        bool simple; // the simple reader takes it (else it is left to the general one)
    } cases[] = {
        {"<a/>", true},
        {"\xEF\xBB\xBF<a/>", true},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone='yes'?>\n<a/>", true},
        {"<?xml?><a/>", true},
        {"<?xml version=\"1.0\"?><!--c--><a/><!--after--><b/>", true},
        {"<!--SETTINGS-->\n<?xml version=\"1.0\" ?>\n<S/>", false},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a v=\"\xE9\"/>", false},
        {"<?xml version=\"1.0\" xencoding=\"latin1\"?><a v=\"\xE9\"/>", false},
        {"<?XML version=\"1.0\"?><a/>", false},
        {"<?xml-stylesheet href=\"s\"?><a/>", false},
        {"<?xml version=\"1?0\"?><a/>", false},
        {"<!DOCTYPE a><a/>", false},
        {"<a><?pi x?></a>", false},
        {"<a z='1' b=\"2\" y = '3' b='4'/>", true},
        {"<a x=\"t\tn\nr\r\nend\"  y='&lt;&gt;&amp;&quot;&apos;' z=\"'\" w='\"'/>", true},
        {"<a x=\"&#65;&#x42;&#x1F600;&#xe9;\"/>", true},
        {"<a x=\"&#0;\"/>", false},
        {"<a x=\"&#xD800;\"/>", false},
        {"<a x=\"&#x110000;\"/>", false},
        {"<a x=\"&#X41;\"/>", false},
        {"<a x=\"&unknown;\"/>", false},
        {"<a x=\"&amp\"/>", false},
        {"<a x=\"&#;\"/>", false},
        {"<a x=\"a<b\"/>", false},
        {"<a>text &amp; more\r\nline\rend</a>", true},
        {"<a>  <b/>  x  <c/>\n\t</a>", true},
        {"<a>&#32;</a>", true},
        {"<a><![CDATA[ <raw> & \r\n ]] ]]></a>", true},
        {"<a><![CDATA[   ]]></a>", true},
        {"<![CDATA[x]]><a/>", false},
        {"<a><!-- a - b -- c ->\r\n --></a>", true},
        {"<a><!---></a>", false},
        {"<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</a>", true},
        {"<a>\xC3</a>", false},
        {"<a>\xC0\xAF</a>", false},
        {"<a>\xED\xA0\x80</a>", false},
        {"<a>\xFF\xFE</a>", false},
        {"<\xC3\xA9/>", false},
        {"<a:b.c-d_e f:g='1'></a:b.c-d_e>", true},
        {"<a></a >", true},
        {"<a></ab>", false},
        {"<ab></a>", false},
        {"<a></b>", false},
        {"<a>", false},
        {"</a>", false},
        {"<a x='1'y='2'/>", false},
        {"<a x='1' / >", false},
        {"<a x/>", false},
        {"<a x=1/>", false},
        {"<a x='1", false},
        {"", false},
        {"   ", false},
        {"<!--only a comment-->", false},
        {"text<a/>", false},
        {"<a/>text", false},
        {"<a/>\n\n", true},
        {"<a><b><c/></b><d>t</d></a>", true},
        {"<a>&", false},
        {"<a x='&am", false},
        {"<![CDAT", false},
        {"<?xm", false},
    };
    xmlDocument doc0;
    for (const Case& c : cases) {
        const std::string text = c.text;
        // Agreement alone would also hold for a reader that declined everything, so the read is
        // repeated below and its answer compared with the table.
        expectAgreement(text);
        xmlDocument doc;
        EXPECT_EQ(detail::readSimple(doc, text.c_str(), text.size()), c.simple) << text;
    }
    // Long runs: read sixteen bytes at a time, with a special character at
    // every place in a block, and texts larger than a chunk of the arena.
    for (std::size_t at = 0; at < 40; ++at) {
        // A double quote closes x early and an apostrophe closes y early, which breaks the text;
        // those rounds check that the simple reader does not accept what the general one rejects.
        for (const char* special : {"&amp;", "\r\n", "\t", "\xC3\xA9", "\x01", "\"", "'"}) {
            std::string run(40, 'v');
            run.insert(at, special);
            expectAgreement("<a x=\"" + run + "\" y='" + run + "'>" + run + "<!--" + run + "--><![CDATA[" + run +
                            "]]></a>");
        }
    }
    // Three runs of 70000 bytes, with an entity after the first and a line break between the other
    // two, make a text of 210018 bytes.
    const std::string big(70000, 'b');
    const std::string huge = "<a x=\"" + big + "&lt;\">" + big + "\r\n" + big + "</a>";
    expectAgreement(huge);
    // expectAgreement would also pass if this text were declined, so its acceptance is demanded
    // separately.
    EXPECT_TRUE(detail::readSimple(doc0, huge.c_str(), huge.size()));
    // A NUL inside the text is declined, whatever follows it.
    expectAgreement(std::string("<a>x\0y</a>", 10));
    // The explicit length carries the bytes past the NUL: a std::string made from the bare literal
    // would end there and hold just the first element, which is accepted.
    expectAgreement(std::string("<a/>\0<b/>", 9));
    xmlDocument doc;
    // Five bytes, the last of them NUL. The same element without it is accepted in the table
    // above, so the extra byte counted in the length is what makes the difference.
    const std::string withNul("<a/>\0", 5);
    EXPECT_FALSE(detail::readSimple(doc, withNul.c_str(), withNul.size()));
}

// Random edits of a document using every form the simple reader knows:
// whatever it accepts, the general reader accepts with the same tree.
TEST(xmlReader, simpleReaderAgreesOnDamagedDocuments)
{
    // The seed holds a byte order mark, a declaration, a comment, both quote styles, entities,
    // CDATA, a non-ASCII character and mixed line breaks, so that an edit can land on or beside
    // each of these forms.
    const std::string seed = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding='utf-8'?>\n<!--c - d-->\n"
                             "<R b=\"2\" a='&lt;1&#x20;' c=\"x\ty\r\nz\">\n\t<T n=\"\xC3\xA9\">te&amp;xt\r\n<![CDATA[c]]>"
                             "</T>\n\t<E/>\n\t<F k:v='&#233;'>  </F>\n</R>\n";
    expectAgreement(seed);
    // 0xC3 and 0xA9 form a character only as a pair, and 0xFF never occurs in UTF-8, so a single
    // edit can also spoil the encoding and not just the markup.
    const char alphabet[] = "<>/!?-=&;#x\"' \t\r\n[]CDATAxmlRTEFab0129\xC3\xA9\xFF";
    // The sequence of std::mt19937 is fixed by the standard, and the picks use plain remainders
    // and no distribution, so each run makes the same edits on every platform.
    std::mt19937 rng(29);
    int accepted = 0;
    for (int round = 0; round < 6000; ++round) {
        std::string text = seed;
        const int edits = 1 + int(rng() % 3);
        for (int k = 0; k < edits; ++k) {
            // One more than the size lets an insertion append at the end. At that position there
            // is no character to erase or replace, so the other two cases do nothing there. The
            // size is taken anew because earlier edits change it.
            const std::size_t at = rng() % (text.size() + 1);
            const char ch = alphabet[rng() % (sizeof alphabet - 1)];
            switch (rng() % 3) {
            case 0: text.insert(at, 1, ch); break;
            case 1: if (at < text.size()) text.erase(at, 1); break;
            default: if (at < text.size()) text[at] = ch; break;
            }
        }
        const readers r = readBoth(text);
        accepted += r.simple;
        if (r.simple) {
            // ASSERT ends the test at the first mismatch and prints its text, where
            // expectAgreement would carry on through the remaining rounds.
            ASSERT_TRUE(r.general) << text;
            ASSERT_EQ(r.simpleTree, r.generalTree) << text;
        }
    }
    // Guards against an empty pass: if nearly every edited text were declined, the comparisons
    // above would hardly run.
    EXPECT_GT(accepted, 1000) << "the edits should leave many documents readable";
}

TEST(xmlReader, writtenDocumentsTakeTheSimpleReader)
{
    xmlDocument doc;
    xmlComment("CASE").connect(&doc, true);
    xmlDeclaration("1.0", "UTF-8", "").connect(&doc, true);
    // The temporaries die at the end of their statements, so children are attached through the
    // pointer connect returns and not through the object it was called on.
    xmlElement* root = xmlElement("CASE").connect(&doc, true);
    // Characters that need care when written and read back: tab, line breaks, a control character,
    // markup characters and both quotes, plus the euro sign and U+1F600, which takes two char16_t
    // units.
    root->setAttribute(u"V", u"tab\tline\nret\r ctl\x01 amp& lt< q\" '\u20ac\U0001F600");
    xmlText(u"text\r\n & <more>").connect(xmlElement("T").connect(root, true), true);
    const std::string text = doc.writeToString();
    xmlDocument back;
    ASSERT_TRUE(detail::readSimple(back, text.c_str(), text.size())) << text;
    // Writing the tree that was read back must give the same bytes, so a character lost or changed
    // on the way shows up here.
    EXPECT_EQ(back.writeToString(), text);
}

TEST(xmlReader, malformedTextGivesTheParserDiagnostic)
{
    // Offsets count bytes from 0. In the mismatched pair, 5 is the b of the closing tag; for the
    // unclosed tag, 2 is its last byte; in the attribute row, 8 is the y that follows a closing
    // quote without a space.
    struct Case {
        const char* text;
        const char* line;
    } cases[] = {
        {"<a></b>", "xmlDocument::readFrom: Start-end tags mismatch at offset 5\n"},
        {"<a>", "xmlDocument::readFrom: Start-end tags mismatch at offset 2\n"},
        {"", "xmlDocument::readFrom: No document element found at offset 0\n"},
        {"<a x='1'y='2'/>", "xmlDocument::readFrom: Error parsing element attribute at offset 8\n"},
    };
    for (const Case& c : cases) {
        xmlDocument doc;
        ::testing::internal::CaptureStdout();
        // The message goes to standard output, so the capture starts before the read and ends
        // right after it, once per row. The comparison is exact, line break included.
        EXPECT_FALSE(doc.readFrom(std::string(c.text)));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line) << c.text;
        // Elements read before the error must not stay behind in the document.
        EXPECT_EQ(doc.getSlavesCount(), 0);
    }
}

TEST(xmlReader, readTreesCanBeChangedCopiedAndOutliveNothing)
{
    // Declared outside the block so that it outlives the document it is cloned from; the checks
    // after the block read it when that document no longer exists.
    xmlElement copy;
    std::string edited;
    {
        xmlDocument doc;
        ASSERT_TRUE(doc.readFrom(std::string("<R a='1' c='3'><T>text</T><!--n--></R>")));
        xmlElement* r = doc.getRootElement();
        // Added after a and c were read, yet b is expected between them in the written text.
        r->setAttribute("b", 2);
        r->setAttribute("a", u"one");
        // Index 0 is still T here. This step must come before First is connected in front of it,
        // or index 0 would be First, which has no child.
        r->getSlaveAtIndex(0)->getSlaveAtIndex(0)->setValue(std::string("changed"));
        xmlElement("New").connect(r, true);
        xmlElement("First").connectBefore(r, r->getSlaveAtIndex(0), true);
        // The value of an element is its tag name, so this renames the root in both its tags.
        r->setValue(u"Root");
        edited = doc.writeToString();
        // Cloned after the edits, so the copy is expected to hold them as well.
        r->cloneTo(copy);
    } // the document and its text are gone; the copy owns its own
    EXPECT_EQ(edited, "<Root a=\"one\" b=\"2\" c=\"3\">\n\t<First />\n\t<T>changed</T>\n\t<!--n-->\n\t<New />\n</Root>\n");
    EXPECT_EQ(copy.getValue(), "Root");
    EXPECT_EQ(copy.getAttributeValueW("a"), u"one");
    EXPECT_EQ(copy.getAttributeValueW("c"), u"3");
    ASSERT_NE(copy.findNode("T"), nullptr);
    EXPECT_EQ(copy.findNode("T")->getSlaveAtIndex(0)->getValueW(), u"changed");

    // Reading again, and clearing, replace the tree and its text.
    xmlDocument doc;
    ASSERT_TRUE(doc.readFrom(std::string("<A x='1'/>")));
    // The next read replaces the tree in doc, so kept can give x afterwards only if the copy does
    // not depend on that tree.
    xmlDocument kept(doc);
    ASSERT_TRUE(doc.readFrom(std::string("<B/>")));
    EXPECT_EQ(doc.getRootElement()->getValueW(), u"B");
    EXPECT_EQ(kept.getRootElement()->getAttributeValueW("x"), u"1");
    // Assigns over a document that already holds a tree: B takes the place of A in kept and must
    // survive the clearing of doc.
    kept = doc;
    doc.clear();
    EXPECT_EQ(doc.getSlavesCount(), 0);
    EXPECT_EQ(kept.getRootElement()->getValueW(), u"B");
}

TEST(xmlReader, concurrentReadsOfOneDocumentSeeTheSameTree)
{
    std::string text = "<R>";
    // X runs 0.5, 1.5 and so on up to 199.5, so a thread that reads them all gets a sum of 20000.
    for (int i = 0; i < 200; ++i) text += "<P X=\"" + std::to_string(i) + ".5\" Y=\"-" + std::to_string(i) + "\"/>";
    text += "</R>";
    xmlDocument doc;
    ASSERT_TRUE(doc.readFrom(text));
    const xmlDocument& shared = doc;
    const wstring expected = dump(shared);
    // Sized before the threads start, so each writes a slot of its own and the vector does not
    // reallocate; no lock is needed.
    std::vector<wstring> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and stays alive until the joins below.
        threads.emplace_back([&, t] {
            float sum = 0;
            const xmlElement* r = shared.getRootElement();
            for (int i = 0; i < r->getSlavesCount(); ++i) {
                float x = 0;
                static_cast<const xmlElement*>(r->getSlaveAtIndex(i))->queryFloatValue("X", x);
                sum += x;
            }
            // If the queries left x at 0, the sum would be 0 and the text would end in a minus,
            // which the comparison after the joins rejects.
            seen[t] = dump(shared) + wstring(sum > 0 ? u"+" : u"-");
        });
    }
    for (auto& th : threads) th.join();
    for (const wstring& s : seen) EXPECT_EQ(s, expected + u"+");
}

} // namespace

namespace {

// Recurring names share their decoded text: every name must still read as
// itself, past the number of names shared (600 distinct ones), for names
// too long to share, and names that differ in one late byte; renaming one
// node or attribute leaves every other one with the same name as it was.
TEST(xmlReader, recurringNamesReadAsThemselvesAndRenamingOneChangesNoOther)
{
    // Seventy bytes, above the largest length of 64 named further down. The x and y appended below
    // make attribute names that differ only in byte 71.
    const std::string longName(70, 'L');
    std::string text = "<R>";
    // Three rounds of the same 600 names give 1800 elements: the first round introduces each name
    // and the other two meet it again.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 600; ++i) {
            const std::string n = "n" + std::to_string(i);
            text += "<" + n + " " + n + "='" + std::to_string(i) + "' " + longName + "x='a' " + longName +
                    "y='b'><" + longName + "/></" + n + ">";
        }
    text += "</R>";
    xmlDocument simple;
    ASSERT_TRUE(detail::readSimple(simple, text.c_str(), text.size()));
    xmlDocument general;
    std::string description;
    std::ptrdiff_t offset = 0;
    ASSERT_TRUE(detail::readGeneral(general, text.data(), text.size(), description, offset));
    ASSERT_EQ(dump(simple), dump(general));

    xmlElement* root = simple.getRootElement();
    ASSERT_EQ(root->getSlavesCount(), 1800);
    auto* first = static_cast<xmlElement*>(root->getSlaveAtIndex(0));
    first->setValue(u"renamed");
    first->setAttribute(u"n0", u"changed");
    static_cast<xmlElement*>(first->getSlaveAtIndex(0))->setValue(u"short");
    // Elements 600 and 1200 are also called n0, like the renamed element 0, so a change leaking
    // through shared text would reach them. For k = 1201 the name is n1 and the attribute of that
    // name holds 1.
    for (int k = 1; k < 1800; ++k) {
        const auto* e = static_cast<const xmlElement*>(root->getSlaveAtIndex(k));
        const std::string n = "n" + std::to_string(k % 600);
        ASSERT_EQ(e->getValue(), n) << k;
        ASSERT_EQ(e->getAttributeValueW(n), detail::widen(std::to_string(k % 600))) << k;
        ASSERT_EQ(e->getSlaveAtIndex(0)->getValue(), longName) << k;
    }

    // Names about the lengths where the shared names change how they are
    // compared (8, 16 and 64 bytes), pairs differing only in their last
    // byte, a name and its prefix; and a document too short to read ahead.
    std::string around = "<R>";
    // Two rounds make each name occur again after it was first met.
    for (const std::size_t length : {1, 7, 8, 9, 15, 16, 17, 63, 64, 65})
        for (int round = 0; round < 2; ++round)
            for (const char last : {'a', 'b'}) {
                const std::string n = std::string(length - 1, 'q') + last;
                // For length 8 the names are seven q followed by a or b, and the prefix is the
                // seven q alone. For length 1 the prefix would be empty, which is no name, so max
                // keeps one character: the element a then carries the attribute a twice, and the
                // first table shows that a repeated attribute is accepted.
                const std::string prefix = n.substr(0, std::max<std::size_t>(1, length - 1));
                around += "<" + n + " " + n + "='1' " + prefix + "='2'/>";
            }
    around += "</R>";
    for (const std::string& doc : {around, std::string("<R><ab c='1'/></R>")}) {
        xmlDocument s;
        ASSERT_TRUE(detail::readSimple(s, doc.c_str(), doc.size()));
        xmlDocument g;
        ASSERT_TRUE(detail::readGeneral(g, doc.data(), doc.size(), description, offset));
        EXPECT_EQ(dump(s), dump(g));
    }
}

} // namespace
