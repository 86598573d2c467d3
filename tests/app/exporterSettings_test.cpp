// Exporter settings: the company texts and the logo name survive a write and
// a read, a missing or malformed file gives the defaults, and the logo
// resampling keeps what a picture shows.
#include "app/winCustomSettings.h"

#include "platform/os/osText.h"
#include "tests/app/appTestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

using NUX::wstring;
using NUX::TEXTURE::imageLayer;

namespace {

wstring pathOf(const appTestFolder& folder, const std::string& name) { return NUX::OS::fromUtf8(folder.file(name)); }

// Builds a row-major image by asking colourAt for the four bytes of each pixel. The buffer is
// sized up front to width * height * 4, so a 2 x 2 picture takes 16 bytes.
imageLayer picture(int width, int height, auto colourAt)
{
    imageLayer image;
    image.width = width;
    image.height = height;
    image.rgba.resize(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::array<std::uint8_t, 4> c = colourAt(x, y);
            // Pixel (x, y) starts at byte (y * width + x) * 4: in a picture 640 wide, (1, 2)
            // starts at (2 * 640 + 1) * 4 = 5124.
            std::copy(c.begin(), c.end(), image.rgba.begin() + (std::ptrdiff_t(y) * width + x) * 4);
        }
    return image;
}

// Reads one pixel back by the same layout that picture() writes. The caller keeps x and y inside
// the image.
std::array<std::uint8_t, 4> at(const imageLayer& image, int x, int y)
{
    const auto* p = &image.rgba[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

} // namespace

TEST(exporterSettings, companyTextsAndLogoNameRoundTrip)
{
    appTestFolder folder;
    paramExportDescriptor written;
    // Quotes, the ampersand and angle brackets must be escaped in XML, and the umlaut needs an
    // encoding beyond ASCII, so this one name exercises both on the way out and back.
    written.companyName = u"Zahnlabor \"Nord\" & Söhne <GmbH>";
    written.companyAddress1 = u"Hauptstraße 1";
    // An empty text is a value too and must come back empty.
    written.companyAddress2 = u"";
    written.companyTel = u"+49 40 123456";
    written.companyFax = u"+49 40 123457";
    written.companyWeb = u"lab.example.org";
    written.companyMail = u"mail@lab.example.org";
    written.logoFilename = u"brand.png";
    ASSERT_TRUE(writeExporterSettings(written, pathOf(folder, "settings.xml")));
    paramExportDescriptor read;
    ASSERT_TRUE(readExporterSettings(read, pathOf(folder, "settings.xml")));
    EXPECT_EQ(read.companyName, written.companyName);
    EXPECT_EQ(read.companyAddress1, written.companyAddress1);
    EXPECT_EQ(read.companyAddress2, written.companyAddress2);
    EXPECT_EQ(read.companyTel, written.companyTel);
    EXPECT_EQ(read.companyFax, written.companyFax);
    EXPECT_EQ(read.companyWeb, written.companyWeb);
    EXPECT_EQ(read.companyMail, written.companyMail);
    EXPECT_EQ(read.logoFilename, written.logoFilename);
    // The raw text is searched because the order of the elements does not show in the descriptor
    // that was read back.
    const std::string text = folder.read("settings.xml");
    EXPECT_NE(text.find("Virtual Setup Exporter Settings"), std::string::npos);
    EXPECT_LT(text.find("CompanyName"), text.find("CompanyMail"));
    EXPECT_LT(text.find("companyInformation"), text.find("logoInformation"));
}

TEST(exporterSettings, missingOrMalformedFilesGiveTheDefaults)
{
    appTestFolder folder;
    const paramExportDescriptor defaults;
    // ok is the expected return value. A settings element without children counts as a successful
    // read, although its values are the defaults as well.
    const struct {
        const char* name;
        const char* content; // null: no file
        bool ok;
    } cases[] = {
        {"no file", nullptr, false},
        {"not XML", "<settings><companyInformation>", false},
        {"no settings element", "<exporter/>", false},
        {"empty settings", "<settings/>", true},
    };
    for (const auto& c : cases) {
        // The file of the previous row goes first, so the row with null content really finds none.
        // Removing a file that does not exist is no error.
        std::filesystem::remove(folder.path / "settings.xml");
        if (c.content != nullptr)
            folder.write("settings.xml", c.content);
        paramExportDescriptor read;
        // The stale name shows that a failed read resets the descriptor too: a reader that just
        // returned false would leave "left over" in place.
        read.companyName = u"left over";
        EXPECT_EQ(readExporterSettings(read, pathOf(folder, "settings.xml")), c.ok) << c.name;
        EXPECT_EQ(read.companyName, defaults.companyName) << c.name;
        EXPECT_EQ(read.companyMail, defaults.companyMail) << c.name;
        EXPECT_EQ(read.logoFilename, u"logo.png") << c.name;
    }
    // Children present take their value (an absent "value" is empty); the
    // others keep the defaults.
    folder.write("settings.xml", "<settings><companyInformation><CompanyTel value=\"1\"/><CompanyFax/>"
                                 "</companyInformation><logoInformation><LogoFilename value=\"x.png\"/>"
                                 "</logoInformation></settings>");
    paramExportDescriptor read;
    ASSERT_TRUE(readExporterSettings(read, pathOf(folder, "settings.xml")));
    EXPECT_EQ(read.companyTel, u"1");
    EXPECT_EQ(read.companyFax, u"");
    EXPECT_EQ(read.companyName, defaults.companyName);
    EXPECT_EQ(read.logoFilename, u"x.png");
}

TEST(exporterSettings, logoResamplingKeepsTheLayoutAndColoursOfThePicture)
{
    // Left half red, right half blue, a white bar across the top fifth.
    const imageLayer source = picture(640, 480, [](int x, int y) -> std::array<std::uint8_t, 4> {
        if (y < 96)
            return {255, 255, 255, 255};
        return x < 320 ? std::array<std::uint8_t, 4>{255, 0, 0, 255} : std::array<std::uint8_t, 4>{0, 0, 255, 255};
    });
    // Width shrinks by 3.56 and height by 4, so the proportions change. The red and blue halves
    // meet at column 320 * 180 / 640 = 90, which keeps the samples at columns 40 and 140 well
    // clear of the edge.
    const imageLayer logo = resizeImage(source, 180, 120);
    ASSERT_EQ(logo.width, 180);
    ASSERT_EQ(logo.height, 120);
    ASSERT_EQ(logo.rgba.size(), 180u * 120u * 4u);
    EXPECT_EQ(at(logo, 10, 5), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(at(logo, 40, 80), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(at(logo, 140, 80), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    // Rows of the bar: 96 of 480 is 24 of 120.
    EXPECT_EQ(at(logo, 40, 23)[1], 255);
    // Green tells white (255) from red (0). Row 24 draws on source rows 96 to 99, all below the
    // bar, so not even a trace of white may bleed in.
    EXPECT_EQ(at(logo, 40, 24)[1], 0);

    // Transparent pixels lend no colour: a green dot on transparent black
    // stays green where it is seen.
    const imageLayer dot = picture(8, 8, [](int x, int y) -> std::array<std::uint8_t, 4> {
        // Each target pixel covers a 4 x 4 block and the dot fills the first one exactly. A filter
        // reaching past that block must weigh colours by alpha, or the black around it would
        // darken the 200.
        return x < 4 && y < 4 ? std::array<std::uint8_t, 4>{0, 200, 0, 255} : std::array<std::uint8_t, 4>{0, 0, 0, 0};
    });
    const imageLayer small = resizeImage(dot, 2, 2);
    EXPECT_EQ(at(small, 0, 0), (std::array<std::uint8_t, 4>{0, 200, 0, 255}));
    // Alpha alone is checked here, as the colour of a fully transparent pixel is not seen.
    EXPECT_EQ(at(small, 1, 1)[3], 0);

    // Growing a 2 x 2 picture keeps each corner's colour.
    const imageLayer tiny = picture(2, 2, [](int x, int y) -> std::array<std::uint8_t, 4> {
        // Red follows x and green follows y, so all four corners differ: (0, 0) is black and (1,
        // 1) is yellow.
        return {std::uint8_t(x * 255), std::uint8_t(y * 255), 0, 255};
    });
    const imageLayer big = resizeImage(tiny, 180, 120);
    EXPECT_EQ(at(big, 0, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(at(big, 179, 119), (std::array<std::uint8_t, 4>{255, 255, 0, 255}));

    // An empty source or a zero target size gives an empty picture.
    EXPECT_TRUE(resizeImage(imageLayer{}, 180, 120).rgba.empty());
    EXPECT_TRUE(resizeImage(source, 0, 120).rgba.empty());
}
