// Base of every persistent descriptor of a workflow step (segmentation,
// setups, layers, attachments, IPR, aligners, motion). A descriptor goes
// through onNew (defaults), load / openFromXML (reading), isValid, cloneTo
// (editors work on copies), saveToXML / saveCopyToXML (writing) and clear
// (dropping its data and reporting the model files to delete). The base
// bodies do nothing and report failure; descriptors replace what they need.
#pragma once

#include "platform/os/osTypes.h"

#include <vector>

namespace NUX::IO::XML {
class xmlNode;
class xmlElement;
} // namespace NUX::IO::XML
namespace NUX::SYSTEM {
class callBack;
}
class applicationInterface;

class stepDataBase {
public:
    stepDataBase() = default;
    stepDataBase(const stepDataBase&) = default;
    stepDataBase& operator=(const stepDataBase&) { return *this; }
    virtual ~stepDataBase() = default;

    virtual void onNew() {}
    // Overrides append the model files they drop, so the caller can delete them.
    virtual void clear(std::vector<NUX::wstring>& files) { (void)files; }
    // The descriptor's clear() is its onNew() unless it replaces clear() too.
    virtual void clear() { onNew(); }
    virtual bool isValid() const { return false; }
    virtual bool load(applicationInterface* application, const NUX::wstring& path, NUX::SYSTEM::callBack* progress)
    {
        (void)application, (void)path, (void)progress;
        return false;
    }
    virtual void cloneTo(stepDataBase* target, std::vector<NUX::wstring>& files) const
    {
        (void)target, (void)files;
    }
    virtual bool saveToXML(NUX::IO::XML::xmlNode* parent, const NUX::wstring& path,
                           NUX::SYSTEM::callBack* progress) const
    {
        (void)parent, (void)path, (void)progress;
        return false;
    }
    virtual bool saveCopyToXML(NUX::IO::XML::xmlNode* parent, const NUX::wstring& path,
                               std::vector<NUX::wstring>& files, NUX::SYSTEM::callBack* progress) const
    {
        (void)parent, (void)path, (void)files, (void)progress;
        return false;
    }
    virtual bool openFromXML(NUX::IO::XML::xmlElement& element)
    {
        (void)element;
        return false;
    }
};
