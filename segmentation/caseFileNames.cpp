#include "segmentation/caseFileNames.h"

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
    if (name.empty() || name.front() == u'/' || name.front() == u'\\')
        return false;
    if (name.find(u':') != NUX::wstring::npos || name.find(u'\0') != NUX::wstring::npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of(u"/\\", start);
        if (end == NUX::wstring::npos)
            end = name.size();
        if (name.compare(start, end - start, u"..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

int confineModelFileNames(modelDataBase& list, const char* caller)
{
    int dropped = 0;
    for (NUX::wstring& name : list.fileNames) {
        if (name.empty() || isConfinedFileName(name))
            continue;
        std::printf("%s: file name outside the case folder ignored: %s\n", caller, NUX::OS::toUtf8(name).c_str());
        name.clear();
        ++dropped;
    }
    return dropped;
}
