/*
 * Checks the bracket catalogue, one XML file per brand and model folder below a root folder that
 * is static to the class. The fixture points that root at a scratch folder, and the tests fill it
 * by hand, with saveToXML or with convertOldBrackets. They then read it back through openFromXML
 * or look at the files directly. Variants are held in one list per jaw and tooth position, 0 to
 * 15, and reading goes by position while writing also gives the elements fixed names.
 */
#include "brackets_library/bracketsLibraryDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using NUX::wstring;
using NUX::KNOBWRIGHT::bracketsLibraryDescriptor;
using NUX::KNOBWRIGHT::bracketVariant;
namespace fs = std::filesystem;

namespace {

// Gives each test an empty root of its own. The root lies one level inside the scratch folder, so
// a path that climbs out with a single ".." still lands in a place TearDown removes.
class bracketsLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() / ("brackets_" + std::to_string(::getpid())) / "brackets";
        fs::remove_all(root.parent_path());
        fs::create_directories(root);
        bracketsLibraryDescriptor::setRootFolder(root);
    }
    void TearDown() override
    {
        // The root is static and outlives the fixture, so it is cleared here and does not go on
        // naming a deleted folder.
        bracketsLibraryDescriptor::setRootFolder({});
        fs::remove_all(root.parent_path());
    }
    void write(const fs::path& relative, const std::string& text)
    {
        fs::create_directories((root / relative).parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete when
        // write returns.
        std::ofstream(root / relative, std::ios::binary) << text;
    }
    static std::string readAll(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A catalogue with every tooth element present and some variants.
    static std::string catalogue(const std::string& upperTooth7)
    {
        // The element names a, b and t are deliberately not the ones saveToXML writes. Only the
        // count and order matter: two jaws with 16 teeth each, and the argument goes into position
        // 7 of the first jaw.
        std::string text = "<bracketsLibraryDescriptor Brand=\"B\" Model=\"M\"><a>";
        for (int t = 0; t < 16; ++t)
            text += t == 7 ? "<t>" + upperTooth7 + "</t>" : "<t/>";
        text += "</a><b>";
        for (int t = 0; t < 16; ++t)
            text += "<t/>";
        return text + "</b></bracketsLibraryDescriptor>";
    }
    fs::path root;
};

} // namespace

TEST_F(bracketsLibrary, listsBrandAndModelFoldersSortedWithoutFiles)
{
    fs::create_directories(root / "Zeta" / "Mini");
    fs::create_directories(root / "Alpha" / "Roth");
    fs::create_directories(root / "Alpha" / "MBT");
    write("Alpha/readme.txt", "x");
    write("Zeta/Mini/a.bm", "x");
    write("loose.txt", "x");
    // The old entry must vanish, which shows that the list is replaced and not appended to.
    std::vector<wstring> names{u"stale"};
    bracketsLibraryDescriptor::findBrand(names);
    EXPECT_EQ(names, (std::vector<wstring>{u"Alpha", u"Zeta"}));
    bracketsLibraryDescriptor::findModel(u"Alpha", names);
    EXPECT_EQ(names, (std::vector<wstring>{u"MBT", u"Roth"}));
    bracketsLibraryDescriptor::findModel(u"Zeta", names);
    EXPECT_EQ(names, std::vector<wstring>{u"Mini"});
    bracketsLibraryDescriptor::findModel(u"Missing", names);
    EXPECT_TRUE(names.empty());
    // The parent folder does hold a subfolder, the root itself, so following ".." would return
    // "brackets" instead of an empty list.
    bracketsLibraryDescriptor::findModel(u"..", names);
    EXPECT_TRUE(names.empty());

    bracketsLibraryDescriptor::setRootFolder(root / "absent");
    bracketsLibraryDescriptor::findBrand(names);
    EXPECT_TRUE(names.empty());
}

TEST_F(bracketsLibrary, readsACatalogueByPositionWhateverTheNames)
{
    // An attribute that is absent reads as an empty string, and an element with no attributes
    // still makes a variant. Dropping it would shift the index of the variants behind it.
    write("B/M/bracketsLibraryDescriptor.xml",
          catalogue("<x Bracket=\"a.bm\" Jig=\"a.jig\"/><y Bracket=\"b.bm\" JigAux=\"b.aux\"/><z/>"));
    bracketsLibraryDescriptor descriptor;
    ASSERT_TRUE(descriptor.openFromXML(u"B", u"M"));
    EXPECT_EQ(descriptor.Brand, u"B");
    const auto& list = descriptor.getVariants(0, 7);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], (bracketVariant{u"a.bm", u"a.jig", u""}));
    EXPECT_EQ(list[1], (bracketVariant{u"b.bm", u"", u"b.aux"}));
    EXPECT_EQ(list[2], (bracketVariant{}));
    EXPECT_TRUE(descriptor.getVariants(1, 7).empty());

    bracketsLibraryDescriptor copy(descriptor);
    EXPECT_EQ(copy.getVariants(0, 7), list);
    copy.clear();
    EXPECT_TRUE(copy.Brand.empty());
    EXPECT_TRUE(copy.getVariants(0, 7).empty());
}

TEST_F(bracketsLibrary, missingPiecesAndRefusedNamesGiveFalse)
{
    // Two of the refused names lead to a readable catalogue: "../B/M" under B resolves to this
    // file, and "../outside" with M to the one written below. For those rows only the name check
    // can make the call fail.
    write("B/M/bracketsLibraryDescriptor.xml", catalogue(""));
    write("B/Broken/bracketsLibraryDescriptor.xml", "<bracketsLibraryDescriptor Brand=\"B\"><a><t>");
    // Well-formed, but with one tooth and one jaw where 16 teeth in each of two jaws are needed;
    // reading by position cannot accept a partial catalogue.
    write("B/Short/bracketsLibraryDescriptor.xml", "<bracketsLibraryDescriptor Brand=\"B\" Model=\"Short\"><a><t/></a></bracketsLibraryDescriptor>");
    write("B/Other/bracketsLibraryDescriptor.xml", "<somethingElse/>");
    fs::create_directories(root / "B" / "Empty");
    write("../outside/M/bracketsLibraryDescriptor.xml", catalogue(""));

    struct row {
        const char16_t* brand;
        const char16_t* model;
    };
    const row rows[] = {
        {u"Nobody", u"M"}, {u"B", u"Nothing"}, {u"B", u"Empty"},   {u"B", u"Broken"},     {u"B", u"Short"},
        {u"B", u"Other"},  {u"..", u"M"},      {u"../outside", u"M"}, {u"B", u"../B/M"}, {u"B", u".."},
        {u"", u"M"},       {u"B\\..", u"M"},
    };
    for (const row& r : rows) {
        bracketsLibraryDescriptor descriptor;
        descriptor.getVariants(0, 0).push_back({u"old", u"", u""});
        EXPECT_FALSE(descriptor.openFromXML(wstring(r.brand), wstring(r.model)))
            << NUX::OS::toUtf8(r.brand) << " / " << NUX::OS::toUtf8(r.model);
        // Brand and Model take the requested names even when opening fails.
        EXPECT_EQ(descriptor.Brand, wstring(r.brand));
        EXPECT_EQ(descriptor.Model, wstring(r.model));
    }
    bracketsLibraryDescriptor descriptor;
    EXPECT_FALSE(descriptor.openFromXML(u"Nobody", u"M"));
    EXPECT_TRUE(descriptor.getVariants(0, 0).empty());

    // Saving refuses a climbing name too, so nothing can be written outside the root.
    bracketsLibraryDescriptor escaping;
    escaping.Brand = u"..";
    escaping.Model = u"M";
    EXPECT_FALSE(escaping.saveToXML());
}

TEST_F(bracketsLibrary, savesTheNamedLayoutAndReadsItBack)
{
    bracketsLibraryDescriptor descriptor;
    descriptor.Brand = u"Brand \u00e9";
    descriptor.Model = u"Model";
    // Eleven variants take the numbering to two digits, so the names must be padded (V-09, V-10)
    // and the order must hold past the tenth.
    for (int i = 0; i < 11; ++i)
        descriptor.getVariants(0, 7).push_back({u"b" + NUX::OS::fromUtf8(std::to_string(i)) + u".bm", u"j", u""});
    descriptor.getVariants(1, 15).push_back({u"last.bm", u"", u"aux"});
    ASSERT_TRUE(descriptor.saveToXML());

    const fs::path file = root / "Brand \u00e9" / "Model" / "bracketsLibraryDescriptor.xml";
    // Read with the plain XML reader, because openFromXML ignores element names and would not
    // notice a wrong one.
    NUX::IO::XML::xmlDocument document;
    ASSERT_TRUE(document.readFromFile(file.string()));
    const auto* r = document.findNode("bracketsLibraryDescriptor");
    ASSERT_NE(r, nullptr);
    const auto* upper = r->findNode("upperJaw");
    ASSERT_NE(upper, nullptr);
    // Teeth without variants are written as well; leaving them out would move the later teeth to
    // wrong positions on reading.
    ASSERT_EQ(upper->getSlavesCount(), 16);
    const auto* tooth = upper->getSlaveAtIndex(7);
    EXPECT_EQ(tooth->getValue(), "T-11");
    ASSERT_EQ(tooth->getSlavesCount(), 11);
    EXPECT_EQ(tooth->getSlaveAtIndex(0)->getValue(), "V-00");
    EXPECT_EQ(tooth->getSlaveAtIndex(9)->getValue(), "V-09");
    EXPECT_EQ(tooth->getSlaveAtIndex(10)->getValue(), "V-10");
    // Upper positions 0 to 7 count down from 18 to 11, so position 7 above is T-11.
    EXPECT_EQ(upper->getSlaveAtIndex(0)->getValue(), "T-18");
    EXPECT_EQ(r->findNode("lowerJaw")->getSlaveAtIndex(15)->getValue(), "T-38");

    bracketsLibraryDescriptor read;
    ASSERT_TRUE(read.openFromXML(u"Brand \u00e9", u"Model"));
    for (int jaw = 0; jaw < 2; ++jaw)
        for (int t = 0; t < 16; ++t)
            EXPECT_EQ(read.getVariants(jaw, t), descriptor.getVariants(jaw, t));
}

namespace {
// Makes the inherited conversion function for a single model public, so that the test can call it
// with names of its own.
struct converter : bracketsLibraryDescriptor {
    using bracketsLibraryDescriptor::createBracketsLibraryDescriptor;
};
} // namespace

TEST_F(bracketsLibrary, convertsModelFoldersWithoutACatalogue)
{
    // The tooth numbers in a file name decide where it goes: 11 means position 7, 21 means
    // position 8, and a name with both is entered twice. A name without a number is entered
    // nowhere, and files other than .bm are passed over.
    write("Old/Set/upper_11_a.bm", "x");
    write("Old/Set/upper_21.bm", "x");
    write("Old/Set/none.bm", "x");
    write("Old/Set/both_11-21.bm", "x");
    write("Old/Set/notes.txt", "11");
    write("Old/Bare/readme.txt", "x");
    // This folder already has a catalogue, so it must stay byte for byte the same although a
    // bracket for crown 11 lies beside it.
    write("Done/Set/x_11.bm", "x");
    const std::string existing = catalogue("<v Bracket=\"keep.bm\"/>");
    write("Done/Set/bracketsLibraryDescriptor.xml", existing);

    bracketsLibraryDescriptor::convertOldBrackets();

    EXPECT_EQ(readAll(root / "Done/Set/bracketsLibraryDescriptor.xml"), existing);
    EXPECT_FALSE(fs::exists(root / "Old/Bare/bracketsLibraryDescriptor.xml"));
    bracketsLibraryDescriptor read;
    ASSERT_TRUE(read.openFromXML(u"Old", u"Set"));
    // Position 7 is crown 11, position 8 crown 21 (names listed sorted).
    EXPECT_EQ(read.getVariants(0, 7),
              (std::vector<bracketVariant>{{u"both_11-21.bm", u"", u""}, {u"upper_11_a.bm", u"", u""}}));
    EXPECT_EQ(read.getVariants(0, 8),
              (std::vector<bracketVariant>{{u"both_11-21.bm", u"", u""}, {u"upper_21.bm", u"", u""}}));
    // Two variants at each of two positions make 4; a higher total would mean that none.bm or
    // notes.txt had been entered somewhere.
    std::size_t total = 0;
    for (int jaw = 0; jaw < 2; ++jaw)
        for (int t = 0; t < 16; ++t)
            total += read.getVariants(jaw, t).size();
    EXPECT_EQ(total, 4u);

    converter::createBracketsLibraryDescriptor(u"..", u"Set");
    EXPECT_FALSE(fs::exists(root.parent_path() / "Set"));
}

TEST(bracketsCatalogue, aDefaultCatalogueIsEmptyAndCopiesStayIndependent)
{
    bracketsLibraryDescriptor empty;
    EXPECT_TRUE(empty.Brand.empty());
    EXPECT_TRUE(empty.Model.empty());
    for (const auto& list : empty.variants)
        EXPECT_TRUE(list.empty());
    const bracketsLibraryDescriptor copy(empty);
    EXPECT_TRUE(copy.Brand.empty() && copy.Model.empty());
    for (const auto& list : copy.variants)
        EXPECT_TRUE(list.empty());

    bracketsLibraryDescriptor filled;
    filled.Brand = u"B";
    filled.Model = u"M";
    filled.getVariants(1, 15).push_back({u"b.bm", u"j.bm", u""});
    bracketsLibraryDescriptor assigned;
    assigned = filled;
    // Going through a reference makes this a self-assignment that compilers do not warn about; the
    // names and lists must survive it.
    bracketsLibraryDescriptor& self = assigned;
    assigned = self;
    EXPECT_EQ(assigned.Brand, u"B");
    ASSERT_EQ(assigned.getVariants(1, 15).size(), 1u);
    EXPECT_EQ(assigned.getVariants(1, 15)[0].Jig, u"j.bm");
    // Emptying the source must not touch the assigned object, so the lists have to be copied and
    // not shared.
    filled.getVariants(1, 15).clear();
    EXPECT_EQ(assigned.getVariants(1, 15).size(), 1u);
    // The flat index is jaw * 16 + position, here 16 + 15 = 31.
    EXPECT_EQ(&assigned.getVariants(1, 15), &assigned.variants[31]) << "lower jaw, position 15: the last list";
}
