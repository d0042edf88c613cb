#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstdint>

class RenderNodeSource;

// Three rows of four floats, held column by column (element (r, c) at 3 c + r) and stored row by row as "e00"
// to "e23".
struct Matrix3x4f
{
    float m_Data[12] = {};

    float Get(int row, int column) const { return m_Data[3 * column + row]; }
    float& Get(int row, int column) { return m_Data[3 * column + row]; }

    static const char* GetTypeString() { return "Matrix3x4f"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static constexpr const char* kNames[12] = {"e00", "e01", "e02", "e03", "e10", "e11",
                                                   "e12", "e13", "e20", "e21", "e22", "e23"};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(Get(row, column), kNames[4 * row + column]);
    }
};

// One cell between probes. Inner cells ("indices[3]" >= 0) map p - corner 3 to the weights of corners 0-2;
// outer cells (negative "indices[3]": -1 cubic, else quadratic) hold a hull face (corners 0-2) and the polynomial
// whose root pushes it out along the hull rays to the point. Neighbour i lies across the face opposite corner i.
struct Tetrahedron
{
    int32_t indices[4] = {};
    int32_t neighbors[4] = {};
    Matrix3x4f matrix;

    bool IsOuter() const { return indices[3] < 0; }

    static const char* GetTypeString() { return "Tetrahedron"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static constexpr const char* kIndexNames[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
        static constexpr const char* kNeighborNames[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]",
                                                          "neighbors[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(indices[i], kIndexNames[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(neighbors[i], kNeighborNames[i]);
        transfer.Transfer(matrix, "matrix");
    }
};

struct ProbeSetTetrahedralization
{
    dynamic_array<Tetrahedron> m_Tetrahedra{kMemDynamicArray};
    // One per probe: the way a hull corner moves as its outer face is pushed out.
    dynamic_array<Vector3f> m_HullRays{kMemDynamicArray};

    static const char* GetTypeString() { return "ProbeSetTetrahedralization"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Tetrahedra, "m_Tetrahedra");
        transfer.Transfer(m_HullRays, "m_HullRays");
    }
};

// The range [offset, offset + size) of one probe set in the probe arrays.
struct ProbeSetIndex
{
    Hash128 m_Hash;
    int32_t m_Offset = 0;
    int32_t m_Size = 0;

    static const char* GetTypeString() { return "ProbeSetIndex"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Hash, "m_Hash");
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Size, "m_Size");
    }
};

// One entry of the map from a probe set's hash to its index in m_ProbeSets.
struct ProbeSetHashEntry
{
    Hash128 first;
    int32_t second = 0;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// Kept sorted by hash so that it can be searched by bisection (a reader sorts what it read).
struct ProbeSetHashMap
{
    dynamic_array<ProbeSetHashEntry> entries{kMemDynamicArray};
};

template <> struct SerializeTraits<ProbeSetHashMap>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kMayHoldReferences = false;
    template <typename TransferFunction> static void Transfer(ProbeSetHashMap& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries, kNoTransferMetaFlags);
    }
};

struct LightProbeData
{
    ProbeSetTetrahedralization m_Tetrahedralization;
    dynamic_array<ProbeSetIndex> m_ProbeSets{kMemDynamicArray};
    dynamic_array<Vector3f> m_Positions{kMemDynamicArray};
    ProbeSetHashMap m_NonTetrahedralizedProbeSetIndexMap;

    static const char* GetTypeString() { return "LightProbeData"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Tetrahedralization, "m_Tetrahedralization");
        transfer.Transfer(m_ProbeSets, "m_ProbeSets");
        transfer.Transfer(m_Positions, "m_Positions");
        transfer.Transfer(m_NonTetrahedralizedProbeSetIndexMap, "m_NonTetrahedralizedProbeSetIndexMap");
    }
};

// Where a cell walk ended: the cell (-1 none), its corner weights (the fourth 0 for an outer cell), the push
// distance t of an outer cell and the number of steps taken.
struct ProbeCellResult
{
    int32_t cell = -1;
    float weights[4] = {};
    float t = 0.0f;
    int32_t steps = 0;
};

// The scene's baked light probes (class ID 258): positions, coefficients and the cells between them. The GI
// runtime may lend a live array of coefficients (one per probe) that adds to the baked ones.
class LightProbes : public NamedObject
{
public:
    static constexpr int kClassID = 258;

    LightProbes(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    LightProbeData& GetData() { return m_Data; }
    const LightProbeData& GetData() const { return m_Data; }
    int GetPositionCount() const { return static_cast<int>(m_Data.m_Positions.size()); }
    int GetTetrahedronCount() const { return static_cast<int>(m_Data.m_Tetrahedralization.m_Tetrahedra.size()); }
    const dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }
    void SetBakedCoefficients(const SphericalHarmonicsL2* coefficients, int count);
    // Taken when it holds one record per probe; null always gives the borrowed array back (the runtime hands null
    // just before freeing it). Any other length changes nothing.
    void SetRealtimeCoefficients(const SphericalHarmonicsL2* coefficients, int count);
    const SphericalHarmonicsL2* GetRealtimeCoefficients() const { return m_RealtimeCoefficients; }

    void BuildProbeSetLookup();
    // The offset of the set with exactly that hash, or -1.
    int FindProbeSetOffset(const Hash128& hash) const;
    // (offset, size) of a set outside the cells, or (-1, 0).
    void FindNonTetrahedralizedProbeSet(const Hash128& hash, int& offset, int& size) const;

    // The cell walk from the hint (invalid hints start at 0). It never reads outside an array: a corner or
    // neighbour out of range ends it where it is. A walk that runs out of steps returns the last cell it weighed.
    void FindCell(const Vector3f& position, ProbeCellResult& result) const;
    // Baked coefficients of the probe (zero past the baked records) plus the live ones times the scale.
    void GetProbeCoefficients(int probe, float realtimeScale, SphericalHarmonicsL2& out) const;
    // The blend at a point; hint in, found cell out (-1 with no cells or positions, coefficients zero then).
    void GetInterpolatedProbe(const Vector3f& position, float realtimeScale, int32_t& hint, float weights[4], float& t,
                              SphericalHarmonicsL2& out) const;

    // The blend for a script: from a copy of the renderer's cell hint (none without one), not written back.
    void GetInterpolatedProbeForRenderer(const Vector3f& position, const RenderNodeSource* renderer,
                                         float realtimeScale, SphericalHarmonicsL2& out) const;

private:
    void SortHashMap();
    // Adds the probe's baked coefficients times the weight and its live ones times weight x scale.
    void AddProbeCoefficients(int probe, float weight, float realtimeScale, SphericalHarmonicsL2& out) const;

    struct LookupEntry
    {
        Hash128 key;
        ProbeSetIndex set;
    };

    LightProbeData m_Data;
    dynamic_array<LookupEntry> m_ProbeSetLookup{kMemDynamicArray};
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients{kMemDynamicArray};
    const SphericalHarmonicsL2* m_RealtimeCoefficients = nullptr;
    int m_RealtimeCount = 0;
};

// One real root of x^3 + a x^2 + b x + c = 0, by the closed form the baked outer cells were made for.
double SolveCubic(double a, double b, double c);
// Roots of a x^2 + b x + c = 0 (0, 1 or 2 of them; two also for a double root).
int SolveQuadratic(float a, float b, float c, float& root1, float& root2);

void RegisterLightProbesClassCallbacks();

template <typename TransferFunction> void LightProbes::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Data, "m_Data");
    transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
    if constexpr (TransferFunction::kIsReading)
        SortHashMap();
}
