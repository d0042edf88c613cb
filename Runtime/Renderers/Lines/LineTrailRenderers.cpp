#include "Runtime/Renderers/Lines/LineTrailRenderers.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Renderers/Lines/LineRenderer.h"
#include "Runtime/Renderers/Lines/TrailRenderer.h"

void RegisterLineTrailRendererClassCallbacks()
{
    RegisterClassCallbacks(LineRenderer::kClassID, &LineRenderer::RegisterClass, &LineRenderer::InitializeClass,
                           nullptr, &LineRenderer::CleanupClass);
    RegisterClassCallbacks(TrailRenderer::kClassID, &TrailRenderer::RegisterClass, &TrailRenderer::InitializeClass,
                           nullptr, &TrailRenderer::CleanupClass);
}
