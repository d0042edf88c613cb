#include "Runtime/Navigation/NavMeshManager.h"

void NavMeshManager::SetAreaCost(int32_t, float)
{
}

NavMeshManager* GetNavMeshManager()
{
    return nullptr;
}
