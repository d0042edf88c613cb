#pragma once

#include <cstdint>

// The navigation manager: it will own the run-time mesh, its queries and the crowd. Until the navigation module
// creates one, GetNavMeshManager answers null and callers take their "no navigation" path.
class NavMeshManager
{
public:
    // Passes an area's new cost on to the crowd's agent filters (no crowd exists yet).
    void SetAreaCost(int32_t area, float cost);
};

NavMeshManager* GetNavMeshManager();
