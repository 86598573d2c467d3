// The root of one tooth: which root it has (built from the crown border or a
// root mesh), how long it is, and the root mesh itself.
//
// XML: "rootDescriptor" with the int "Type", the float "Length" and the
// root model list ("Model" children).
#pragma once

#include "engine_types/system/fieldBase.h"
#include "framework_types/modelDataBase.h"
#include "framework_types/stepDataBase.h"

#include <string>
#include <vector>

class rootDescriptor : public stepDataBase {
public:
    enum ROOT_TYPE : int {
        ROOT_FROM_CROWN = 0, // no root mesh: the root is built from the crown border
        ROOT_MESH = 1,       // the root model holds the root mesh
    };
    static constexpr float defaultLength = 5.0f;

    rootDescriptor();
    rootDescriptor(const rootDescriptor& other);
    rootDescriptor& operator=(const rootDescriptor& other);
    ~rootDescriptor() override = default;

    using stepDataBase::cloneTo;
    using stepDataBase::openFromXML;
    using stepDataBase::saveCopyToXML;
    using stepDataBase::saveToXML;

    // Clears the root model; Type 0, Length 5.0.
    void onNew() override;
    // Type 0 always; any other Type only with a present root model entry.
    bool isValid() const override;
    // Loads the root model from folder; the model list's result.
    bool load(applicationInterface* application, const NUX::wstring& folder,
              NUX::SYSTEM::callBack* progress) override;
    // Reads one "rootDescriptor" element: onNew, then Type and Length where
    // present and the "Model" children. Always true.
    bool openFromXML(NUX::IO::XML::xmlElement& element) override;
    bool openFromXML(NUX::IO::XML::xmlElement* element);

    bool needToLoad();
    void cloneTo(rootDescriptor* target, std::vector<NUX::wstring>& files) const;
    // Adds "rootDescriptor" under parent and writes the root mesh into
    // folder (file prefix by jaw, numbered by the tooth's crown number).
    bool saveToXML(int jaw, int tooth, NUX::IO::XML::xmlElement* parent, const NUX::wstring& folder);
    // The same with new file names, appended to copies.
    bool saveCopyToXML(int jaw, int tooth, NUX::IO::XML::xmlElement* parent, const NUX::wstring& folder,
                       std::vector<NUX::wstring>* copies);

    int Type = ROOT_FROM_CROWN;
    NUX::SYSTEM::fieldBase<float> Length;
    modelDataBase rootModel;

private:
    bool save(int jaw, int tooth, NUX::IO::XML::xmlElement* parent, const NUX::wstring& folder,
              std::vector<NUX::wstring>* copies);
};
