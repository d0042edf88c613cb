#include "Runtime/Lights/LightProbes.h"

#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Math/GeometryHelpers.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferSlots.h"

#include <algorithm>
#include <cmath>

LightProbes::LightProbes(int label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(LightProbes)

void LightProbes::RegisterClass()
{
    RegisterDerivedClass<LightProbes, NamedObject>("LightProbes", false);
}

void RegisterLightProbesClassCallbacks()
{
    RegisterClassCallbacks(LightProbes::kClassID, &LightProbes::RegisterClass, nullptr, nullptr, nullptr);
}

void LightProbes::SortHashMap()
{
    dynamic_array<ProbeSetHashEntry>& entries = m_Data.m_NonTetrahedralizedProbeSetIndexMap.entries;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ProbeSetHashEntry& a, const ProbeSetHashEntry& b) { return a.first < b.first; });
}

void LightProbes::SetBakedCoefficients(const SphericalHarmonicsL2* coefficients, int count)
{
    m_BakedCoefficients.assign(coefficients, coefficients + std::max(count, 0));
}

void LightProbes::SetRealtimeCoefficients(const SphericalHarmonicsL2* coefficients, int count)
{
    if (!coefficients) {
        m_RealtimeCoefficients = nullptr;
        m_RealtimeCount = 0;
        return;
    }
    if (count != GetPositionCount())
        return;
    m_RealtimeCoefficients = coefficients;
    m_RealtimeCount = count;
}

void LightProbes::BuildProbeSetLookup()
{
    m_ProbeSetLookup.clear();
    for (const ProbeSetIndex& set : m_Data.m_ProbeSets)
        m_ProbeSetLookup.push_back(LookupEntry{set.m_Hash, set});
    std::sort(m_ProbeSetLookup.begin(), m_ProbeSetLookup.end(),
              [](const LookupEntry& a, const LookupEntry& b) { return a.key < b.key; });
}

int LightProbes::FindProbeSetOffset(const Hash128& hash) const
{
    const auto found = std::lower_bound(m_ProbeSetLookup.begin(), m_ProbeSetLookup.end(), hash,
                                        [](const LookupEntry& entry, const Hash128& key) { return entry.key < key; });
    return found != m_ProbeSetLookup.end() && found->key == hash ? found->set.m_Offset : -1;
}

void LightProbes::FindNonTetrahedralizedProbeSet(const Hash128& hash, int& offset, int& size) const
{
    offset = -1;
    size = 0;
    const dynamic_array<ProbeSetHashEntry>& entries = m_Data.m_NonTetrahedralizedProbeSetIndexMap.entries;
    const auto found =
        std::lower_bound(entries.begin(), entries.end(), hash,
                         [](const ProbeSetHashEntry& entry, const Hash128& key) { return entry.first < key; });
    if (found == entries.end() || found->first != hash)
        return;
    const int index = found->second;
    if (index < 0 || static_cast<size_t>(index) >= m_Data.m_ProbeSets.size())
        return;
    offset = m_Data.m_ProbeSets[size_t(index)].m_Offset;
    size = m_Data.m_ProbeSets[size_t(index)].m_Size;
}

double SolveCubic(double a, double b, double c)
{
    constexpr double kThird = 0.3333333333333333;
    const double s = a / 3.0;
    const double q = s * s * s - s * b / 2.0 + c / 2.0;
    const double p = b / 3.0 - s * s;
    const double d = q * q + p * p * p;
    if (d >= 0.0) {
        const double u = std::sqrt(d) - q;
        if (u > 0.0) {
            const double g = std::pow(u, kThird);
            return g - p / g - s;
        }
        const double g = std::pow(-u, kThird);
        // u = 0 only when p = 0: the root is then -(2 q)^(1/3), where p / g would be 0 / 0.
        if (g == 0.0)
            return -std::pow(2.0 * q, kThird) - s;
        return -g + p / g - s;
    }
    const double g = std::sqrt(-p * p * p);
    const double h = std::acos(-q / g);
    const double r = std::pow(g, kThird);
    return std::cos(h / 3.0) * (r - p / r) - s;
}

int SolveQuadratic(float a, float b, float c, float& root1, float& root2)
{
    if (std::fabs(a) < 1e-5f) {
        if (std::fabs(b) <= 1e-5f)
            return 0;
        root1 = -c / b;
        return 1;
    }
    const double d = double(b) * b - 4.0 * double(a) * c;
    if (d < 0.0)
        return 0;
    const double root = std::sqrt(d);
    root1 = static_cast<float>((root - b) * (0.5 / a));
    root2 = static_cast<float>((-root - b) * (0.5 / a));
    return 2;
}

namespace {
bool NamesProbe(int32_t index, size_t count)
{
    return index >= 0 && size_t(index) < count;
}

// Inner cells weigh from corner 3 alone; the other corners only need to name probes.
bool InnerCornersValid(const Tetrahedron& cell, size_t probeCount)
{
    return NamesProbe(cell.indices[0], probeCount) && NamesProbe(cell.indices[1], probeCount) &&
           NamesProbe(cell.indices[2], probeCount) && NamesProbe(cell.indices[3], probeCount);
}

// The hull face's corners, or false when one names no probe or no hull ray.
bool OuterCorners(const LightProbeData& data, const Tetrahedron& cell, Vector3f corners[3])
{
    const size_t count = std::min(data.m_Positions.size(), data.m_Tetrahedralization.m_HullRays.size());
    for (int i = 0; i < 3; ++i) {
        if (!NamesProbe(cell.indices[i], count))
            return false;
        corners[i] = data.m_Positions[size_t(cell.indices[i])];
    }
    return true;
}

void InnerWeights(const Tetrahedron& cell, const Vector3f& corner3, const Vector3f& p, float w[4])
{
    const Vector3f d = p - corner3;
    const Matrix3x4f& m = cell.matrix;
    for (int row = 0; row < 3; ++row)
        w[row] = m.Get(row, 0) * d.x + m.Get(row, 1) * d.y + m.Get(row, 2) * d.z;
    w[3] = 1.0f - w[0] - w[1] - w[2];
}

float OuterPush(const Tetrahedron& cell, const Vector3f& p)
{
    const Matrix3x4f& m = cell.matrix;
    float k[3];
    for (int row = 0; row < 3; ++row)
        k[row] = m.Get(row, 0) * p.x + m.Get(row, 1) * p.y + m.Get(row, 2) * p.z + m.Get(row, 3);
    const float a = k[0], b = k[1], c = k[2];
    if (cell.indices[3] == -1)
        return static_cast<float>(SolveCubic(a, b, c));
    if (std::fabs(a) >= 1e-5f) {
        const float discriminant = b * b - 4.0f * a * c;
        return discriminant < 0.0f ? 0.0f : (std::sqrt(discriminant) - b) * (0.5f / a);
    }
    return std::fabs(b) > 1e-5f ? -c / b : 0.0f;
}

void OuterWeights(const LightProbeData& data, const Tetrahedron& cell, const Vector3f corners[3], const Vector3f& p,
                  float w[4], float& t)
{
    const Vector3f normal = Cross(corners[2] - corners[0], corners[1] - corners[0]);
    const float side = Dot(normal, p - corners[0]);
    t = side;
    if (side < 0.0f) {
        w[0] = w[1] = w[2] = 0.0f;
        w[3] = -1.0f;
        return;
    }
    t = OuterPush(cell, p);
    Vector3f pushed[3];
    for (int i = 0; i < 3; ++i)
        pushed[i] = corners[i] + t * data.m_Tetrahedralization.m_HullRays[size_t(cell.indices[i])];
    const Vector3f barycentric = TriangleBarycentric(pushed[0], pushed[1], pushed[2], p);
    w[0] = barycentric.x;
    w[1] = barycentric.y;
    w[2] = barycentric.z;
    w[3] = 0.0f;
}

// The face to cross: the smallest weight, ties going to the higher face.
int FaceToCross(const float w[4])
{
    if (w[0] < w[1] && w[0] < w[2] && w[0] < w[3])
        return 0;
    if (w[1] < w[2] && w[1] < w[3])
        return 1;
    return w[2] < w[3] ? 2 : 3;
}

inline void AddScaled(const SphericalHarmonicsL2& from, float scale, SphericalHarmonicsL2& out)
{
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        out.sh[i] += from.sh[i] * scale;
}
} // namespace

void LightProbes::FindCell(const Vector3f& position, ProbeCellResult& result) const
{
    const dynamic_array<Tetrahedron>& cells = m_Data.m_Tetrahedralization.m_Tetrahedra;
    const int32_t n = static_cast<int32_t>(cells.size());
    std::fill(result.weights, result.weights + 4, 0.0f);
    result.steps = 0;
    if (n == 0) {
        result.cell = -1;
        return;
    }
    const size_t probeCount = m_Data.m_Positions.size();
    int32_t h = result.cell < 0 || result.cell >= n ? 0 : result.cell;
    int32_t previous = -1, before = -1, steps = 0;
    float w[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The last cell weighed; the weights stay zero when none could be.
    int32_t weighed = h;
    while (steps < n) {
        const Tetrahedron& cell = cells[size_t(h)];
        weighed = h;
        if (!cell.IsOuter()) {
            if (!InnerCornersValid(cell, probeCount)) {
                std::fill(w, w + 4, 0.0f);
                break;
            }
            InnerWeights(cell, m_Data.m_Positions[size_t(cell.indices[3])], position, w);
        } else {
            Vector3f corners[3];
            if (!OuterCorners(m_Data, cell, corners)) {
                std::fill(w, w + 4, 0.0f);
                break;
            }
            OuterWeights(m_Data, cell, corners, position, w, result.t);
        }
        if ((w[0] >= 0.0f && w[1] >= 0.0f && w[2] >= 0.0f && w[3] >= 0.0f) || h == before)
            break;
        before = previous;
        const int32_t next = cell.neighbors[FaceToCross(w)];
        if (next < 0 || next >= n)
            break;
        ++steps;
        previous = h;
        h = next;
    }
    result.cell = weighed;
    result.steps = steps;
    std::copy(w, w + 4, result.weights);
}

void LightProbes::AddProbeCoefficients(int probe, float weight, float realtimeScale, SphericalHarmonicsL2& out) const
{
    if (probe < 0)
        return;
    if (size_t(probe) < m_BakedCoefficients.size())
        AddScaled(m_BakedCoefficients[size_t(probe)], weight, out);
    if (m_RealtimeCoefficients && probe < m_RealtimeCount)
        AddScaled(m_RealtimeCoefficients[probe], weight * realtimeScale, out);
}

void LightProbes::GetProbeCoefficients(int probe, float realtimeScale, SphericalHarmonicsL2& out) const
{
    std::fill(out.sh, out.sh + SphericalHarmonicsL2::kCoefficientCount, 0.0f);
    AddProbeCoefficients(probe, 1.0f, realtimeScale, out);
}

void LightProbes::GetInterpolatedProbe(const Vector3f& position, float realtimeScale, int32_t& hint, float weights[4],
                                       float& t, SphericalHarmonicsL2& out) const
{
    if (GetTetrahedronCount() == 0 || GetPositionCount() == 0) {
        out.SetZero();
        hint = -1;
        std::fill(weights, weights + 4, 0.0f);
        return;
    }
    ProbeCellResult result;
    result.cell = hint;
    FindCell(position, result);
    hint = result.cell;
    std::copy(result.weights, result.weights + 4, weights);
    t = result.t;

    // The arrays that contribute with their weights, then one pass over each into a local sum: the output may
    // alias nothing read here, and it is written once.
    const Tetrahedron& cell = m_Data.m_Tetrahedralization.m_Tetrahedra[size_t(hint)];
    const int corners = cell.IsOuter() ? 3 : 4;
    const float* sources[8];
    float scales[8];
    int count = 0;
    for (int i = 0; i < corners; ++i) {
        const int32_t probe = cell.indices[i];
        if (probe < 0)
            continue;
        if (size_t(probe) < m_BakedCoefficients.size()) {
            sources[count] = m_BakedCoefficients[size_t(probe)].sh;
            scales[count++] = weights[i];
        }
        if (m_RealtimeCoefficients && probe < m_RealtimeCount) {
            sources[count] = m_RealtimeCoefficients[probe].sh;
            scales[count++] = weights[i] * realtimeScale;
        }
    }
    if (count == 0) {
        out.SetZero();
        return;
    }
    float sum[SphericalHarmonicsL2::kCoefficientCount];
    for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
        sum[i] = sources[0][i] * scales[0];
    for (int k = 1; k < count; ++k)
        for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
            sum[i] += sources[k][i] * scales[k];
    std::copy(sum, sum + SphericalHarmonicsL2::kCoefficientCount, out.sh);
}

void LightProbes::GetInterpolatedProbeForRenderer(const Vector3f& position, const RenderNodeSource* renderer,
                                                  float realtimeScale, SphericalHarmonicsL2& out) const
{
    int32_t hint = renderer ? renderer->m_LightProbeCellHint : -1;
    float weights[4];
    float t = 0.0f;
    GetInterpolatedProbe(position, realtimeScale, hint, weights, t, out);
}
