// The simple reader: one pass over UTF-8 text that decodes every name and
// value once, entities resolved on the way, into one UTF-16 block of the
// document's arena, and places the nodes in that arena. It accepts only
// what the general reader (pugixml) accepts with the same tree, and declines
// everything else (doctypes, processing instructions, other encodings,
// unknown entities, malformed text) so that the general reader decides it.
#include "engine_types/io/xmlInternal.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace NUX::IO::XML {

void xmlTreeAccess::setAttributes(xmlElement& e, std::vector<std::pair<wstring_view, wstring_view>>& read)
{
    // Names are never empty; most differ in their first unit.
    bool ordered = true;
    for (std::size_t i = 1; i < read.size() && ordered; ++i) {
        const wstring_view a = read[i - 1].first, b = read[i].first;
        ordered = a[0] != b[0] ? a[0] < b[0] : a < b;
    }
    if (!ordered) {
        std::stable_sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::size_t kept = 0;
        for (std::size_t i = 0; i < read.size(); ++i) {
            if (i + 1 < read.size() && read[i + 1].first == read[i].first) continue; // a later one wins
            read[kept++] = read[i];
        }
        read.resize(kept);
    }
    e.m_attributes.reserve(read.size());
    for (const auto& [name, value] : read)
        e.m_attributes.push_back(xmlAttribute(xmlString::borrowed(name), xmlString::borrowed(value)));
}

namespace detail {

namespace {

enum : std::uint8_t {
    kSpace = 1,     // blank between markup
    kNameStart = 2, // first character of a name (ASCII only)
    kName = 4,      // later character of a name
    kText = 8,      // copied as it is inside text
    kAttr = 16,     // copied as it is inside an attribute value
    kComment = 32,  // copied as it is inside a comment
    kCdata = 64,    // copied as it is inside a CDATA section
};

constexpr std::array<std::uint8_t, 256> makeClasses()
{
    std::array<std::uint8_t, 256> t{};
    for (int c = 1; c < 0x80; ++c) {
        std::uint8_t k = kText | kAttr | kComment | kCdata;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') k |= kSpace;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || c == '_' || c == ':') k |= kNameStart | kName;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') k |= kName;
        if (c == '<' || c == '&' || c == '\r') k &= ~kText;
        if (c == '<' || c == '&' || c == '\r' || c == '\t' || c == '\n' || c == '"' || c == '\'') k &= ~kAttr;
        if (c == '-' || c == '\r') k &= ~kComment;
        if (c == ']' || c == '\r') k &= ~kCdata;
        t[static_cast<std::size_t>(c)] = k;
    }
    return t;
}

constexpr std::array<std::uint8_t, 256> kClass = makeClasses();

inline bool is(unsigned char c, std::uint8_t k)
{
    return (kClass[c] & k) != 0;
}

// Whether s begins with text, reading no further than the first byte that
// differs (the text's end is at worst the 0 after it).
inline bool startsWith(const unsigned char* s, const char* text)
{
    for (; *text != 0; ++s, ++text) {
        if (*s != static_cast<unsigned char>(*text)) return false;
    }
    return true;
}

class simpleReader {
public:
    simpleReader(xmlDocument& doc, const char* data, std::size_t size, bool release)
        : m_doc(doc), m_s(reinterpret_cast<const unsigned char*>(data)), m_end(m_s + size), m_released(m_s),
          m_release(release),
          m_releaseStep(std::clamp(static_cast<std::ptrdiff_t>(size / 16), kReleaseStepMin, kReleaseStepMax))
    {
    }

    bool run()
    {
        m_arena = &xmlTreeAccess::resetArena(m_doc);
        struct following {
            xmlArena& arena;
            ~following() { arena.unfollow(); }
        } guard{*m_arena};
        m_arena->follow(&m_s, m_s, static_cast<std::size_t>(m_end - m_s));
        if (m_s[0] == 0xEF && m_s[1] == 0xBB && m_s[2] == 0xBF) m_s += 3;
        if (m_s[0] == '<' && m_s[1] == '?' && !declaration()) return false;
        bool sawElement = false;
        for (;;) {
            const unsigned char c = *m_s;
            if (c == '<') {
                const unsigned char next = m_s[1];
                if (is(next, kNameStart)) {
                    sawElement = sawElement || m_open.empty();
                    if (m_release && m_s - m_released >= m_releaseStep) release();
                    if (!startTag()) return false;
                } else if (next == '/') {
                    if (!endTag()) return false;
                } else if (next == '!' && m_s[2] == '-' && m_s[3] == '-') {
                    if (!comment()) return false;
                } else if (next == '!' && !m_open.empty() && startsWith(m_s + 2, "[CDATA[")) {
                    if (!cdata()) return false;
                } else {
                    return false; // doctype, processing instruction, or malformed
                }
            } else if (c == 0) {
                if (m_s != m_end) return false; // a NUL inside the text
                break;
            } else {
                const unsigned char* mark = m_s;
                while (is(*m_s, kSpace)) ++m_s;
                if (*m_s == '<' || *m_s == 0) continue; // blanks between markup are not kept
                if (m_open.empty()) return false;       // text outside the root element
                m_s = mark;
                if (!text()) return false;
            }
        }
        if (!m_open.empty() || !sawElement) return false;
        xmlTreeAccess::setChildren(m_doc, m_kids.data(), m_kids.size());
        return true;
    }

private:
    // Nothing decoded points into the text: the pages behind the current
    // position go back to the system, so that a mapped file does not stay
    // resident beside its decoded copy. In about sixteen steps, each of 64 kB
    // to 1 MB: every step costs a flush of the address translations.
    static constexpr std::ptrdiff_t kReleaseStepMin = std::ptrdiff_t(1) << 16;
    static constexpr std::ptrdiff_t kReleaseStepMax = std::ptrdiff_t(1) << 20;
    void release()
    {
#if defined(__linux__) && defined(MADV_DONTNEED)
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto from = reinterpret_cast<std::uintptr_t>(m_released) & ~(page - 1);
        const auto to = reinterpret_cast<std::uintptr_t>(m_s) & ~(page - 1);
        if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
#endif
        m_released = m_s;
    }
    // ---- text decoding into the block; each returns false on what it
    // declines, the view of the decoded text otherwise.

    // Text goes into chunks of the arena; a text that outgrows its chunk
    // moves, as far as it is decoded, to a larger one.
    static constexpr std::size_t kTextChunk = 2048;

    // Room for need more units of the text begun at start.
    void room(char16_t*& start, std::size_t need = 2)
    {
        if (static_cast<std::size_t>(m_wEnd - m_w) >= need) return;
        const std::size_t done = static_cast<std::size_t>(m_w - start);
        const std::size_t size = std::max(kTextChunk, 2 * (done + need));
        char16_t* chunk = xmlTreeAccess::allocateText(*m_arena, size);
        std::copy(start, m_w, chunk);
        start = chunk;
        m_w = chunk + done;
        m_wEnd = chunk + size;
    }

    // The end of the run of class K characters starting at from. Sixteen
    // bytes at a time while none of them can end the run (a byte that only
    // might, as any control character, hands over to the exact test).
    template <std::uint8_t K>
    const unsigned char* runEnd(const unsigned char* from) const
    {
        const unsigned char* to = from;
#if defined(__SSE2__)
        if constexpr (K != kName) {
            constexpr char s0 = K == kAttr ? '"' : K == kText ? '<' : K == kComment ? '-' : ']';
            constexpr char s1 = K == kAttr ? '\'' : s0;
            constexpr char s2 = K == kAttr || K == kText ? '&' : s0;
            constexpr char s3 = K == kAttr ? '<' : s0;
            const __m128i blank = _mm_set1_epi8(0x20);
            while (m_end - to >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
                // Signed: bytes of 0x80 and above count as below the blank.
                __m128i stop = _mm_or_si128(_mm_cmplt_epi8(v, blank), _mm_cmpeq_epi8(v, _mm_set1_epi8(s0)));
                if constexpr (s1 != s0) stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8(s1)));
                if constexpr (s2 != s0) stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8(s2)));
                if constexpr (s3 != s0) stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8(s3)));
                const int mask = _mm_movemask_epi8(stop);
                if (mask != 0) {
                    to += __builtin_ctz(static_cast<unsigned>(mask));
                    break;
                }
                to += 16;
            }
        }
#endif
        while (is(*to, K)) ++to;
        return to;
    }

    // Copies the characters of class K from here on, and leaves room for
    // two more units.
    template <std::uint8_t K>
    void copyRun(char16_t*& start)
    {
        const unsigned char* from = m_s;
        const unsigned char* to = runEnd<K>(from);
        const auto n = static_cast<std::size_t>(to - from);
        room(start, n + 18);
        char16_t* w = m_w;
        std::size_t i = 0;
#if defined(__SSE2__)
        // Whole blocks of sixteen, reading and writing past the run: the
        // text after it is still inside the buffer (checked) and the units
        // after it inside the room just made.
        if (static_cast<std::size_t>(m_end - from) >= ((n + 15) & ~std::size_t(15))) {
            const __m128i zero = _mm_setzero_si128();
            for (; i < n; i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), _mm_unpacklo_epi8(v, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i + 8), _mm_unpackhi_epi8(v, zero));
            }
        }
#endif
        for (; i < n; ++i) w[i] = from[i];
        m_w = w + n;
        m_s = to;
    }

    // A name. Names recur (every record of a kind has the same elements and
    // attributes): each distinct name is decoded once and the later ones
    // share its text, which would otherwise be a tenth of a case's tree.
    // A name of up to 16 bytes is known by its bytes read as two words (where
    // 16 bytes can be read), a longer one by the hash and the bytes.
    wstring_view name()
    {
        const unsigned char* from = m_s;
        const unsigned char* to = from;
        while (is(*to, kName)) ++to;
        const auto n = static_cast<std::size_t>(to - from);
        std::uint64_t w0 = 0, w1 = 0;
        std::uint32_t h = 0;
        bool shared = false;
        if (n <= 16 && m_end - from >= 16) {
            std::memcpy(&w0, from, 8);
            std::memcpy(&w1, from + 8, 8);
            if (n < 8) {
                w0 &= ~std::uint64_t(0) >> (64 - 8 * n);
                w1 = 0;
            } else if (n < 16) {
                w1 = n == 8 ? 0 : w1 & (~std::uint64_t(0) >> (64 - 8 * (n - 8)));
            }
            const std::uint64_t mixed = (w0 * 0x9E3779B97F4A7C15ull) ^ (w1 * 0xC2B2AE3D27D4EB4Full) ^ n;
            h = static_cast<std::uint32_t>(mixed >> 32) ^ static_cast<std::uint32_t>(mixed);
            shared = true;
        } else if (n > 16 && n <= kSharedNameLimit) {
            h = 2166136261u;
            for (const unsigned char* c = from; c != to; ++c) h = (h ^ *c) * 16777619u;
            shared = true;
        }
        std::size_t i = 0;
        if (shared) {
            for (i = h & (kNameSlots - 1);; i = (i + 1) & (kNameSlots - 1)) {
                const nameSlot& slot = m_names[i];
                if (slot.text == nullptr) break;
                if (slot.hash != h || slot.size != n) continue;
                if (n <= 16 ? slot.w0 == w0 && slot.w1 == w1 : std::equal(from, to, slot.text)) {
                    m_s = to;
                    return {slot.text, n};
                }
            }
        }
        char16_t* start = m_w;
        copyRun<kName>(start);
        if (shared && m_nameCount < kNameSlots / 2) {
            m_names[i] = {start, static_cast<std::uint32_t>(n), h, w0, w1};
            ++m_nameCount;
        }
        return {start, n};
    }

    // One UTF-8 sequence, strictly valid, as one or two UTF-16 units.
    bool utf8()
    {
        const unsigned char* s = m_s;
        const std::uint32_t c0 = s[0];
        std::uint32_t cp = 0;
        int length = 0;
        if (c0 >= 0xC2 && c0 < 0xE0) {
            cp = c0 & 0x1F;
            length = 2;
        } else if (c0 >= 0xE0 && c0 < 0xF0) {
            cp = c0 & 0x0F;
            length = 3;
        } else if (c0 >= 0xF0 && c0 < 0xF5) {
            cp = c0 & 0x07;
            length = 4;
        } else {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            if ((s[k] & 0xC0) != 0x80) return false; // the terminating 0 stops here too
            cp = (cp << 6) | (s[k] & 0x3F);
        }
        static constexpr std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        put(cp);
        m_s += length;
        return true;
    }

    void put(std::uint32_t cp)
    {
        if (cp < 0x10000) {
            *m_w++ = static_cast<char16_t>(cp);
        } else {
            cp -= 0x10000;
            *m_w++ = static_cast<char16_t>(0xD800 | (cp >> 10));
            *m_w++ = static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
        }
    }

    // At '&': a named entity or a character reference.
    bool entity()
    {
        const unsigned char* s = m_s + 1;
        if (*s == '#') {
            ++s;
            std::uint32_t cp = 0;
            int digits = 0;
            if (*s == 'x') {
                for (++s;; ++s, ++digits) {
                    const unsigned c = *s;
                    if (c >= '0' && c <= '9') cp = cp * 16 + (c - '0');
                    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') cp = cp * 16 + ((c | 0x20) - 'a' + 10);
                    else break;
                    if (digits > 6) return false;
                }
            } else {
                for (;; ++s, ++digits) {
                    const unsigned c = *s;
                    if (c >= '0' && c <= '9') cp = cp * 10 + (c - '0');
                    else break;
                    if (digits > 7) return false;
                }
            }
            if (digits == 0 || *s != ';') return false;
            if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            put(cp);
            m_s = s + 1;
            return true;
        }
        static constexpr struct {
            const char* text;
            std::size_t size;
            char16_t value;
        } kNamed[] = {{"amp;", 4, u'&'}, {"lt;", 3, u'<'}, {"gt;", 3, u'>'}, {"quot;", 5, u'"'}, {"apos;", 5, u'\''}};
        for (const auto& n : kNamed) {
            if (startsWith(s, n.text)) {
                *m_w++ = n.value;
                m_s = s + n.size;
                return true;
            }
        }
        return false;
    }

    // Text up to the next '<', line ends normalised to '\n'.
    bool text()
    {
        char16_t* start = m_w;
        for (;;) {
            copyRun<kText>(start);
            const unsigned char c = *m_s;
            if (c == '<') {
                break;
            } else if (c == '&') {
                if (!entity()) return false;
            } else if (c == '\r') {
                *m_w++ = u'\n';
                if (*++m_s == '\n') ++m_s;
            } else if (c >= 0x80) {
                if (!utf8()) return false;
            } else {
                return false; // unclosed element or a NUL
            }
        }
        m_kids.push_back(xmlTreeAccess::make<xmlText>(*m_arena, {start, static_cast<std::size_t>(m_w - start)}));
        return true;
    }

    // After the opening quote: the value up to the closing quote, blanks
    // turned into spaces ("\r\n" into one).
    bool attributeValue(unsigned char quote, wstring_view& value)
    {
        char16_t* start = m_w;
        for (;;) {
            copyRun<kAttr>(start);
            const unsigned char c = *m_s;
            if (c == quote) {
                ++m_s;
                break;
            } else if (c == '"' || c == '\'') {
                *m_w++ = c;
                ++m_s;
            } else if (c == '\t' || c == '\n') {
                *m_w++ = u' ';
                ++m_s;
            } else if (c == '\r') {
                *m_w++ = u' ';
                if (*++m_s == '\n') ++m_s;
            } else if (c == '&') {
                if (!entity()) return false;
            } else if (c >= 0x80) {
                if (!utf8()) return false;
            } else {
                return false; // '<', or the end of the text
            }
        }
        value = {start, static_cast<std::size_t>(m_w - start)};
        return true;
    }

    // Blanks, then name="value" pairs until a character that is neither;
    // m_attrs receives them in document order.
    bool attributes()
    {
        m_attrs.clear();
        for (;;) {
            if (!is(*m_s, kSpace)) return true;
            while (is(*m_s, kSpace)) ++m_s;
            if (!is(*m_s, kNameStart)) return true;
            const wstring_view n = name();
            while (is(*m_s, kSpace)) ++m_s;
            if (*m_s != '=') return false;
            ++m_s;
            while (is(*m_s, kSpace)) ++m_s;
            const unsigned char quote = *m_s;
            if (quote != '"' && quote != '\'') return false;
            ++m_s;
            wstring_view v;
            if (!attributeValue(quote, v)) return false;
            m_attrs.emplace_back(n, v);
        }
    }

    // "<?xml" with its attributes at the start of the text, in UTF-8.
    bool declaration()
    {
        if (!startsWith(m_s, "<?xml")) return false;
        m_s += 5;
        if (*m_s != '?' && !is(*m_s, kSpace)) return false; // another processing instruction
        const unsigned char* from = m_s;
        if (!attributes()) return false;
        if (m_s[0] != '?' || m_s[1] != '>') return false;
        // The general reader reads a declared Latin-1 text as such.
        for (const unsigned char* p = from; p + 4 <= m_s; ++p) {
            if ((p[0] | 0x20) == 'l' && (p[1] | 0x20) == 'a' && (p[2] | 0x20) == 't' && (p[3] | 0x20) == 'i') return false;
            if (p[0] == '8' && p[1] == '8' && p[2] == '5' && p[3] == '9') return false;
        }
        m_s += 2;
        wstring_view parts[3];
        bool seen[3] = {false, false, false};
        static constexpr std::u16string_view kParts[3] = {u"version", u"encoding", u"standalone"};
        for (const auto& [n, v] : m_attrs) {
            if (v.find(u'?') != wstring_view::npos) return false;
            for (int i = 0; i < 3; ++i) {
                if (n == kParts[i] && !seen[i]) {
                    parts[i] = v;
                    seen[i] = true;
                }
            }
        }
        const wstring_view encoding = parts[1];
        if (!encoding.empty()) {
            static constexpr std::u16string_view kUtf8 = u"utf-8";
            if (encoding.size() != kUtf8.size()) return false;
            for (std::size_t i = 0; i < kUtf8.size(); ++i) {
                if ((encoding[i] | 0x20) != kUtf8[i]) return false;
            }
        }
        m_kids.push_back(xmlTreeAccess::makeDeclaration(*m_arena, parts[0], parts[1], parts[2]));
        return true;
    }

    bool startTag()
    {
        ++m_s;
        auto* e = xmlTreeAccess::make<xmlElement>(*m_arena, name());
        m_kids.push_back(e);
        if (!attributes()) return false;
        xmlTreeAccess::setAttributes(*e, m_attrs);
        if (m_s[0] == '>') {
            ++m_s;
            m_open.push_back(e);
            m_marks.push_back(m_kids.size());
            return true;
        }
        if (m_s[0] == '/' && m_s[1] == '>') {
            m_s += 2;
            return true;
        }
        return false;
    }

    bool endTag()
    {
        if (m_open.empty()) return false;
        xmlElement* e = m_open.back();
        const unsigned char* s = m_s + 2;
        for (const char16_t c : e->getValueW()) {
            if (*s++ != c) return false;
        }
        if (is(*s, kName)) return false;
        while (is(*s, kSpace)) ++s;
        if (*s != '>') return false;
        m_s = s + 1;
        const std::size_t first = m_marks.back();
        xmlTreeAccess::setChildren(*e, m_kids.data() + first, m_kids.size() - first);
        m_kids.resize(first);
        m_marks.pop_back();
        m_open.pop_back();
        return true;
    }

    // The text of a comment or CDATA section up to its closing `mark mark >`
    // (the opening `skip` characters already matched); line ends normalised.
    template <std::uint8_t Kind>
    bool delimited(std::size_t skip, char mark, const char16_t*& start, std::size_t& length)
    {
        m_s += skip;
        char16_t* begin = m_w;
        for (;;) {
            copyRun<Kind>(begin);
            const unsigned char c = *m_s;
            if (c == static_cast<unsigned char>(mark)) {
                if (m_s[1] == mark && m_s[2] == '>') {
                    m_s += 3;
                    break;
                }
                *m_w++ = char16_t(mark);
                ++m_s;
            } else if (c == '\r') {
                *m_w++ = u'\n';
                if (*++m_s == '\n') ++m_s;
            } else if (c >= 0x80) {
                if (!utf8()) return false;
            } else {
                return false;
            }
        }
        start = begin;
        length = static_cast<std::size_t>(m_w - begin);
        return true;
    }

    bool comment()
    {
        const char16_t* start = nullptr;
        std::size_t length = 0;
        if (!delimited<kComment>(4, '-', start, length)) return false;
        m_kids.push_back(xmlTreeAccess::make<xmlComment>(*m_arena, {start, length}));
        return true;
    }

    bool cdata()
    {
        const char16_t* start = nullptr;
        std::size_t length = 0;
        if (!delimited<kCdata>(9, ']', start, length)) return false;
        m_kids.push_back(xmlTreeAccess::make<xmlText>(*m_arena, {start, length}));
        return true;
    }

    // The names met so far, by the hash of their bytes (open addressing,
    // at most half full; names past that are not shared); a short name's
    // bytes as two words.
    static constexpr std::size_t kNameSlots = 1024;
    static constexpr std::size_t kSharedNameLimit = 64;
    struct nameSlot {
        const char16_t* text = nullptr;
        std::uint32_t size = 0;
        std::uint32_t hash = 0;
        std::uint64_t w0 = 0, w1 = 0;
    };
    std::vector<nameSlot> m_names = std::vector<nameSlot>(kNameSlots);
    std::size_t m_nameCount = 0;

    xmlDocument& m_doc;
    const unsigned char* m_s;
    const unsigned char* m_end;
    const unsigned char* m_released; // the text before it was handed back
    bool m_release;
    std::ptrdiff_t m_releaseStep;
    xmlArena* m_arena = nullptr;
    char16_t* m_w = nullptr;
    char16_t* m_wEnd = nullptr;
    // Children of the document and of every open element, the open ones'
    // lists stacked after their parents'; m_marks holds where each starts.
    std::vector<xmlNode*> m_kids;
    std::vector<std::size_t> m_marks;
    std::vector<xmlElement*> m_open;
    std::vector<std::pair<wstring_view, wstring_view>> m_attrs;
};

} // namespace

bool readSimple(xmlDocument& doc, const char* data, std::size_t size, bool release)
{
    if (simpleReader(doc, data, size, release).run()) return true;
    // Nodes not yet in the tree hold nothing outside the arena: dropping
    // the arena frees them.
    doc.clear();
    return false;
}

} // namespace detail

} // namespace NUX::IO::XML
