#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

#include <algorithm>
#include <cmath>

const WindCurveNames kOscillationCurveNames[kWindOscillations] = {
    ORBEL_WIND_CURVE_NAMES("Oscillation0"), ORBEL_WIND_CURVE_NAMES("Oscillation1"),
    ORBEL_WIND_CURVE_NAMES("Oscillation2"), ORBEL_WIND_CURVE_NAMES("Oscillation3"),
    ORBEL_WIND_CURVE_NAMES("Oscillation4"), ORBEL_WIND_CURVE_NAMES("Oscillation5"),
    ORBEL_WIND_CURVE_NAMES("Oscillation6"), ORBEL_WIND_CURVE_NAMES("Oscillation7"),
    ORBEL_WIND_CURVE_NAMES("Oscillation8"), ORBEL_WIND_CURVE_NAMES("Oscillation9"),
};

const char* const SpeedTreeWindParameters::kOptionNames[kOptionCount] = {
    "GLOBAL_WIND",
    "GLOBAL_PRESERVE_SHAPE",
    "BRANCH_SIMPLE_1",
    "BRANCH_DIRECTIONAL_1",
    "BRANCH_DIRECTIONAL_FROND_1",
    "BRANCH_TURBULENCE_1",
    "BRANCH_WHIP_1",
    "BRANCH_OSC_COMPLEX_1",
    "BRANCH_SIMPLE_2",
    "BRANCH_DIRECTIONAL_2",
    "BRANCH_DIRECTIONAL_FROND_2",
    "BRANCH_TURBULENCE_2",
    "BRANCH_WHIP_2",
    "BRANCH_OSC_COMPLEX_2",
    "LEAF_RIPPLE_VERTEX_NORMAL_1",
    "LEAF_RIPPLE_COMPUTED_1",
    "LEAF_TUMBLE_1",
    "LEAF_TWITCH_1",
    "LEAF_OCCLUSION_1",
    "LEAF_RIPPLE_VERTEX_NORMAL_2",
    "LEAF_RIPPLE_COMPUTED_2",
    "LEAF_TUMBLE_2",
    "LEAF_TWITCH_2",
    "LEAF_OCCLUSION_2",
    "FROND_RIPPLE_ONE_SIDED",
    "FROND_RIPPLE_TWO_SIDED",
    "FROND_RIPPLE_ADJUST_LIGHTING",
    "ROLLING",
};

namespace {
// A zero vector stays zero.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// Progress of a transition, clamped to [0, 1]; the caller decides what an empty one means.
float Progress(double time, double start, double end)
{
    return static_cast<float>(std::clamp((time - start) / (end - start), 0.0, 1.0));
}

// The shared index of every curve at one strength.
struct CurveSample
{
    int i;
    int j;
    float f;

    explicit CurveSample(float strength)
    {
        const float x = strength * 9.0f;
        i = static_cast<int>(x);
        j = i + 1;
        f = 0.0f;
        if (j >= kWindCurveSamples) {
            i = j = kWindCurveSamples - 1;
        } else if (i < 0) {
            i = j = 0;
        } else {
            f = x - static_cast<float>(i);
        }
    }
    float operator()(const WindCurve& curve) const { return curve[j] * f + curve[i] * (1.0f - f); }
};

// 0 below 2^-23, where one over the curve would explode.
float TwitchSharpness(float oscillation, float sharpness)
{
    return oscillation < 1.1920929e-07f ? 0.0f : (1.0f / oscillation) * sharpness * 10.0f;
}
} // namespace

SpeedTreeWind::SpeedTreeWind() = default;

void SpeedTreeWind::SetDirectionAndStrength(const Vector3f& direction, float strength)
{
    const SParams& params = m_Parameters.m_sParams;
    const double now = m_LastTime;
    if (direction.x != m_TargetDirection.x || direction.y != m_TargetDirection.y ||
        direction.z != m_TargetDirection.z) {
        const float dot = Dot(m_CurrentDirection, direction);
        const float u = 1.0f - (dot + 1.0f) * 0.5f;
        m_TargetDirection = direction;
        m_StartDirection = m_CurrentDirection;
        m_DirectionStartTime = now;
        m_DirectionEndTime = now + (0.5f * params.m_fDirectionResponse) * (1.0f - u) + params.m_fDirectionResponse * u;
        m_MiddleDirection = NormalizedOrZero((direction + m_CurrentDirection) * 0.5f);
    }
    if (strength != m_TargetStrength) {
        m_StrengthStartTime = now;
        m_StartStrength = m_CurrentStrength;
        // Not clamped: a change of more than 1 takes longer than the response.
        const float e = std::fabs(strength - m_CurrentStrength);
        m_StrengthEndTime = now + (0.5f * params.m_fStrengthResponse) * (1.0f - e) + params.m_fStrengthResponse * e;
        m_TargetStrength = strength;
    }
}

bool SpeedTreeWind::IsTransitioning() const
{
    return m_CurrentDirection.x != m_TargetDirection.x || m_CurrentDirection.y != m_TargetDirection.y ||
           m_CurrentDirection.z != m_TargetDirection.z || m_CurrentStrength != m_TargetStrength;
}

void SpeedTreeWind::WriteRestingTable()
{
    m_Table.fill(Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    m_Table[kST_WindVector].x = 1.0f;
    m_Table[kST_WindGlobal].z = 1.0f;
    m_Table[kST_WindGlobal].w = 1.0f;
    m_Table[kST_WindLeaf1Ripple].z = 1.0f;
    m_Table[kST_WindLeaf2Ripple].z = 1.0f;
    m_Table[kST_WindFrondRipple].w = 1.0f;
}

void SpeedTreeWind::Advance(bool enabled, double time)
{
    const double deltaTime = m_LastTime == -1.0 ? 0.0 : time - m_LastTime;
    m_LastTime = time;
    if (!enabled) {
        WriteRestingTable();
        return;
    }
    const SpeedTreeWindParameters& stored = m_Parameters;
    const SParams& params = stored.m_sParams;

    const float t =
        m_DirectionEndTime == m_DirectionStartTime ? 1.0f : Progress(time, m_DirectionStartTime, m_DirectionEndTime);
    const float u = 0.5f * (3.0f - 2.0f * t) * t * t + 0.5f * t;
    Vector3f direction;
    if (u < 0.5f) {
        const float w = 2.0f * u;
        direction = m_MiddleDirection * w + m_StartDirection * (1.0f - w);
    } else {
        const float w = (u - 0.5f) * 2.0f;
        direction = m_TargetDirection * w + m_MiddleDirection * (1.0f - w);
    }
    m_CurrentDirection = NormalizedOrZero(direction);

    // A zero-length strength transition holds the start strength.
    const float p =
        m_StrengthEndTime == m_StrengthStartTime ? 0.0f : Progress(time, m_StrengthStartTime, m_StrengthEndTime);
    const float q = (3.0f - 2.0f * p) * p * p;
    m_CurrentStrength = m_StartStrength * (1.0f - q) + m_TargetStrength * q;

    // A non-finite strength counts as 0: it must never become a curve index.
    const float strength = std::isfinite(m_CurrentStrength) ? std::clamp(m_CurrentStrength, 0.0f, 1.0f) : 0.0f;
    const CurveSample curve(strength);
    for (int r = 0; r < kWindOscillations; ++r) {
        m_OscillationDeltas[r] = static_cast<float>(curve(params.m_afOscillations[r]) * deltaTime);
        m_OscillationClocks[r] += m_OscillationDeltas[r];
    }
    const float* clock = m_OscillationClocks;

    const Vector3f anchorDirection = NormalizedOrZero(
        Vector3f(m_CurrentDirection.x, m_CurrentDirection.y + params.m_fAnchorOffset, m_CurrentDirection.z));
    const Vector3f anchor =
        anchorDirection * stored.m_fMaxBranchLevel1Length * params.m_fAnchorDistanceScale +
        Vector3f(stored.BranchWindAnchor[0], stored.BranchWindAnchor[1], stored.BranchWindAnchor[2]);
    const float anchorLength = Magnitude(anchor);
    const Vector3f anchorUnit = anchorLength == 0.0f ? Vector3f(0.0f, 0.0f, 0.0f) : anchor / anchorLength;

    const SBranchWindLevel& branch1 = params.BranchLevel1;
    const SBranchWindLevel& branch2 = params.BranchLevel2;
    const SWindGroup& leaf1 = params.LeafGroup1;
    const SWindGroup& leaf2 = params.LeafGroup2;
    float adherence1 = curve(branch1.m_afDirectionAdherence);
    if (stored.m_abOptions[SpeedTreeWindParameters::BRANCH_DIRECTIONAL_1])
        adherence1 *= stored.m_fMaxBranchLevel1Length;
    float adherence2 = curve(branch2.m_afDirectionAdherence);
    if (stored.m_abOptions[SpeedTreeWindParameters::BRANCH_DIRECTIONAL_2])
        adherence2 *= stored.m_fMaxBranchLevel1Length;

    SpeedTreeWindTable& table = m_Table;
    table[kST_WindVector] = Vector4f(m_CurrentDirection.x, m_CurrentDirection.y, m_CurrentDirection.z, strength);
    table[kST_WindGlobal] =
        Vector4f(clock[0], curve(params.m_afGlobalDistance),
                 params.m_fGlobalHeight == 0.0f ? 1.0f : 1.0f / params.m_fGlobalHeight, params.m_fGlobalHeightExponent);
    table[kST_WindBranch] = Vector4f(clock[1], curve(branch1.m_afDistance), clock[2], curve(branch2.m_afDistance));
    table[kST_WindBranchTwitch] =
        Vector4f(branch1.m_fTwitch, branch1.m_fTwitchFreqScale, branch2.m_fTwitch, branch2.m_fTwitchFreqScale);
    table[kST_WindBranchWhip] = Vector4f(curve(branch1.m_afWhip), curve(branch2.m_afWhip), 0.0f, 0.0f);
    table[kST_WindBranchAnchor] = Vector4f(anchorUnit.x, anchorUnit.y, anchorUnit.z, anchorLength);
    table[kST_WindBranchAdherences] =
        Vector4f(curve(params.m_afGlobalDirectionAdherence), adherence1, adherence2, 0.0f);
    table[kST_WindTurbulences] = Vector4f(branch1.m_fTurbulence, branch2.m_fTurbulence, 0.0f, 0.0f);
    table[kST_WindLeaf1Ripple] = Vector4f(clock[3], curve(leaf1.m_afRippleDistance), leaf1.m_fLeewardScalar, 0.0f);
    table[kST_WindLeaf1Tumble] = Vector4f(clock[4], curve(leaf1.m_afTumbleFlip), curve(leaf1.m_afTumbleTwist),
                                          curve(leaf1.m_afTumbleDirectionAdherence));
    table[kST_WindLeaf1Twitch] =
        Vector4f(curve(leaf1.m_afTwitchThrow),
                 TwitchSharpness(curve(params.m_afOscillations[5]), leaf1.m_fTwitchSharpness), clock[5], 0.0f);
    table[kST_WindLeaf2Ripple] = Vector4f(clock[6], curve(leaf2.m_afRippleDistance), leaf2.m_fLeewardScalar, 0.0f);
    table[kST_WindLeaf2Tumble] = Vector4f(clock[7], curve(leaf2.m_afTumbleFlip), curve(leaf2.m_afTumbleTwist),
                                          curve(leaf2.m_afTumbleDirectionAdherence));
    table[kST_WindLeaf2Twitch] =
        Vector4f(curve(leaf2.m_afTwitchThrow),
                 TwitchSharpness(curve(params.m_afOscillations[8]), leaf2.m_fTwitchSharpness), clock[8], 0.0f);
    table[kST_WindFrondRipple] = Vector4f(clock[9], curve(params.m_afFrondRippleDistance), params.m_fFrondRippleTile,
                                          params.m_fFrondRippleLightingScalar);
}

void SpeedTreeWindInstanceTimers::Advance(const SpeedTreeWind& wind)
{
    const float* deltas = wind.GetOscillationDeltas();
    for (int r = 0; r < kWindOscillations; ++r)
        m_Clocks[r] += deltas[r];
}
