// The measured size of one tooth: for its vestibular and its lingual side
// the crown height and mesio-distal width, with the four planes bounding
// them (filled by computeToothDimensions).
//
// XML: an element of the caller's name holding "Vestibular" then "Lingual",
// each with "Height" and "Width" (attribute "value") and "Plane" holding
// "UpperPos", "UpperNeg", "MesioDistalPos", "MesioDistalNeg" (plane form:
// "Normal" child with "X", "Y", "Z", attribute "Constant").
#pragma once

#include "engine_types/math/plane3.h"
#include "framework_types/stepDataBase.h"

#include <string>

class toothDimensionDescriptor : public stepDataBase {
public:
    class dimensionType {
    public:
        dimensionType() { reset(); }
        dimensionType(const dimensionType&) = default;
        dimensionType& operator=(const dimensionType&) = default;
        virtual ~dimensionType() = default;

        // Float comparison: a NaN never equals.
        virtual bool operator==(const dimensionType& o) const;
        virtual bool operator!=(const dimensionType& o) const { return !(*this == o); }

        // All values 0, all planes normal (0,0,0) and constant 0.
        void reset();
        // Height and Width non-zero and all four normals non-zero.
        bool isValid() const;
        // Adds the element name under parent.
        bool saveToXML(NUX::IO::XML::xmlNode* parent, const std::string& name) const;
        // Resets, then takes what the element holds (see the header).
        bool openFromXML(const NUX::IO::XML::xmlElement& element);

        float Height;
        float Width;
        NUX::MATH::plane3<float> UpperPos;
        NUX::MATH::plane3<float> UpperNeg;
        NUX::MATH::plane3<float> MesioDistalPos;
        NUX::MATH::plane3<float> MesioDistalNeg;
    };

    toothDimensionDescriptor() = default;
    toothDimensionDescriptor(const toothDimensionDescriptor&) = default;
    toothDimensionDescriptor& operator=(const toothDimensionDescriptor& other)
    {
        copyDimensions(other);
        return *this;
    }
    ~toothDimensionDescriptor() override = default;

    using stepDataBase::openFromXML;
    using stepDataBase::saveToXML;

    void onNew() override;
    // Both sides valid.
    bool isValid() const override;
    // Nothing to load.
    bool load(applicationInterface*, const NUX::wstring&, NUX::SYSTEM::callBack*) override { return false; }
    // Reads one element of the form above: onNew, then each side present.
    // Always true.
    bool openFromXML(NUX::IO::XML::xmlNode* node);
    bool openFromXML(NUX::IO::XML::xmlElement& element) override;

    virtual bool operator==(const toothDimensionDescriptor& o) const
    {
        return vestibular == o.vestibular && lingual == o.lingual;
    }
    virtual bool operator!=(const toothDimensionDescriptor& o) const { return !(*this == o); }
    // This record's values into other.
    virtual void copyTo(toothDimensionDescriptor& other) const { other.copyDimensions(*this); }
    // Adds the element name under parent; false when parent is null.
    virtual bool saveToXML(NUX::IO::XML::xmlNode* parent, const std::string& name) const;

    // Both sides of other into this record.
    void copyDimensions(const toothDimensionDescriptor& other)
    {
        vestibular = other.vestibular;
        lingual = other.lingual;
    }

    dimensionType vestibular;
    dimensionType lingual;
};
