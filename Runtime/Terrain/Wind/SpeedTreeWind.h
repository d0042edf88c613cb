#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Foundation/Math/Vector4f.h"

#include <array>
#include <cstdint>

// A curve over wind strength: sample k belongs to strength k / 9.
constexpr int kWindCurveSamples = 10;
using WindCurve = float[kWindCurveSamples];
constexpr int kWindOscillations = 10;

// Field names of the stored curves ("<base>_0" .. "<base>_9"), defined beside the state.
struct WindCurveNames
{
    const char* names[kWindCurveSamples];
};

struct SBranchWindLevel
{
    WindCurve m_afDistance = {};
    WindCurve m_afDirectionAdherence = {};
    WindCurve m_afWhip = {};
    float m_fTurbulence = 0.3f;
    float m_fTwitch = 0.75f;
    float m_fTwitchFreqScale = 0.3f;

    static const char* GetTypeString() { return "SBranchWindLevel"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SWindGroup
{
    WindCurve m_afRippleDistance = {};
    WindCurve m_afTumbleFlip = {};
    WindCurve m_afTumbleTwist = {};
    WindCurve m_afTumbleDirectionAdherence = {};
    WindCurve m_afTwitchThrow = {};
    float m_fTwitchSharpness = 20.0f;
    float m_fRollMaxScale = 1.0f;
    float m_fRollMinScale = 1.0f;
    float m_fRollSpeed = 0.3f;
    float m_fRollSeparation = 0.005f;
    float m_fLeewardScalar = 1.0f;

    static const char* GetTypeString() { return "SWindGroup"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
};

// One tree model's wind parameters as stored. The rolling and gust values and most options are kept for the
// content only: the state below reads none of them.
struct SParams
{
    float m_fStrengthResponse = 5.0f;
    float m_fDirectionResponse = 2.5f;
    float m_fAnchorOffset = 0.0f;
    float m_fAnchorDistanceScale = 1.0f;
    // Oscillation curve r drives clock r.
    float m_afOscillations[kWindOscillations][kWindCurveSamples] = {};
    float m_fGlobalHeight = 50.0f;
    float m_fGlobalHeightExponent = 2.0f;
    WindCurve m_afGlobalDistance = {};
    WindCurve m_afGlobalDirectionAdherence = {};
    SBranchWindLevel BranchLevel1;
    SBranchWindLevel BranchLevel2;
    SWindGroup LeafGroup1;
    SWindGroup LeafGroup2;
    WindCurve m_afFrondRippleDistance = {};
    float m_fFrondRippleTile = 10.0f;
    float m_fFrondRippleLightingScalar = 1.0f;
    float m_fRollingNoiseSize = 0.005f;
    float m_fRollingNoiseTwist = 9.0f;
    float m_fRollingNoiseTurbulence = 32.0f;
    float m_fRollingNoisePeriod = 0.4f;
    float m_fRollingNoiseSpeed = 0.05f;
    float m_fRollingBranchFieldMin = 0.5f;
    float m_fRollingBranchLightingAdjust = 0.5f;
    float m_fRollingBranchVerticalOffset = -0.5f;
    float m_fRollingLeafRippleMin = 0.5f;
    float m_fRollingLeafTumbleMin = 0.5f;
    float m_fGustFrequency = 0.0f;
    float m_fGustStrengthMin = 0.5f;
    float m_fGustStrengthMax = 1.0f;
    float m_fGustDurationMin = 1.0f;
    float m_fGustDurationMax = 4.0f;
    float m_fGustRiseScalar = 1.0f;
    float m_fGustFallScalar = 1.0f;

    static const char* GetTypeString() { return "SParams"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);
};

// The stored part of a wind state: one plain record, its binary transfer exactly its fields (1,376 bytes).
struct SpeedTreeWindParameters
{
    enum Option
    {
        GLOBAL_WIND,
        GLOBAL_PRESERVE_SHAPE,
        BRANCH_SIMPLE_1,
        BRANCH_DIRECTIONAL_1,
        BRANCH_DIRECTIONAL_FROND_1,
        BRANCH_TURBULENCE_1,
        BRANCH_WHIP_1,
        BRANCH_OSC_COMPLEX_1,
        BRANCH_SIMPLE_2,
        BRANCH_DIRECTIONAL_2,
        BRANCH_DIRECTIONAL_FROND_2,
        BRANCH_TURBULENCE_2,
        BRANCH_WHIP_2,
        BRANCH_OSC_COMPLEX_2,
        LEAF_RIPPLE_VERTEX_NORMAL_1,
        LEAF_RIPPLE_COMPUTED_1,
        LEAF_TUMBLE_1,
        LEAF_TWITCH_1,
        LEAF_OCCLUSION_1,
        LEAF_RIPPLE_VERTEX_NORMAL_2,
        LEAF_RIPPLE_COMPUTED_2,
        LEAF_TUMBLE_2,
        LEAF_TWITCH_2,
        LEAF_OCCLUSION_2,
        FROND_RIPPLE_ONE_SIDED,
        FROND_RIPPLE_TWO_SIDED,
        FROND_RIPPLE_ADJUST_LIGHTING,
        ROLLING,
        kOptionCount
    };
    static const char* const kOptionNames[kOptionCount];

    SParams m_sParams;
    float BranchWindAnchor[3] = {0.0f, 0.0f, 0.0f};
    float m_fMaxBranchLevel1Length = 0.0f;
    bool m_abOptions[kOptionCount] = {};
};

// The fifteen shader vectors in upload order.
enum SpeedTreeWindVector
{
    kST_WindVector,
    kST_WindGlobal,
    kST_WindBranch,
    kST_WindBranchTwitch,
    kST_WindBranchWhip,
    kST_WindBranchAnchor,
    kST_WindBranchAdherences,
    kST_WindTurbulences,
    kST_WindLeaf1Ripple,
    kST_WindLeaf1Tumble,
    kST_WindLeaf1Twitch,
    kST_WindLeaf2Ripple,
    kST_WindLeaf2Tumble,
    kST_WindLeaf2Twitch,
    kST_WindFrondRipple,
    kSpeedTreeWindVectorCount
};
using SpeedTreeWindTable = std::array<Vector4f, kSpeedTreeWindVectorCount>;

// A tree model's wind state: the stored parameters, a smoothed direction and strength moving towards their
// targets, and ten oscillation clocks; each advance rewrites the shader table. Allocates nothing.
class SpeedTreeWind
{
public:
    SpeedTreeWind();

    // Starts transitions towards a new target; the same target again restarts nothing (exact comparison).
    void SetDirectionAndStrength(const Vector3f& direction, float strength);
    // Advances to time (seconds); a disabled advance writes the resting table but still consumes the time.
    void Advance(bool enabled, double time);
    bool IsTransitioning() const;
    // For idle winds: the next advance does not see the idle interval as one step.
    void SetLastTime(double time) { m_LastTime = time; }
    double GetLastTime() const { return m_LastTime; }
    const SpeedTreeWindTable& ShaderTable() const { return m_Table; }
    // The stored part only; the run-time state stays.
    void CopyStoredParameters(const SpeedTreeWind& source) { m_Parameters = source.m_Parameters; }

    const Vector3f& GetCurrentDirection() const { return m_CurrentDirection; }
    const Vector3f& GetTargetDirection() const { return m_TargetDirection; }
    float GetTargetStrength() const { return m_TargetStrength; }
    float GetCurrentStrength() const { return m_CurrentStrength; }
    const float* GetOscillationDeltas() const { return m_OscillationDeltas; }
    const float* GetOscillationClocks() const { return m_OscillationClocks; }

    static const char* GetTypeString() { return "SpeedTreeWind"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    SpeedTreeWindParameters m_Parameters;

private:
    void WriteRestingTable();

    double m_LastTime = -1.0;
    Vector3f m_CurrentDirection{1.0f, 0.0f, 0.0f};
    Vector3f m_TargetDirection{1.0f, 0.0f, 0.0f};
    Vector3f m_StartDirection{1.0f, 0.0f, 0.0f};
    Vector3f m_MiddleDirection{1.0f, 0.0f, 0.0f};
    double m_DirectionStartTime = 0.0;
    double m_DirectionEndTime = 0.0;
    float m_CurrentStrength = 0.0f;
    float m_TargetStrength = 0.0f;
    float m_StartStrength = 0.0f;
    double m_StrengthStartTime = 0.0;
    double m_StrengthEndTime = 0.0;
    float m_OscillationDeltas[kWindOscillations] = {};
    float m_OscillationClocks[kWindOscillations] = {};
    SpeedTreeWindTable m_Table{};
};

// One tree's private clocks: the time of its last clock update, then ten clocks. All zero when made or reset.
struct SpeedTreeWindInstanceTimers
{
    float m_LastTime = 0.0f;
    float m_Clocks[kWindOscillations] = {};

    // Adds the wind's last clock deltas to the private clocks.
    void Advance(const SpeedTreeWind& wind);
    void Reset() { *this = SpeedTreeWindInstanceTimers(); }
};

// ---- Transfer ----

extern const WindCurveNames kOscillationCurveNames[kWindOscillations];

namespace speedtree_wind_detail {
// The names are static: transfers keep the pointers.
#define ORBEL_WIND_CURVE_NAMES(base)                                                                                   \
    WindCurveNames                                                                                                     \
    {                                                                                                                  \
        {                                                                                                              \
            base "_0", base "_1", base "_2", base "_3", base "_4", base "_5", base "_6", base "_7", base "_8",         \
                base "_9"                                                                                              \
        }                                                                                                              \
    }
template <typename TransferFunction>
void TransferCurve(TransferFunction& transfer, WindCurve& curve, const WindCurveNames& names)
{
    for (int k = 0; k < kWindCurveSamples; ++k)
        transfer.Transfer(curve[k], names.names[k]);
}
} // namespace speedtree_wind_detail

template <typename TransferFunction> void SBranchWindLevel::Transfer(TransferFunction& transfer)
{
    using speedtree_wind_detail::TransferCurve;
    static constexpr WindCurveNames kDistance = ORBEL_WIND_CURVE_NAMES("m_afDistance");
    static constexpr WindCurveNames kAdherence = ORBEL_WIND_CURVE_NAMES("m_afDirectionAdherence");
    static constexpr WindCurveNames kWhip = ORBEL_WIND_CURVE_NAMES("m_afWhip");
    TransferCurve(transfer, m_afDistance, kDistance);
    TransferCurve(transfer, m_afDirectionAdherence, kAdherence);
    TransferCurve(transfer, m_afWhip, kWhip);
    transfer.Transfer(m_fTurbulence, "m_fTurbulence");
    transfer.Transfer(m_fTwitch, "m_fTwitch");
    transfer.Transfer(m_fTwitchFreqScale, "m_fTwitchFreqScale");
}

template <typename TransferFunction> void SWindGroup::Transfer(TransferFunction& transfer)
{
    using speedtree_wind_detail::TransferCurve;
    static constexpr WindCurveNames kRipple = ORBEL_WIND_CURVE_NAMES("m_afRippleDistance");
    static constexpr WindCurveNames kFlip = ORBEL_WIND_CURVE_NAMES("m_afTumbleFlip");
    static constexpr WindCurveNames kTwist = ORBEL_WIND_CURVE_NAMES("m_afTumbleTwist");
    static constexpr WindCurveNames kAdherence = ORBEL_WIND_CURVE_NAMES("m_afTumbleDirectionAdherence");
    static constexpr WindCurveNames kThrow = ORBEL_WIND_CURVE_NAMES("m_afTwitchThrow");
    TransferCurve(transfer, m_afRippleDistance, kRipple);
    TransferCurve(transfer, m_afTumbleFlip, kFlip);
    TransferCurve(transfer, m_afTumbleTwist, kTwist);
    TransferCurve(transfer, m_afTumbleDirectionAdherence, kAdherence);
    TransferCurve(transfer, m_afTwitchThrow, kThrow);
    transfer.Transfer(m_fTwitchSharpness, "m_fTwitchSharpness");
    transfer.Transfer(m_fRollMaxScale, "m_fRollMaxScale");
    transfer.Transfer(m_fRollMinScale, "m_fRollMinScale");
    transfer.Transfer(m_fRollSpeed, "m_fRollSpeed");
    transfer.Transfer(m_fRollSeparation, "m_fRollSeparation");
    transfer.Transfer(m_fLeewardScalar, "m_fLeewardScalar");
}

template <typename TransferFunction> void SParams::Transfer(TransferFunction& transfer)
{
    using speedtree_wind_detail::TransferCurve;
    static constexpr WindCurveNames kGlobalDistance = ORBEL_WIND_CURVE_NAMES("m_afGlobalDistance");
    static constexpr WindCurveNames kGlobalAdherence = ORBEL_WIND_CURVE_NAMES("m_afGlobalDirectionAdherence");
    static constexpr WindCurveNames kFrondRipple = ORBEL_WIND_CURVE_NAMES("m_afFrondRippleDistance");
    transfer.Transfer(m_fStrengthResponse, "m_fStrengthResponse");
    transfer.Transfer(m_fDirectionResponse, "m_fDirectionResponse");
    transfer.Transfer(m_fAnchorOffset, "m_fAnchorOffset");
    transfer.Transfer(m_fAnchorDistanceScale, "m_fAnchorDistanceScale");
    for (int r = 0; r < kWindOscillations; ++r)
        TransferCurve(transfer, m_afOscillations[r], kOscillationCurveNames[r]);
    transfer.Transfer(m_fGlobalHeight, "m_fGlobalHeight");
    transfer.Transfer(m_fGlobalHeightExponent, "m_fGlobalHeightExponent");
    TransferCurve(transfer, m_afGlobalDistance, kGlobalDistance);
    TransferCurve(transfer, m_afGlobalDirectionAdherence, kGlobalAdherence);
    transfer.Transfer(BranchLevel1, "BranchLevel1");
    transfer.Transfer(BranchLevel2, "BranchLevel2");
    transfer.Transfer(LeafGroup1, "LeafGroup1");
    transfer.Transfer(LeafGroup2, "LeafGroup2");
    TransferCurve(transfer, m_afFrondRippleDistance, kFrondRipple);
    transfer.Transfer(m_fFrondRippleTile, "m_fFrondRippleTile");
    transfer.Transfer(m_fFrondRippleLightingScalar, "m_fFrondRippleLightingScalar");
    transfer.Transfer(m_fRollingNoiseSize, "m_fRollingNoiseSize");
    transfer.Transfer(m_fRollingNoiseTwist, "m_fRollingNoiseTwist");
    transfer.Transfer(m_fRollingNoiseTurbulence, "m_fRollingNoiseTurbulence");
    transfer.Transfer(m_fRollingNoisePeriod, "m_fRollingNoisePeriod");
    transfer.Transfer(m_fRollingNoiseSpeed, "m_fRollingNoiseSpeed");
    transfer.Transfer(m_fRollingBranchFieldMin, "m_fRollingBranchFieldMin");
    transfer.Transfer(m_fRollingBranchLightingAdjust, "m_fRollingBranchLightingAdjust");
    transfer.Transfer(m_fRollingBranchVerticalOffset, "m_fRollingBranchVerticalOffset");
    transfer.Transfer(m_fRollingLeafRippleMin, "m_fRollingLeafRippleMin");
    transfer.Transfer(m_fRollingLeafTumbleMin, "m_fRollingLeafTumbleMin");
    transfer.Transfer(m_fGustFrequency, "m_fGustFrequency");
    transfer.Transfer(m_fGustStrengthMin, "m_fGustStrengthMin");
    transfer.Transfer(m_fGustStrengthMax, "m_fGustStrengthMax");
    transfer.Transfer(m_fGustDurationMin, "m_fGustDurationMin");
    transfer.Transfer(m_fGustDurationMax, "m_fGustDurationMax");
    transfer.Transfer(m_fGustRiseScalar, "m_fGustRiseScalar");
    transfer.Transfer(m_fGustFallScalar, "m_fGustFallScalar");
}

template <typename TransferFunction> void SpeedTreeWind::Transfer(TransferFunction& transfer)
{
    SpeedTreeWindParameters& p = m_Parameters;
    transfer.Transfer(p.m_sParams, "m_sParams");
    transfer.Transfer(p.BranchWindAnchor[0], "BranchWindAnchor0");
    transfer.Transfer(p.BranchWindAnchor[1], "BranchWindAnchor1");
    transfer.Transfer(p.BranchWindAnchor[2], "BranchWindAnchor2");
    transfer.Transfer(p.m_fMaxBranchLevel1Length, "m_fMaxBranchLevel1Length");
    for (int option = 0; option < SpeedTreeWindParameters::kOptionCount; ++option)
        transfer.Transfer(p.m_abOptions[option], SpeedTreeWindParameters::kOptionNames[option]);
}
