// Factory values of the material settings: the coping, anatomic crown, offset
// coping and reduced pontic configurations of the nine offered pairs of
// milling mode and material. Everything else keeps what it holds.
#include "restoration/settings/toothSettingsInterface.h"

namespace NUX::PONTICA {

namespace {

struct pair_t {
    int axis, material;
};
// The offered pairs, in the order of the tables below.
constexpr pair_t kPairs[9] = {{0, MT_ZIRCONIA}, {0, MT_PMMA},     {0, MT_COMPOSITE}, {0, MT_NP_METAL},
                              {1, MT_ZIRCONIA}, {1, MT_PMMA},     {1, MT_COMPOSITE}, {1, MT_NP_METAL},
                              {1, MT_NP_METAL_LASER}};

// value, minimum, maximum (the step follows from the maximum).
struct range_t {
    float value, min, max;
};

constexpr range_t kCementGapThickness[3][9] = {
    // coping
    {{0.08f, 0.02f, 1}, {0.08f, 0.02f, 0.1f}, {0.08f, 0.02f, 1}, {0.08f, 0.02f, 0.1f}, {0.08f, 0.02f, 1},
     {0.08f, 0.02f, 0.1f}, {0.08f, 0.02f, 1}, {0.08f, 0.02f, 0.1f}, {0.08f, 0.02f, 0.1f}},
    // anatomic crown: the 5-axis zirconia minimum lies above its default
    {{0.08f, 0.02f, 1}, {0.08f, 0.02f, 0.1f}, {0.08f, 0.02f, 1}, {0.08f, 0.02f, 0.1f}, {0.08f, 0.2f, 1},
     {0.08f, 0.02f, 0.1f}, {0.08f, 0.02f, 1}, {0.08f, 0.02f, 0.1f}, {0.08f, 0.02f, 0.1f}},
    // offset coping
    {{0.08f, 0.02f, 1}, {0.05f, 0.02f, 0.1f}, {0.08f, 0.02f, 1}, {0.05f, 0.02f, 0.1f}, {0.08f, 0.02f, 1},
     {0.05f, 0.02f, 0.1f}, {0.08f, 0.02f, 1}, {0.08f, 0.02f, 0.1f}, {0.08f, 0.02f, 0.1f}},
};

constexpr range_t kMinThickness[3][9] = {
    {{0.6f, 0.2f, 1}, {0.5f, 0.5f, 1}, {0.5f, 0.5f, 2}, {0.5f, 0.3f, 1}, {0.6f, 0.2f, 1}, {0.5f, 0.5f, 1},
     {0.5f, 0.5f, 2}, {0.5f, 0.3f, 1}, {0.4f, 0.3f, 1}},
    {{0.8f, 0.2f, 1}, {0.5f, 0.5f, 1}, {0.5f, 0.5f, 2}, {0.5f, 0.3f, 1}, {0.3f, 0.2f, 1}, {0.5f, 0.4f, 1},
     {0.5f, 0.5f, 2}, {0.5f, 0.3f, 1}, {0.4f, 0.4f, 1}},
    {{0.6f, 0.2f, 1}, {0.5f, 0.5f, 1}, {1.5f, 1.5f, 2}, {0.6f, 0.3f, 1}, {0.6f, 0.2f, 1}, {0.5f, 0.5f, 1},
     {0.5f, 0.5f, 2}, {0.6f, 0.3f, 1}, {0.6f, 0.3f, 1}},
};

// Shrinking of copings and reduced pontics by material, both milling modes.
constexpr float kShrinking[5] = {0.8f, 1.2f, 0.5f, 1.2f, 1.2f};

void set(floatParameterConfigurationType& p, const range_t& r)
{
    p.set(r.value, r.max, r.min);
}

} // namespace

void toothSettingsInterface::setDefaultValue()
{
    for (int pair = 0; pair < 9; ++pair) {
        const int axis = kPairs[pair].axis;
        const int material = kPairs[pair].material;
        const bool npMetal = material == MT_NP_METAL || material == MT_NP_METAL_LASER;

        for (int type = TRT_COPING; type <= TRT_OFFSET_COPING; ++type) {
            toothWorkConfigurationTypeInterface& c = *configuration(type, axis, material);
            if (type == TRT_COPING)
                set(c.shrinking, {kShrinking[material], 0, 3});
            set(c.minThickness, kMinThickness[type][pair]);
            c.removeUndercuts.set(false);
            c.removeUndercutsNearMargin.set(false);
            set(c.extraCement, {0, -0.5f, 0.5f});
            set(c.cementGapThickness, kCementGapThickness[type][pair]);
            set(c.cementGapStart, {1, 0, 3});
            set(c.cementGapEnd, {0, 0, 3});
            set(c.drillDiameter, {0.8f, 0, 3});
            set(c.horizCrownBorder, {npMetal ? 0.1f : 0.2f, 0.1f, 0.5f});
            set(c.angledCrownBorder, {0.3f, 0, 2});
            set(c.angleBorder, {60, 0, 90});
            set(c.verticalCrownBorder, {0, 0, 2});
            set(c.crossSectionConnector, {9, 6, 30});
        }

        toothWorkConfigurationTypeInterface& pontic = *configuration(TRT_REDUCED_PONTIC, axis, material);
        set(pontic.shrinking, {kShrinking[material], 0, 3});
        set(pontic.drillDiameter, {0.8f, 0, 3});
        set(pontic.crossSectionConnector, {9, 6, 30});
    }
}

} // namespace NUX::PONTICA
