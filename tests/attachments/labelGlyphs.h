// Glyph files for the label tests: one box per character, written as shape
// files of the label geometry into a scratch folder and loaded from there.
#pragma once

#include "attachments/attachmentShapeFile.h"
#include "attachments/label3dModifierInterface.h"
#include "platform/os/osText.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace labeltest {

struct glyphFolder {
    // Every (character, width) pair becomes "<c>.am": a box of that width,
    // height 0.6 and depth 0.8, its base on y = 0.
    explicit glyphFolder(const std::string& name, const std::vector<std::pair<char, float>>& glyphs)
        : path(std::filesystem::temp_directory_path() / name)
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        for (const auto& [c, width] : glyphs) {
            auto shape = attachmentShapeFile::makeShape(attachmentShapeFile::profile::box, width, 0.6f, 0.8f, 3, 3);
            ok = ok && attachmentShapeFile::writeShapeFile(shape, NUX::MATH::matrix4<float>(true),
                                                           path / (std::string(1, c) + ".am"),
                                                           label3dModifierInterface::glyphChannelTag);
        }
    }
    ~glyphFolder() { std::filesystem::remove_all(path); }
    void loadInto(label3dModifierInterface& labels) const { labels.loadShapes(NUX::OS::fromUtf8(path.string())); }

    std::filesystem::path path;
    bool ok = true;
};

} // namespace labeltest
