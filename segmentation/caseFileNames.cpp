/*
 * Builds per-jaw mesh file names and blanks those names in a model list that the platform's path
 * check rejects.
 */
#include "segmentation/caseFileNames.h"

#include "platform/os/osPath.h"
#include "framework_types/modelDataBase.h"
#include "platform/os/osText.h"

#include <cstdio>

NUX::wstring jawFilePrefix(int jaw, const NUX::wstring& base)
{
    if (jaw == 0)
        return u"upperjaw_" + base;
    if (jaw == 1)
        return u"lowerjaw_" + base;
    return base;
}

bool isConfinedFileName(const NUX::wstring& name)
{
    return NUX::OS::isConfinedRelativePath(name);
}

int confineModelFileNames(modelDataBase& list, const char* caller)
{
    int dropped = 0;
    for (NUX::wstring& name : list.fileNames) {
        // Empty names are skipped without being counted, so a second pass over the same list drops
        // nothing and returns 0.
        if (name.empty() || isConfinedFileName(name))
            continue;
        std::printf("%s: file name outside the case folder ignored: %s\n", caller, NUX::OS::toUtf8(name).c_str());
        name.clear();
        ++dropped;
    }
    return dropped;
}
