// The jaw motions of a case: named motions made of key frames, each a time
// and the upper and lower jaw transforms. Kept in the case folder as
// "motion4d.xml" (root "MOTIONS", one "Motion" element per motion with
// "Name", "File" and its "Key" children: attribute "Time", children "Upper"
// and "Lower" in the matrix form).
#pragma once

#include "engine_types/math/matrix.h"
#include "framework_types/stepDataBase.h"

#include <cstdint>
#include <vector>

namespace NUX::COMMON {

class motionDescriptor : public stepDataBase {
public:
    struct keyFrame {
        std::int32_t time = 0;
        MATH::matrix4<float> upper{true};
        MATH::matrix4<float> lower{true};
        bool operator==(const keyFrame&) const = default;
    };
    struct motion {
        wstring name;
        wstring file;
        std::vector<keyFrame> keys;
        bool operator==(const motion&) const = default;
    };

    motionDescriptor() = default;
    motionDescriptor(const motionDescriptor&) = default;
    motionDescriptor& operator=(const motionDescriptor&) = default;
    ~motionDescriptor() override = default;

    void onNew() override { motions.clear(); }
    // Valid when it holds at least one motion.
    bool isValid() const override { return !motions.empty(); }
    bool load(applicationInterface*, const wstring&, SYSTEM::callBack*) override { return true; }
    // Reads a "MOTIONS" element: all or nothing (false keeps the motions).
    bool openFromXML(IO::XML::xmlElement& element) override;
    virtual void cloneTo(motionDescriptor* target, std::vector<wstring>& files) const;
    // Writes the motions file (atomically).
    virtual bool saveToXML(const wstring& path) const;
    // Reads a motions file; false (motions kept) when it cannot be read.
    virtual bool openFromXML(const wstring& path);

    using stepDataBase::cloneTo;
    using stepDataBase::saveToXML;

    std::vector<motion> motions;
};

} // namespace NUX::COMMON
