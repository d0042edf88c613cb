#include "Runtime/UI/UIModule.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"

void RegisterUIClasses()
{
    RegisterClassCallbacks(CanvasRenderer::kClassID, &CanvasRenderer::RegisterClass, &CanvasRenderer::InitializeClass,
                           nullptr, nullptr);
    RegisterClassCallbacks(Canvas::kClassID, &Canvas::RegisterClass, &Canvas::InitializeClass, nullptr,
                           &Canvas::CleanupClass);
    RegisterClassCallbacks(CanvasGroup::kClassID, &CanvasGroup::RegisterClass, &CanvasGroup::InitializeClass, nullptr,
                           nullptr);
}
