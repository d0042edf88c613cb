#pragma once

#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionQueryContext.h"

#include <cstdint>

// Which clusters can be reached from a cluster through open portals, optionally only through portals within a
// sphere (a light's range): a depth-first search over the header's cluster graph. Running out of scratch or output
// room answers true with result code 2, so that a caller that stops early treats the target as visible.

constexpr uint32_t kClusterSearchStackRoom = 10000;
constexpr uint32_t kClusterSearchMaxPushes = 2048;
// Search flag: do not track the outer distance.
constexpr uint32_t kClusterSearchNoOuterDistance = 4;

struct ClusterSearchEntry
{
    int32_t dataSet; // always 0: data is never split into several sets here
    int32_t cluster;
};

struct ClusterSearch
{
    QueryScope* scope;
    uint32_t flags;
    const uint8_t* clusters; // `ClusterRecord` table (20-byte entries)
    uint32_t clusterCount;
    const uint8_t* portal; // the current cluster's next portal record
    uint32_t portalsLeft;
    uint32_t depth;
    ClusterSearchEntry stack[kClusterSearchStackRoom];
    uint32_t* visited; // counted bit set over the clusters, from the scope's sub-arena
};

// False (result code 2) without room for the visited bits.
bool InitClusterSearch(ClusterSearch* search, QueryScope* scope, uint32_t flags);
bool GatesOpen(const OcclusionQueryContext* context, const uint8_t* portal);

struct OcclusionPortalRange
{
    const uint8_t* first;
    uint32_t count;
};
OcclusionPortalRange ClusterPortals(const OcclusionData* data, const uint8_t* clusterRecord);
OcclusionPortalRange CellPortals(const uint8_t* tile, const uint8_t* cellRecord);

// True when the portal comes within radius of the centre; inner and outer distances (either may be null) take the
// least margin inside and outside the sphere.
bool PortalWithinSphere(const uint8_t* portal, const OcclusionData* data, const float centre[3], float radius,
                        float* innerDistance, float* outerDistance);
bool ClusterReachable(ClusterSearch* search, OcclusionIndexList* out, const uint32_t* targets, uint32_t start,
                      const float centre[3], float radius, float* distance);
