#pragma once

#include "Runtime/Lights/LightProbes.h"
#include "Runtime/Lights/Tests/Support/LightFixture.h"

// Probes at the unit axes and the origin: one inner cell (weights x, y, z of p) and, across its slanted face
// x + y + z = 1, a quadratic outer cell whose hull rays are all (1, 1, 1), so that the push distance is linear
// (a = 0): t = (x + y + z - 1) / 3.
namespace light_probe_fixture {
constexpr int kInner = 0;
constexpr int kOuter = 1;

inline Tetrahedron InnerCell()
{
    Tetrahedron cell;
    const int32_t indices[4] = {0, 1, 2, 3};
    const int32_t neighbors[4] = {kInner, kInner, kInner, kOuter};
    std::copy(indices, indices + 4, cell.indices);
    std::copy(neighbors, neighbors + 4, cell.neighbors);
    for (int i = 0; i < 3; ++i)
        cell.matrix.Get(i, i) = 1.0f;
    return cell;
}

inline Tetrahedron OuterCell()
{
    Tetrahedron cell;
    // Corners ordered so that the face normal (C2 - C0) x (C1 - C0) points out of the hull.
    const int32_t indices[4] = {0, 2, 1, -2};
    const int32_t neighbors[4] = {kOuter, kOuter, kOuter, kInner};
    std::copy(indices, indices + 4, cell.indices);
    std::copy(neighbors, neighbors + 4, cell.neighbors);
    cell.matrix.Get(1, 3) = 1.0f;
    for (int column = 0; column < 3; ++column)
        cell.matrix.Get(2, column) = -1.0f / 3.0f;
    cell.matrix.Get(2, 3) = 1.0f / 3.0f;
    return cell;
}

// A cell whose first corner names no probe: a walk that reaches it ends there, weighing nothing.
inline Tetrahedron DeadEndCell()
{
    Tetrahedron cell = InnerCell();
    cell.indices[0] = 90;
    cell.neighbors[0] = 77;
    return cell;
}

// Probe i's coefficients: L0 red i + 1, green 10 (i + 1), blue 100 (i + 1).
inline SphericalHarmonicsL2 ProbeColor(int i)
{
    SphericalHarmonicsL2 sh;
    sh[0] = float(i + 1);
    sh[9] = 10.0f * float(i + 1);
    sh[18] = 100.0f * float(i + 1);
    return sh;
}

// The four probes with their coefficients and the given cells (none gives the inner and the outer cell).
inline void Fill(LightProbes& probes, std::initializer_list<Tetrahedron> cells = {})
{
    LightProbeData& data = probes.GetData();
    const Vector3f positions[4] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 0)};
    data.m_Positions.assign(positions, positions + 4);
    data.m_Tetrahedralization.m_HullRays.resize_initialized(4, Vector3f(1, 1, 1));
    data.m_Tetrahedralization.m_Tetrahedra.clear();
    for (const Tetrahedron& cell : cells)
        data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
    if (cells.size() == 0) {
        data.m_Tetrahedralization.m_Tetrahedra.push_back(InnerCell());
        data.m_Tetrahedralization.m_Tetrahedra.push_back(OuterCell());
    }
    SphericalHarmonicsL2 colors[4];
    for (int i = 0; i < 4; ++i)
        colors[i] = ProbeColor(i);
    probes.SetBakedCoefficients(colors, 4);
}
} // namespace light_probe_fixture

class LightProbesTest : public LightTest
{
protected:
    void RegisterExtraClasses() override
    {
        LightTest::RegisterExtraClasses();
        RegisterLightProbesClassCallbacks();
    }
    LightProbes* MakeProbes(std::initializer_list<Tetrahedron> cells = {})
    {
        LightProbes* probes = Produce<LightProbes>();
        light_probe_fixture::Fill(*probes, cells);
        return probes;
    }
    static ProbeCellResult Walk(const LightProbes& probes, const Vector3f& position, int32_t hint)
    {
        ProbeCellResult result;
        result.cell = hint;
        probes.FindCell(position, result);
        return result;
    }
};
