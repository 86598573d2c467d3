// Where a tooth turns when it is moved: on the crown or on the root, at a
// percentage along the tooth axis. Its XML form is written by the tooth
// segmentation record.
#pragma once

#include "engine_types/math/point.h"
#include "framework_types/stepDataBase.h"

class toothRotationCenterDescriptor : public stepDataBase {
public:
    enum CENTER_TYPE : int {
        CENTER_ON_CROWN = 0, // Perc is a percentage of the crown height
        CENTER_ON_ROOT = 1,  // Perc is a percentage of the root length
    };
    static constexpr float defaultPerc = 50.0f;

    toothRotationCenterDescriptor() = default;
    toothRotationCenterDescriptor(const toothRotationCenterDescriptor&) = default;
    toothRotationCenterDescriptor& operator=(const toothRotationCenterDescriptor& other)
    {
        Type = other.Type;
        Perc = other.Perc;
        RotationCenter = other.RotationCenter;
        return *this;
    }
    ~toothRotationCenterDescriptor() override = default;

    // Type 0, Perc 50, RotationCenter (0,0,0) (not computed yet).
    void onNew() override
    {
        Type = CENTER_ON_CROWN;
        Perc = defaultPerc;
        RotationCenter = {0.0f, 0.0f, 0.0f};
    }
    bool isValid() const override { return true; }
    bool load(applicationInterface*, const NUX::wstring&, NUX::SYSTEM::callBack*) override { return true; }

    // Type, RotationCenter and Perc into other.
    void copyTo(toothRotationCenterDescriptor& other) const
    {
        other.Type = Type;
        other.RotationCenter = RotationCenter;
        other.Perc = Perc;
    }
    bool isComputed() const { return RotationCenter != NUX::MATH::point3<float>{0.0f, 0.0f, 0.0f}; }

    int Type = CENTER_ON_CROWN;
    float Perc = defaultPerc;
    NUX::MATH::point3<float> RotationCenter{0.0f, 0.0f, 0.0f};
};
