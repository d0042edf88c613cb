#include "Runtime/Foundation/Tests/Support/FuzzSeeds.h"
#include "Runtime/Lights/Tests/Support/LightProbeFixture.h"

#include <cstring>

namespace {
using namespace light_probe_fixture;
using LightProbesAsset = LightProbesTest;

Tetrahedron NumberedCell()
{
    Tetrahedron cell;
    for (int i = 0; i < 4; ++i) {
        cell.indices[i] = 11 + i;
        cell.neighbors[i] = 21 + i;
    }
    cell.indices[3] = -2;
    for (int i = 0; i < 12; ++i)
        cell.matrix.m_Data[i] = 0.5f + float(i);
    return cell;
}

TEST_F(LightProbesAsset, WriteAndReadKeepEveryMatrixElementInPlace)
{
    LightProbes* original = MakeProbes({InnerCell(), NumberedCell()});
    ProbeSetIndex set;
    set.m_Hash.hashData.bytes[0] = 7;
    set.m_Offset = 1;
    set.m_Size = 3;
    original->GetData().m_ProbeSets.push_back(set);

    // The stored floats after the cell's eight integers go row by row although memory holds them by column.
    dynamic_array<uint8_t> plain(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*original, plain));
    const Tetrahedron numbered = NumberedCell();
    int32_t integers[8];
    std::copy(numbered.indices, numbered.indices + 4, integers);
    std::copy(numbered.neighbors, numbered.neighbors + 4, integers + 4);
    const uint8_t* at = std::search(plain.begin(), plain.end(), reinterpret_cast<const uint8_t*>(integers),
                                    reinterpret_cast<const uint8_t*>(integers + 8));
    ASSERT_NE(at, plain.end());
    float stored[12];
    ASSERT_LE(at + sizeof integers + sizeof stored, plain.end());
    std::memcpy(stored, at + sizeof integers, sizeof stored);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(stored[4 * row + column], numbered.matrix.Get(row, column)) << row << ", " << column;

    ReadBackInEveryTransferMode(*original, [&](LightProbes& read) {
        ASSERT_EQ(read.GetTetrahedronCount(), 2);
        const Tetrahedron& cell = read.GetData().m_Tetrahedralization.m_Tetrahedra[1];
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(cell.matrix.m_Data[i], numbered.matrix.m_Data[i]) << i;
        EXPECT_EQ(cell.indices[3], -2);
        EXPECT_TRUE(cell.IsOuter());
        EXPECT_EQ(cell.neighbors[2], 23);
        ASSERT_EQ(read.GetPositionCount(), 4);
        EXPECT_EQ(read.GetData().m_Positions[1], Vector3f(0, 1, 0));
        EXPECT_EQ(read.GetData().m_Tetrahedralization.m_HullRays.size(), 4u);
        ASSERT_EQ(read.GetBakedCoefficients().size(), 4u);
        EXPECT_EQ(read.GetBakedCoefficients()[3][18], 400.0f);
        ASSERT_EQ(read.GetData().m_ProbeSets.size(), 1u);
        EXPECT_EQ(read.GetData().m_ProbeSets[0].m_Hash, set.m_Hash);
        EXPECT_EQ(read.GetData().m_ProbeSets[0].m_Size, 3);
    });
}

TEST_F(LightProbesAsset, StoredQuadraticOuterCellInterpolatesByTheQuadraticForm)
{
    // Read back, the cell marked -2 pushes its face by the linear root (the cubic form would give 0.06637).
    LightProbes* original = MakeProbes();
    ReadBackInEveryTransferMode(*original, [&](LightProbes& read) {
        const ProbeCellResult result = Walk(read, Vector3f(0.4f, 0.4f, 0.4f), kInner);
        EXPECT_EQ(result.cell, kOuter);
        EXPECT_NEAR(result.t, 0.2f / 3.0f, 1e-6f);
    });
}

TEST_F(LightProbesAsset, WithoutCellsOrPositionsTheBlendIsZeroAndTheHintNone)
{
    for (bool keepPositions : {true, false}) {
        SCOPED_TRACE(keepPositions);
        LightProbes* probes = MakeProbes();
        probes->GetData().m_Tetrahedralization.m_Tetrahedra.clear();
        if (!keepPositions) {
            probes->GetData().m_Tetrahedralization.m_Tetrahedra.push_back(InnerCell());
            probes->GetData().m_Positions.clear();
        }
        int32_t hint = 0;
        float weights[4] = {1, 1, 1, 1};
        float t = 0.0f;
        SphericalHarmonicsL2 out;
        out[0] = 5.0f;
        probes->GetInterpolatedProbe(Vector3f(0.1f, 0.1f, 0.1f), 1.0f, hint, weights, t, out);
        EXPECT_EQ(hint, -1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(weights[i], 0.0f);
        for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
            EXPECT_EQ(out[i], 0.0f);
    }
}

TEST_F(LightProbesAsset, RealtimeArrayOfTheWrongLengthIsIgnoredAndNullReleasesIt)
{
    LightProbes* probes = MakeProbes();
    SphericalHarmonicsL2 live[4];
    for (SphericalHarmonicsL2& sh : live)
        sh[0] = 1000.0f;
    SphericalHarmonicsL2 other[4];
    probes->SetRealtimeCoefficients(live, 4);
    probes->SetRealtimeCoefficients(other, 3);
    EXPECT_EQ(probes->GetRealtimeCoefficients(), live);
    probes->SetRealtimeCoefficients(other, 5);
    EXPECT_EQ(probes->GetRealtimeCoefficients(), live);

    SphericalHarmonicsL2 sum;
    probes->GetProbeCoefficients(2, 0.5f, sum);
    EXPECT_EQ(sum[0], 3.0f + 500.0f);
    EXPECT_EQ(sum[9], 30.0f);
    // Beyond the baked records a probe contributes nothing baked.
    probes->GetProbeCoefficients(9, 1.0f, sum);
    EXPECT_EQ(sum[0], 0.0f);

    // The runtime hands null just before it frees its array, whatever the probe count.
    probes->SetRealtimeCoefficients(nullptr, 0);
    EXPECT_EQ(probes->GetRealtimeCoefficients(), nullptr);
    probes->GetProbeCoefficients(2, 0.5f, sum);
    EXPECT_EQ(sum[0], 3.0f);
}

TEST_F(LightProbesAsset, ProbeSetLookupsFindExactHashesOnly)
{
    LightProbes* probes = MakeProbes();
    LightProbeData& data = probes->GetData();
    Hash128 hashes[3];
    for (int i = 0; i < 3; ++i) {
        hashes[i].hashData.bytes[8] = uint8_t(30 - 10 * i);
        data.m_ProbeSets.push_back(ProbeSetIndex{hashes[i], 10 * i, i + 1});
    }
    // Stored out of order: reading sorts the map.
    data.m_NonTetrahedralizedProbeSetIndexMap.entries.push_back(ProbeSetHashEntry{hashes[0], 0});
    data.m_NonTetrahedralizedProbeSetIndexMap.entries.push_back(ProbeSetHashEntry{hashes[2], 2});
    data.m_NonTetrahedralizedProbeSetIndexMap.entries.push_back(ProbeSetHashEntry{hashes[1], 7});
    ReadBackInEveryTransferMode(*probes, [&](LightProbes& read) {
        read.BuildProbeSetLookup();
        EXPECT_EQ(read.FindProbeSetOffset(hashes[1]), 10);
        EXPECT_EQ(read.FindProbeSetOffset(hashes[2]), 20);
        EXPECT_EQ(read.FindProbeSetOffset(Hash128()), -1);
        int offset = 0, size = 0;
        read.FindNonTetrahedralizedProbeSet(hashes[2], offset, size);
        EXPECT_EQ(offset, 20);
        EXPECT_EQ(size, 3);
        // An entry naming no probe set finds nothing.
        read.FindNonTetrahedralizedProbeSet(hashes[1], offset, size);
        EXPECT_EQ(offset, -1);
        EXPECT_EQ(size, 0);
    });
}

TEST_F(LightProbesAsset, WriteFuzzSeedsWhenAsked)
{
    const char* folder = FuzzSeedFolder();
    if (!folder)
        GTEST_SKIP() << "ORBEL_WRITE_FUZZ_SEEDS not set";
    LightProbes* fixture = MakeProbes();
    LightProbes* dead = MakeProbes({InnerCell(), DeadEndCell(), OuterCell()});
    dead->GetData().m_Tetrahedralization.m_Tetrahedra[0].neighbors[0] = 1;
    for (auto [name, probes] : {std::pair{"cells", fixture}, std::pair{"dead-end", dead}}) {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(WriteObjectToBuffer(*probes, bytes));
        WriteFuzzSeed(folder, name, bytes);
    }
}
} // namespace
