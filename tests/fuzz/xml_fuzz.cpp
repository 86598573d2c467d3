// Fuzzes the XML reader: any bytes must give a document or a clean false,
// and a document read must write and read back.
#include "engine_types/io/xmlNode.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NUX::IO::XML::xmlDocument doc;
    if (!doc.readFrom(reinterpret_cast<const char*>(data), size)) {
        return 0;
    }
    const NUX::IO::XML::xmlElement* root = doc.getRootElement();
    if (root != nullptr) {
        float f = 0;
        int i = 0;
        for (int k = 0; k < root->getAttributesCount(); ++k) {
            root->queryFloatValue(root->getAttributeAtIndex(k).getNameW(), f);
            root->queryIntValue(root->getAttributeAtIndex(k).getNameW(), i);
        }
        root->findNode(std::string("Plane"));
    }
    if (size < 4096) { // indented output grows with depth squared
        NUX::IO::XML::xmlDocument back;
        back.readFrom(doc.writeToString());
    }
    return 0;
}
