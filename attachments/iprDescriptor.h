// The interproximal reductions of one setup layer: per entry the two teeth,
// the amount, which of them is reduced, and the cut plane and transform the
// reduction was cut with.
//
// XML: under the layer's "LayerDescriptor" a nested "LayerDescriptor"
// holding one "IprData" per entry (attributes "ToothAbsIndex0",
// "ToothAbsIndex1", "Thickness", "Who"; children "Plane" and "Transform").
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/plane3.h"
#include "framework_types/stepDataBase.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <vector>

class applicationInterface;

class iprDescriptor : public stepDataBase {
public:
    class IprData {
    public:
        IprData() = default;
        IprData(const IprData&) = default;
        IprData& operator=(const IprData&) = default;
        virtual ~IprData() = default;

        virtual bool isEqual(const IprData& other) const;
        virtual bool isDifferent(const IprData& other) const { return !isEqual(other); }
        // True when the entry removes enamel from tooth position t.
        bool reduces(std::uint32_t t) const;
        // Reads one entry; true when both teeth and the thickness were given.
        bool openFromXML(const NUX::IO::XML::xmlElement& element);

        std::uint32_t ToothAbsIndex0 = 0xFFFFFFFFu;
        std::uint32_t ToothAbsIndex1 = 0xFFFFFFFFu;
        NUX::MATH::plane3<float> Plane{{0.0f, 0.0f, 0.0f}, 0.0f};
        float Thickness = 0.0f;
        NUX::MATH::matrix4<float> Transform{true};
        // 0 the first tooth is reduced, 1 the second, 2 both.
        std::int32_t Who = 2;
    };

    iprDescriptor() = default;
    iprDescriptor(const iprDescriptor&) = default;
    iprDescriptor& operator=(const iprDescriptor&) = default;
    ~iprDescriptor() override = default;

    using stepDataBase::clear;
    void onNew() override { list.clear(); }
    bool isValid() const override { return false; }
    // Reads the nested "LayerDescriptor" of the layer's element; an absent
    // one is an empty list. Always true.
    bool openFromXML(NUX::IO::XML::xmlElement& layerElement) override;
    virtual bool isEqual(const iprDescriptor& other) const;
    virtual bool isDifferent(const iprDescriptor& other) const { return !isEqual(other); }
    virtual void copyTo(iprDescriptor& target) const;
    virtual bool saveAsChild(NUX::IO::XML::xmlNode* parent) const;

    bool isToothReduced(std::uint32_t tooth) const;
    bool getToothIpr(std::vector<IprData>& out, std::uint32_t tooth) const;
    // Removes the entries that reduce the tooth; the number removed.
    std::size_t removeToothIpr(std::uint32_t tooth);
    // One line per entry that reduces the tooth, e.g. "11 [0.15] - [0.15] 21";
    // false and nothing added when none does. The crown numbers follow the
    // application's numeration (FDI without an application).
    bool formatToothIpr(const applicationInterface* application, std::uint32_t jaw, std::vector<IprData>& scratch,
                        std::vector<NUX::wstring>& lines, std::uint32_t tooth) const;
    // The line of one entry with the given numeration.
    static NUX::wstring formatLine(const IprData& entry, std::uint32_t jaw, std::uint32_t numeration);

    std::vector<IprData> list;
};
