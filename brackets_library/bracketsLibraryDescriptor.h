// The bracket catalogue of one brand and model of the bracket library: for
// every tooth position of both jaws the bracket variants offered, each a
// bracket mesh file and optionally two jig mesh files (names relative to the
// model folder). Lists the brands and models present, reads and writes the
// catalogue file, and builds a first catalogue from a model folder's ".bm"
// files.
//
// Library layout: <root>/<brand>/<model>/bracketsLibraryDescriptor.xml, the
// root being the "brackets" folder beside the executable. Brand and model
// names are single folder names: a name that is empty, ".", "..", or holds a
// path separator is refused (false / empty list), so no name reaches outside
// the library root.
#pragma once

#include "platform/os/osTypes.h"

#include <filesystem>
#include <vector>

namespace NUX::KNOBWRIGHT {

struct bracketVariant {
    wstring Bracket;
    wstring Jig;
    wstring JigAux;
    bool operator==(const bracketVariant&) const = default;
};

class bracketsLibraryDescriptor {
public:
    static constexpr int jawCount = 2;
    static constexpr int toothCount = 16;

    bracketsLibraryDescriptor() = default;
    bracketsLibraryDescriptor(const bracketsLibraryDescriptor&) = default;
    bracketsLibraryDescriptor& operator=(const bracketsLibraryDescriptor&) = default;
    virtual ~bracketsLibraryDescriptor() = default;

    // Replaces names with the brand folder names, sorted; empty when the
    // library root is missing.
    static void findBrand(std::vector<wstring>& names);
    // Replaces names with the model folder names of brand, sorted.
    static void findModel(const wstring& brand, std::vector<wstring>& names);
    // Clears, stores brand and model, and reads their catalogue. False when
    // a name is refused, a folder or the file is missing, or the file is
    // malformed.
    bool openFromXML(const wstring& brand, const wstring& model);
    // Reads a catalogue file into this object (teeth the file does not reach
    // keep their lists). False when the file cannot be read, has no root
    // "bracketsLibraryDescriptor", or lacks a jaw or tooth element (what was
    // read so far stays). Surplus jaw and tooth elements are ignored.
    bool openFromXML(const std::filesystem::path& path);
    // Writes the catalogue of Brand and Model, creating missing folders;
    // atomic. False when a name is refused or a folder or the file cannot be
    // written.
    bool saveToXML() const;
    void clear();

    // Converts every model folder without a catalogue (see
    // createBracketsLibraryDescriptor); folders with one are not touched.
    static void convertOldBrackets();

    std::vector<bracketVariant>& getVariants(int jaw, int tooth) { return variants[jaw * toothCount + tooth]; }
    const std::vector<bracketVariant>& getVariants(int jaw, int tooth) const
    {
        return variants[jaw * toothCount + tooth];
    }

    // The library root: "<executable folder>/brackets" unless set (tests).
    static std::filesystem::path getRootFolder();
    static void setRootFolder(const std::filesystem::path& root);
    // A single folder name that stays inside its parent.
    static bool isSafeName(const wstring& name);

    wstring Brand;
    wstring Model;
    std::vector<bracketVariant> variants[jawCount * toothCount];

protected:
    // Offers every ".bm" file of the model folder on each tooth whose crown
    // number (FDI) its name contains, and saves the catalogue when at least
    // one variant was found.
    static void createBracketsLibraryDescriptor(const wstring& brand, const wstring& model);
};

} // namespace NUX::KNOBWRIGHT
