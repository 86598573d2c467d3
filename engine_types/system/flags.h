// flags: a typed bit-flag word kept in many records. Not synchronised.
#pragma once

#include <cstdint>

namespace NUX::SYSTEM {

template <typename T>
class flags {
public:
    flags() = default;
    explicit flags(T value) : value_(value) {}
    flags(const flags&) = default;
    flags& operator=(const flags&) = default;
    virtual ~flags() = default;

    T getMask() const { return value_; }
    void setMask(T value) { value_ = value; }
    // Sets or clears the given bits.
    void addFlag(T bits) { value_ = static_cast<T>(value_ | bits); }
    void removeFlag(T bits) { value_ = static_cast<T>(value_ & ~bits); }
    // True when every given bit is set.
    bool isSet(T bits) const { return static_cast<T>(value_ & bits) == bits; }
    bool isAnySet(T bits) const { return static_cast<T>(value_ & bits) != 0; }
    // The names the callers use for the same operations.
    void setFlag(T bits) { addFlag(bits); }
    void setFlag(T bits, bool on) { on ? addFlag(bits) : removeFlag(bits); }
    void clearFlag(T bits) { removeFlag(bits); }
    bool isFlagSet(T bits) const { return isSet(bits); }
    bool isNotFlagSet(T bits) const { return !isSet(bits); }
    void clearAllFlags() { value_ = 0; }

    friend bool operator==(const flags& a, const flags& b) { return a.value_ == b.value_; }

private:
    T value_ = 0;
};

extern template class flags<std::int64_t>;
extern template class flags<int>;
extern template class flags<short>;
extern template class flags<char>;
extern template class flags<unsigned int>;
extern template class flags<unsigned short>;
extern template class flags<unsigned char>;

} // namespace NUX::SYSTEM
