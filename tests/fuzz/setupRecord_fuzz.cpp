// Fuzzes the setup record reader (virtual setup with its layers, parts, IPR
// and labels, time line, aligner records) on the "Setup" element of an XML
// document. What one read takes must write and read back to the same XML,
// numbers to float precision (a shape rebuilt from its decomposition may
// move in the last digit): a record that changes on its second round trip
// traps.
#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"
#include "setup/setupDescriptor.h"
#include "tests/fuzz/fuzzScratch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;

namespace {

std::string written(setupDescriptor& setup, const NUX::wstring& folder)
{
    xmlElement parent("Mesh0");
    setup.saveToXML(0, &parent, folder, "Setup", nullptr);
    xmlDocument document;
    parent.connect(&document, true);
    return document.writeToString();
}

// True when a number's text, whole.
bool number(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(value);
}

// The two documents are the same but for attribute values that are numbers
// equal to float precision.
bool sameRecord(const std::string& a, const std::string& b)
{
    std::size_t i = 0, j = 0;
    bool inValue = false;
    while (i <= a.size() && j <= b.size()) {
        const std::size_t ni = std::min(a.find('"', i), a.size());
        const std::size_t nj = std::min(b.find('"', j), b.size());
        const std::string pa = a.substr(i, ni - i), pb = b.substr(j, nj - j);
        if (pa != pb) {
            double x = 0, y = 0;
            if (!inValue || !number(pa, x) || !number(pb, y) ||
                std::fabs(x - y) > 1e-6 * std::max({1.0, std::fabs(x), std::fabs(y)}))
                return false;
        }
        if ((ni == a.size()) != (nj == b.size()))
            return false;
        if (ni == a.size())
            return true;
        i = ni + 1;
        j = nj + 1;
        inValue = !inValue;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    xmlDocument document;
    if (!document.readFrom(reinterpret_cast<const char*>(data), size))
        return 0;
    const xmlElement* element = document.findNode(std::string("Setup"));
    if (element == nullptr)
        return 0;
    const NUX::wstring folder = NUX::OS::fromUtf8(fuzzScratchFolder().string() + "/");
    // Built once: a setup record holds many meshes, and opening clears it.
    static setupDescriptor first, second;
    first.openFromXML(*element);
    const std::string once = written(first, folder);

    xmlDocument again;
    if (!again.readFrom(once))
        __builtin_trap();
    second.openFromXML(*again.findNode(std::string("Mesh0"))->findNode(std::string("Setup")));
    if (!sameRecord(written(second, folder), once))
        __builtin_trap();
    return 0;
}
