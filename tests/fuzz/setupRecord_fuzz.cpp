// Fuzzes the setup record reader (virtual setup with its layers, parts, IPR
// and labels, time line, aligner records) on the "Setup" element of an XML
// document. What one read takes must write and read back to the same XML:
// a record that changes on its second round trip traps.
#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"
#include "setup/setupDescriptor.h"
#include "tests/fuzz/fuzzScratch.h"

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
    if (written(second, folder) != once)
        __builtin_trap();
    return 0;
}
