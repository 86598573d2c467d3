/*
 * Checks two things: how thirdPartyIntegration recognises partner mode from the settings text, and
 * how importParamDescriptor goes to and from XML. The mode tests change the text inside a live
 * application and ask again. The parameter tests write real files into a test folder, then read
 * them back through the descriptor or through the XML document itself.
 */
#include "app/partnerIntegration.h"

#include "app/application.h"
#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

TEST(partnerMode, recognisedFromTheWholeSettingsTextInAnyCase)
{
    appTestFolder folder;
    application app(u"kestrel", u"test", folder.path);
    // Spaces, a longer word and a shorter one must all fail, so the whole text has to match. The
    // last case gives its length as 8, the seven letters plus the NUL, so a comparison that stops
    // at the NUL would wrongly accept it.
    const struct {
        std::u16string text;
        bool partner;
    } cases[] = {
        {u"ZEPHIRA", true},   {u"zephira", true},   {u"ZePhIrA", true}, {u"ZEPHIRA ", false},
        {u" ZEPHIRA", false}, {u"ZEPHIRAS", false}, {u"ZEPHIR", false}, {u"", false},
        {std::u16string(u"ZEPHIRA\0", 8), false},
    };
    for (const auto& c : cases) {
        app.getSettings()->text = c.text;
        // A new object for each case, because one that has recognised the partner keeps saying so.
        thirdPartyIntegration partner;
        EXPECT_EQ(partner.checkPartnerMode(app), c.partner) << NUX::OS::toUtf8(c.text);
        EXPECT_EQ(partner.isPartnerMode(), c.partner);
        // The flag runs against intuition: 0 means partner mode is on.
        EXPECT_EQ(partner.partnerFlag, c.partner ? 0 : thirdPartyIntegration::notPartner);
    }
}

TEST(partnerMode, onceRecognisedItLastsForTheRun)
{
    appTestFolder folder;
    application app(u"kestrel", u"test", folder.path);
    thirdPartyIntegration partner;
    app.getSettings()->text = u"zephira";
    ASSERT_TRUE(partner.checkPartnerMode(app));
    app.getSettings()->text = u"other";
    EXPECT_TRUE(partner.checkPartnerMode(app));
    EXPECT_EQ(partner.partnerFlag, 0);
}

TEST(importParameters, writtenAndReadBackInAnyOrder)
{
    appTestFolder folder;
    const NUX::wstring path = NUX::OS::fromUtf8(folder.file("import.xml"));
    importParamDescriptor written;
    // Each member gets its own number, so two swapped members would be noticed, and the accented
    // letter takes non-ASCII text through the file.
    for (std::size_t i = 0; i < importParamDescriptor::memberCount; ++i)
        written.member(i) = NUX::OS::fromUtf8("value " + std::to_string(i) + " \xC3\xA9");
    ASSERT_TRUE(written.saveToXMLFile(path));
    const std::string text = folder.read("import.xml");
    EXPECT_NE(text.find("import parameters"), std::string::npos);
    EXPECT_LT(text.find("Customization_ID"), text.find("Filename_3DFace"));

    importParamDescriptor read;
    ASSERT_TRUE(read.openFromXMLFile(path));
    for (std::size_t i = 0; i < importParamDescriptor::memberCount; ++i)
        EXPECT_EQ(read.member(i), written.member(i)) << importParamDescriptor::elementName(i);

    // The elements stand in the opposite order to a saved file, with an unknown one between them
    // and a Patient_ID that has no value.
    folder.write("reversed.xml", "<parameters><Filename_3DFace value=\"face.obj\"/><Other value=\"x\"/>"
                                 "<Patient_ID/><Customization_ID value=\"C7\"/></parameters>");
    importParamDescriptor partial;
    // Two outcomes are told apart: an element without a value clears its member, while a member
    // whose element is absent keeps what it had.
    partial.patientId = u"before";
    partial.upperJawFile = u"kept";
    ASSERT_TRUE(partial.openFromXMLFile(NUX::OS::fromUtf8(folder.file("reversed.xml"))));
    EXPECT_EQ(partial.faceFile, u"face.obj");
    EXPECT_EQ(partial.customisationId, u"C7");
    EXPECT_TRUE(partial.patientId.empty());
    EXPECT_EQ(partial.upperJawFile, u"kept");
}

TEST(importParameters, emptyMembersGiveThirteenEmptyValues)
{
    appTestFolder folder;
    const NUX::wstring path = NUX::OS::fromUtf8(folder.file("empty.xml"));
    ASSERT_TRUE(importParamDescriptor().saveToXMLFile(path));
    NUX::IO::XML::xmlDocument document;
    ASSERT_TRUE(document.readFromFile(path));
    const NUX::IO::XML::xmlElement* root = document.findNode("parameters");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getSlavesCount(), 13);
    for (int i = 0; i < 13; ++i) {
        const auto* child = static_cast<const NUX::IO::XML::xmlElement*>(root->getSlaveAtIndex(i));
        EXPECT_EQ(child->getValue(), importParamDescriptor::elementName(std::size_t(i)));
        // The attribute is checked by itself because an empty value alone would not show that it
        // was written.
        EXPECT_TRUE(child->isAttribute(std::string("value")));
        EXPECT_TRUE(child->getAttributeValueW(std::string("value")).empty());
    }
}

TEST(importParameters, aFileWithoutParametersChangesNothing)
{
    appTestFolder folder;
    folder.write("other.xml", "<settings/>");
    importParamDescriptor descriptor;
    descriptor.patientId = u"P1";
    // The first file exists but has no parameters element, the second does not exist. Both must
    // fail and leave the descriptor as it was.
    EXPECT_FALSE(descriptor.openFromXMLFile(NUX::OS::fromUtf8(folder.file("other.xml"))));
    EXPECT_FALSE(descriptor.openFromXMLFile(NUX::OS::fromUtf8(folder.file("missing.xml"))));
    EXPECT_EQ(descriptor.patientId, u"P1");
}
