// NUX::SYSTEM::map<T>: a grid of values (heights, shades, colours) addressed
// by one index or by (x, y), row by row. Used for numeric types and points;
// another value type needs the mapMin/mapMax/mapLerp/addTo/fromSum
// overloads of mapDetail.
#pragma once

#include "engine_types/math/point.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace NUX::SYSTEM {

namespace mapDetail {
template <typename T>
T roundTo(double v)
{
    if constexpr (std::is_integral_v<T>) return T(std::lround(v));
    else return T(v);
}

// Scalars.
template <typename T>
    requires std::is_arithmetic_v<T>
T mapMin(T a, T b) { return std::min(a, b); }
template <typename T>
    requires std::is_arithmetic_v<T>
T mapMax(T a, T b) { return std::max(a, b); }
// v mapped from [lo, hi] onto [newLo, newHi]; newLo when lo == hi.
template <typename T>
    requires std::is_arithmetic_v<T>
T mapLerp(T v, T lo, T hi, T newLo, T newHi)
{
    // A range of zero width would divide by zero below.
    if (hi == lo) return newLo;
    // Converting each operand first keeps the differences right for unsigned and narrow types. For
    // example 5 from [0, 10] onto [0, 255] gives t = 0.5 and 127.5, which an integral T stores as
    // 128. t is not clamped, so a v outside [lo, hi] is extrapolated.
    const double t = (double(v) - double(lo)) / (double(hi) - double(lo));
    return roundTo<T>(double(newLo) * (1.0 - t) + double(newHi) * t);
}
// A scalar uses only the first slot of the sum; a point uses one slot per component.
template <typename T>
    requires std::is_arithmetic_v<T>
void addTo(double* sum, T v) { sum[0] += double(v); }
// The unnamed last argument carries no value into the result: it lets the compiler deduce T and
// choose between this and the point overloads.
template <typename T>
    requires std::is_arithmetic_v<T>
T fromSum(const double* sum, int n, T) { return roundTo<T>(sum[0] / n); }

// Points, component by component.
#define NUX_MAP_POINT_HELPERS(P, N)                                                                      \
    template <typename T>                                                                                \
    MATH::P<T> mapMin(const MATH::P<T>& a, const MATH::P<T>& b)                                         \
    {                                                                                                    \
        MATH::P<T> r = a;                                                                                \
        for (int i = 0; i < N; ++i) r[i] = std::min(a[i], b[i]);                                         \
        return r;                                                                                        \
    }                                                                                                    \
    template <typename T>                                                                                \
    MATH::P<T> mapMax(const MATH::P<T>& a, const MATH::P<T>& b)                                         \
    {                                                                                                    \
        MATH::P<T> r = a;                                                                                \
        for (int i = 0; i < N; ++i) r[i] = std::max(a[i], b[i]);                                         \
        return r;                                                                                        \
    }                                                                                                    \
    template <typename T>                                                                                \
    MATH::P<T> mapLerp(const MATH::P<T>& v, const MATH::P<T>& lo, const MATH::P<T>& hi,                 \
                       const MATH::P<T>& newLo, const MATH::P<T>& newHi)                                 \
    {                                                                                                    \
        MATH::P<T> r = v;                                                                                \
        for (int i = 0; i < N; ++i) r[i] = mapLerp(v[i], lo[i], hi[i], newLo[i], newHi[i]);              \
        return r;                                                                                        \
    }                                                                                                    \
    template <typename T>                                                                                \
    void addTo(double* sum, const MATH::P<T>& v)                                                         \
    {                                                                                                    \
        for (int i = 0; i < N; ++i) sum[i] += double(v[i]);                                              \
    }                                                                                                    \
    template <typename T>                                                                                \
    MATH::P<T> fromSum(const double* sum, int n, const MATH::P<T>& like)                                 \
    {                                                                                                    \
        MATH::P<T> r = like;                                                                             \
        for (int i = 0; i < N; ++i) r[i] = roundTo<T>(sum[i] / n);                                       \
        return r;                                                                                        \
    }
// The scalar helpers have to stand above these expansions: the point versions call mapLerp and
// roundTo on plain numbers, and for those the compiler finds only what is declared earlier.
NUX_MAP_POINT_HELPERS(point2, 2)
NUX_MAP_POINT_HELPERS(point3, 3)
NUX_MAP_POINT_HELPERS(point4, 4)
#undef NUX_MAP_POINT_HELPERS
} // namespace mapDetail

// Holds the cells in one row-major vector, with cell (x, y) at y * width + x. An empty map has
// width and height 0, so the cell setters refuse every position and the whole-map operations
// return early. The static type of a two-argument set call picks its meaning: set(1, v) writes
// cell 1, set(MAP_LEVEL_BORDER, v) writes the border.
template <typename T>
class map {
public:
    enum MAP_LEVEL : std::int32_t {
        MAP_LEVEL_ALL = 0,    // every cell
        MAP_LEVEL_BORDER = 1, // the cells of the outer rows and columns
    };

    map() = default;
    map(const map&) = default;
    map& operator=(const map&) = default;
    virtual ~map() = default;

    // Takes width * height values (row by row); false for a null buffer or a
    // zero size, the map unchanged.
    virtual bool set(const T* values, unsigned int width, unsigned int height)
    {
        if (values == nullptr || width == 0 || height == 0) return false;
        // The old cells are replaced whole, so the new size need not match the old one. The buffer
        // must not point into this map's own cells, because assign does not allow a source inside
        // the vector it fills.
        m_values.assign(values, values + size_t(width) * height);
        m_width = width;
        m_height = height;
        m_count = width * height;
        return true;
    }
    // One cell by index; false when out of range.
    virtual bool set(int index, T value)
    {
        // The index counts row by row: in a map 4 cells wide, index 6 is cell (2, 1).
        if (index < 0 || size_t(index) >= m_values.size()) return false;
        m_values[size_t(index)] = value;
        return true;
    }
    // Fills either the whole map or its frame with one value. On a 4 x 3 map the border level
    // writes 10 of the 12 cells and leaves (1, 1) and (2, 1). With a width or height of 1 or 2
    // every cell belongs to the border.
    virtual bool set(MAP_LEVEL level, T value)
    {
        if (m_values.empty()) return false;
        for (unsigned y = 0; y < m_height; ++y)
            for (unsigned x = 0; x < m_width; ++x)
                if (level == MAP_LEVEL_ALL || x == 0 || y == 0 || x + 1 == m_width || y + 1 == m_height)
                    m_values[size_t(y) * m_width + x] = value;
        return level == MAP_LEVEL_ALL || level == MAP_LEVEL_BORDER;
    }
    virtual bool set(unsigned int x, unsigned int y, T value)
    {
        // x needs its own test: with x equal to the width the index would still fall inside the
        // vector, on the first cell of the next row.
        if (x >= m_width || y >= m_height) return false;
        m_values[size_t(y) * m_width + x] = value;
        return true;
    }
    virtual void clear()
    {
        // Values and sizes go together, since the bounds tests of set(x, y) look only at the
        // sizes.
        m_values.clear();
        m_width = m_height = m_count = 0;
    }
    // Copies cells and sizes into target, replacing what it held; the two maps share nothing
    // afterwards.
    virtual bool clone(map& target) const
    {
        target = *this;
        return true;
    }
    // Smallest and largest value (component by component for points); the
    // outputs stay as they were for an empty map.
    virtual void computeMinMax(T& minimum, T& maximum) const
    {
        if (m_values.empty()) return;
        // Starting from the first cell avoids the need for a limit value of T. For points the
        // result may equal no cell at all: (1, 9) and (5, 2) give the minimum (1, 2) and the
        // maximum (5, 9).
        T lo = m_values[0], hi = m_values[0];
        for (const T& v : m_values) {
            lo = mapDetail::mapMin(lo, v);
            hi = mapDetail::mapMax(hi, v);
        }
        minimum = lo;
        maximum = hi;
    }
    // Box blur over (2 radius + 1)^2 cells, edges clamped, in two passes.
    virtual void computeBlurring(unsigned int radius)
    {
        if (radius == 0 || m_values.empty()) return;
        // The radius is capped at the longer side, which bounds the work per cell: radius 100 on
        // an 8 x 4 map becomes 8, a window of 17 cells.
        const int r = int(std::min(radius, std::max(m_width, m_height)));
        // The copy only provides storage of the right size, as the first pass overwrites each of
        // its cells.
        std::vector<T> tmp(m_values);
        // Averages each cell of src along one axis into dst. The two vectors must differ, because
        // later cells still need the unblurred values of their neighbours.
        auto pass = [&](const std::vector<T>& src, std::vector<T>& dst, bool horizontal) {
            for (unsigned y = 0; y < m_height; ++y)
                for (unsigned x = 0; x < m_width; ++x) {
                    // Sum in double precision, rounded once at the end.
                    const T& self = src[size_t(y) * m_width + x];
                    // Four slots are enough for the largest value type provided for, point4.
                    double sum[4] = {0, 0, 0, 0};
                    for (int d = -r; d <= r; ++d) {
                        // Clamping repeats the edge cell for positions outside the map, so the
                        // divisor stays 2r + 1 everywhere. The row 0, 0, 9 with r = 1 becomes 0,
                        // 3, 6: the last cell averages 9, 9 and 0.
                        const int cx = horizontal ? std::clamp(int(x) + d, 0, int(m_width) - 1) : int(x);
                        const int cy = horizontal ? int(y) : std::clamp(int(y) + d, 0, int(m_height) - 1);
                        mapDetail::addTo(sum, src[size_t(cy) * m_width + cx]);
                    }
                    dst[size_t(y) * m_width + x] = mapDetail::fromSum(sum, 2 * r + 1, self);
                }
        };
        // Rows first, then columns of that result, which equals the square window at a cost per
        // cell that grows with r and not with its square. An integral map is rounded in each pass.
        pass(m_values, tmp, true);
        pass(tmp, m_values, false);
    }
    // Maps the values linearly so that the minimum becomes lo and the maximum
    // hi (per component for points); a constant map becomes lo.
    virtual void stretch(T lo, T hi)
    {
        if (m_values.empty()) return;
        T mn = m_values[0], mx = m_values[0];
        // The range is taken before any cell changes, since the loop below overwrites the values
        // it comes from.
        computeMinMax(mn, mx);
        // lo may be larger than hi, which inverts the map: 10, 20, 30 stretched to lo = 1, hi = 0
        // become 1, 0.5, 0 in a float map.
        for (T& v : m_values) v = mapDetail::mapLerp(v, mn, mx, lo, hi);
    }

    // Refers to the live cells, so later changes to the map show through it.
    const std::vector<T>& getValues() const { return m_values; }
    unsigned int getWidth() const { return m_width; }
    unsigned int getHeight() const { return m_height; }
    // Cell (x, y); no bounds check.
    const T& at(unsigned int x, unsigned int y) const { return m_values[size_t(y) * m_width + x]; }

private:
    // Holds m_width * m_height cells; the indexing above depends on the three changing together.
    std::vector<T> m_values;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint32_t m_count = 0;
};

} // namespace NUX::SYSTEM
