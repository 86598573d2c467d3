// bracketgen: writes the bracket library used beside the executable:
// bracketgen <brackets folder>. One brand and model whose catalogue offers,
// per tooth position of both jaws, the bracket of its tooth kind with a jig;
// lower incisors get a narrower bracket of their own; molars get a second,
// smaller bracket without jig.
#include "attachments/attachmentShapeFile.h"
#include "attachments/bracketModifierInterface.h"
#include "brackets_library/bracketsLibraryDescriptor.h"

#include <cstdio>
#include <filesystem>

using attachmentShapeFile::profile;
using matrix4f = NUX::MATH::matrix4<float>;
using NUX::KNOBWRIGHT::bracketsLibraryDescriptor;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bracketgen <folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    bracketsLibraryDescriptor::setRootFolder(root);
    bracketsLibraryDescriptor library;
    library.Brand = u"Nux";
    library.Model = u"Twin018";
    const std::filesystem::path folder = root / "Nux" / "Twin018";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    struct shape {
        const char* name;
        profile kind;
        float width, height, depth;
    } shapes[] = {{"incisor.bm", profile::dome, 3.0f, 1.6f, 2.6f},    {"incisor_jig.jm", profile::box, 5.0f, 3.0f, 4.0f},
                  {"lower incisor.bm", profile::dome, 2.4f, 1.5f, 2.2f},
                  {"lower incisor_jig.jm", profile::box, 4.4f, 2.9f, 3.6f},
                  {"canine.bm", profile::dome, 3.4f, 1.8f, 3.0f},     {"canine_jig.jm", profile::box, 5.4f, 3.2f, 4.4f},
                  {"premolar.bm", profile::box, 3.2f, 1.7f, 2.8f},    {"premolar_jig.jm", profile::box, 5.2f, 3.1f, 4.2f},
                  {"molar.bm", profile::box, 4.0f, 1.8f, 3.2f},       {"molar_jig.jm", profile::box, 6.0f, 3.2f, 4.6f},
                  {"molar tube.bm", profile::wedge, 3.6f, 1.5f, 2.4f}};
    for (const shape& s : shapes) {
        // Bracket files are stored in their own frame (base on y = 0).
        const auto mesh = attachmentShapeFile::makeShape(s.kind, s.width, s.height, s.depth, 11, 9);
        if (!attachmentShapeFile::writeShapeFile(mesh, matrix4f(true), folder / s.name, bracketChannelTag)) {
            std::fprintf(stderr, "bracketgen: cannot write %s\n", (folder / s.name).string().c_str());
            return 1;
        }
    }
    const char16_t* kinds[] = {u"incisor", u"incisor", u"canine", u"premolar", u"premolar", u"molar", u"molar", u"molar"};
    for (int jaw = 0; jaw < 2; ++jaw)
        for (int tooth = 0; tooth < 16; ++tooth) {
            const int fromMidline = tooth < 8 ? 7 - tooth : tooth - 8;
            // Lower incisors are the narrowest crowns: their own, narrower
            // bracket comes first.
            const NUX::wstring kind = jaw == 1 && fromMidline < 2 ? NUX::wstring(u"lower incisor") : kinds[fromMidline];
            auto& variants = library.getVariants(jaw, tooth);
            variants.push_back({kind + u".bm", kind + u"_jig.jm", u""});
            if (fromMidline >= 5)
                variants.push_back({u"molar tube.bm", u"", u""});
        }
    if (!library.saveToXML()) {
        std::fprintf(stderr, "bracketgen: cannot write the catalogue in %s\n", folder.string().c_str());
        return 1;
    }
    return 0;
}
