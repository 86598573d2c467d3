/*
 * Turns a font file into a FreeType face, then measures text and draws it into RGBA layers.
 * Loading fills a private face object and swaps it in once everything has succeeded. Drawing first
 * asks the measuring code for the layer size, then walks the same code points with the same
 * advances, so the two have to stay in step. Both hold the face's mutex while they load glyphs,
 * because copies of a font share one face. Caching and discarding are passed on to the renderer.
 */
#include "engine_types/scene/font.h"

#include "engine_types/text/textConversion.h"
#include "engine_types/scene/renderer.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

namespace NUX::GUI {

// One FreeType library per face: faces are then independent of each other
// and may be used on different threads.
struct font::face {
    FT_Library library = nullptr;
    FT_Face handle = nullptr;
    std::vector<std::uint8_t> bytes; // FreeType reads the file from here
    // FreeType loads each glyph into the face's one glyph slot, so fonts that share this face must
    // take turns from loading a glyph until they have read it.
    mutable std::mutex lock;
    ~face()
    {
        // The face goes before its library, since FT_Done_FreeType also destroys faces still open
        // and would leave the handle dangling. The file bytes are members, so they outlive this
        // body.
        if (handle != nullptr)
            FT_Done_Face(handle);
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
};

font::font() = default;
font::~font() = default;

bool font::cache()
{
    if (render_ == nullptr || !isLoaded())
        return false;
    // A font already cached succeeds without another renderer call; cached_ is not set here.
    return cached_ || render_->cacheFont(this);
}

bool font::discard()
{
    if (!cached_)
        return true;
    return render_ != nullptr && render_->discardFont(this);
}

bool font::clear()
{
    // Discarding comes first, while the face still exists. The face is dropped whatever the
    // result, but other copies of this font keep it alive through their own pointer.
    const bool ok = discard();
    face_.reset();
    return ok;
}

bool font::load(const std::string& path, unsigned pixelHeight) { return load(IO::toUtf16(path), pixelHeight); }

bool font::load(const wstring& path, unsigned pixelHeight)
{
    const std::string utf8 = OS::toUtf8(path);
    if (pixelHeight == 0 || pixelHeight > 512) {
        std::printf("font::load: pixel height %u out of range\n", pixelHeight);
        return false;
    }
    // All work goes into this local object, so an early return leaves the font as it was and the
    // destructor frees whatever FreeType had opened.
    auto f = std::make_shared<face>();
    std::ifstream in(OS::toFsPath(std::string_view(utf8)), std::ios::binary);
    if (!in) {
        std::printf("font::load: cannot read \"%s\"\n", utf8.c_str());
        return false;
    }
    f->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The order matters: each step needs the one before it, and the first failure ends the chain.
    // FreeType keeps pointing into the byte vector, so it must not be changed afterwards. A width
    // of 0 means the same as the height.
    if (FT_Init_FreeType(&f->library) != 0 || f->bytes.empty() ||
        FT_New_Memory_Face(f->library, f->bytes.data(), FT_Long(f->bytes.size()), 0, &f->handle) != 0 ||
        FT_Set_Pixel_Sizes(f->handle, 0, pixelHeight) != 0) {
        std::printf("font::load: \"%s\" is not a readable font\n", utf8.c_str());
        return false;
    }
    face_ = std::move(f);
    filename_ = path;
    pixelHeight_ = pixelHeight;
    bold_ = (face_->handle->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    familyName_ = IO::toUtf16(face_->handle->family_name != nullptr ? face_->handle->family_name : "");
    styleName_ = IO::toUtf16(face_->handle->style_name != nullptr ? face_->handle->style_name : "");
    return true;
}

int font::getFontMaxHeight() const
{
    if (!face_)
        return 0;
    const FT_Size_Metrics& m = face_->handle->size->metrics;
    // FreeType metrics are in 1/64 pixel and the descender is normally negative. Adding 63 rounds
    // up: 1200 - (-300) = 1500, and 1563 / 64 gives 24 pixels.
    return int((m.ascender - m.descender + 63) / 64);
}

namespace {
// UTF-16 to code points; a lone surrogate becomes U+FFFD.
std::vector<char32_t> codePoints(const wstring& text)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half of a pair carries ten bits. D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600; the extra step of i skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        out.push_back(c);
    }
    return out;
}
} // namespace

bool font::measureText(const wstring& text, int& width, int& height) const
{
    if (!face_)
        return false;
    std::lock_guard<std::mutex> g(face_->lock);
    long advance = 0;
    // Advances are summed in 1/64 pixel and rounded up once at the end, so rounding errors do not
    // pile up per glyph. No kerning is applied, and a glyph that fails to load adds nothing.
    for (char32_t c : codePoints(text)) {
        if (FT_Load_Char(face_->handle, c, FT_LOAD_DEFAULT) == 0)
            advance += face_->handle->glyph->advance.x;
    }
    width = int((advance + 63) / 64);
    const FT_Size_Metrics& m = face_->handle->size->metrics;
    height = int((m.ascender - m.descender + 63) / 64);
    return true;
}

bool font::rasterizeText(const wstring& text, TEXTURE::imageLayer& out) const
{
    int w = 0, h = 0;
    // measureText takes and releases the lock itself, so it must run before the lock below; the
    // mutex is not recursive.
    if (text.empty() || !measureText(text, w, h) || w <= 0 || h <= 0)
        return false;
    std::lock_guard<std::mutex> g(face_->lock);
    TEXTURE::imageLayer layer;
    layer.width = w;
    layer.height = h;
    layer.rgba.assign(std::size_t(w) * h * 4, 0);
    // Transparent pixels are white too, so filtering at glyph edges does not mix in black.
    for (std::size_t i = 0; i < layer.rgba.size(); i += 4)
        layer.rgba[i] = layer.rgba[i + 1] = layer.rgba[i + 2] = 255;
    const int baseline = int(face_->handle->size->metrics.ascender / 64);
    long penX = 0;
    for (char32_t c : codePoints(text)) {
        if (FT_Load_Char(face_->handle, c, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot slot = face_->handle->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        // bitmap_top counts upward from the baseline while rows count downward: with baseline 19
        // and bitmap_top 14 the glyph starts at row 5.
        const int x0 = int(penX / 64) + slot->bitmap_left, y0 = baseline - slot->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            for (unsigned col = 0; col < bm.width; ++col) {
                const int x = x0 + int(col), y = y0 + int(row);
                // A glyph may reach left of the pen or past its advance, so pixels outside the
                // layer are clipped.
                if (x < 0 || y < 0 || x >= w || y >= h)
                    continue;
                const std::uint8_t v = bm.buffer[row * bm.pitch + col];
                std::uint8_t& a = layer.rgba[(std::size_t(y) * w + x) * 4 + 3];
                // Where neighbouring glyphs overlap, the stronger coverage stays instead of being
                // overwritten.
                a = std::max(a, v);
            }
        }
        penX += slot->advance.x;
    }
    out = std::move(layer);
    return true;
}

} // namespace NUX::GUI
