#pragma once

#include "Runtime/Foundation/Math/Sphere.h"

#include <cstdint>

struct VisibleDepthBuffer;

// The occlusion bridge as culling calls it. The occlusion module makes the object and publishes it with
// SetOcclusionModuleInterface; until that module exists the getter answers null and no camera's culling output says
// occlusion is on. Only the operations that built callers use are declared here.
class OcclusionModuleInterface
{
public:
    virtual ~OcclusionModuleInterface() = default;
    // The occlusion buffer of a camera's visibility result (CameraCullingOutput::occlusionVisibility).
    virtual const VisibleDepthBuffer* GetVisibleDepthBuffer(const void* visibilityResult) = 0;
    // Runs on culling jobs, reading only. For each sphere of [first, end) its box (centre +- radius) is tested against
    // the buffer: visible sets bit in the sphere's state byte, hidden clears it when clearOthers is true.
    virtual void CullSpheres(const Sphere* spheres, const VisibleDepthBuffer* buffer, int first, int end,
                             uint8_t* states, uint8_t bit, bool clearOthers) = 0;
};
