#pragma once

#include "Platform/GIKit/GIKit.h"

// What the stand-in keeps in the headers and blocks of its precomputed objects (little-endian raw images). The
// data writer writes these; the validators check them before anything uses them.

namespace Enlighten {
// Sizes an object may declare; larger ones are refused before anything is allocated for them.
constexpr int32_t kMaxClusters = 1 << 20;
constexpr int32_t kMaxOutputSide = 4096;
constexpr int32_t kMaxProbeSamples = 1 << 22;
constexpr int32_t kMaxProbes = 1 << 16; // each probe's results are 27 floats, allocated by the solver

// Input workspace header (16 bytes); blocks: clusters, albedo-texel runs (one per cluster), debug points,
// then two slots the stand-in leaves empty.
struct InputWorkspaceHeader
{
    int32_t clusterCount;
    int32_t albedoWidth;
    int32_t albedoHeight;
    int32_t debugPointCount;
};
struct ClusterRecord
{
    float position[3];
    float normal[3];
    float area;
};
// The albedo texels a cluster covers: texels [first, first + count) of the albedo buffer.
struct AlbedoTexelRun
{
    int32_t first;
    int32_t count;
};
struct DebugPointRecord
{
    float position[3];
    int32_t cluster;
};
enum InputWorkspaceBlock
{
    kInputClusters = 0,
    kInputAlbedoRuns = 1,
    kInputDebugPoints = 2,
};

// Radiosity core header (48 bytes): the system's GUID first. Blocks: one output texel per output pixel, the
// sparse form factors, the sky visibility per cluster, then a fourth block the engine never keeps.
struct RadSystemCoreHeader
{
    Geo::GeoGuid guid;
    int32_t outputWidth;
    int32_t outputHeight;
    int32_t albedoWidth;
    int32_t albedoHeight;
    int32_t clusterCount;
    int32_t formFactorCount;
    int32_t reserved[2];
};
// Up to four clusters per output texel; -1 ends the list.
struct OutputTexelRecord
{
    int32_t cluster[4];
    float weight[4];
};
// The share of the sender's light that reaches the receiver.
struct FormFactorRecord
{
    int32_t receiver;
    int32_t sender;
    float factor;
};
enum RadSystemCoreBlock
{
    kCoreOutputTexels = 0,
    kCoreFormFactors = 1,
    kCoreSkyVisibility = 2,
};

// Probe-set core header (128 bytes): GUID, counts; block 1: per probe and sample a record, the rest empty.
struct RadProbeSetCoreHeader
{
    Geo::GeoGuid guid;
    int32_t probeCount;
    int32_t samplesPerProbe;
    int32_t clusterCount;
    int32_t reserved[25];
};
// A direction from the probe, its solid-angle weight, and the cluster it sees (-1: the sky).
struct ProbeSampleRecord
{
    float direction[3];
    float weight;
    int32_t cluster;
};
enum RadProbeSetCoreBlock
{
    kProbeSamples = 0,
};

// Albedo-workspace material data header (16 bytes); blocks: per cluster its instance hash (16 bytes) and its
// precomputed albedo (RGBA floats), then an empty slot.
struct AlbedoMaterialHeader
{
    int32_t clusterCount;
    int32_t reserved[3];
};
struct ClusterAlbedoRecord
{
    float albedo[4];
};
enum AlbedoMaterialBlock
{
    kMaterialInstanceHashes = 0,
    kMaterialAlbedo = 1,
};

static_assert(sizeof(InputWorkspaceHeader) == 16 && sizeof(RadSystemCoreHeader) == 48 &&
                  sizeof(RadProbeSetCoreHeader) == 128 && sizeof(AlbedoMaterialHeader) == 16,
              "headers fill the objects' header bytes");
static_assert(sizeof(ClusterRecord) == 28 && sizeof(OutputTexelRecord) == 32 && sizeof(FormFactorRecord) == 12 &&
                  sizeof(ProbeSampleRecord) == 20 && sizeof(DebugPointRecord) == 16,
              "records are stored without padding");

// The header of an object as its record (copied: the header bytes carry no alignment promise).
template <typename Header, typename Object> Header ReadHeader(const Object& object)
{
    static_assert(sizeof(Header) == Object::kHeaderBytes);
    Header header;
    __builtin_memcpy(&header, object.m_Header, sizeof(header));
    return header;
}
} // namespace Enlighten
