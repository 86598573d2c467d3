// Readable run-time type name of an object, for the diagnostics that name
// the class of the computation printing them.
#pragma once

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>

namespace NUX::CADENGINE {

inline std::string runtimeTypeName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

template <typename T>
std::string runtimeTypeName(const T& object)
{
    return runtimeTypeName(typeid(object));
}

} // namespace NUX::CADENGINE
