#include "Runtime/Camera/Camera.h"
#include "Runtime/Lights/Light.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Renderers/Flares/Flare.h"
#include "Runtime/Renderers/Flares/FlareManager.h"
#include "Runtime/Renderers/Flares/LensFlare.h"

namespace {
void RenderCameraFlares(Camera& camera)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    const auto* layer =
        gameObject ? static_cast<FlareLayer*>(gameObject->FindComponentExactClass(FlareLayer::kClassID)) : nullptr;
    if (layer && layer->GetEnabled())
        FlareManager::Get().RenderFlares();
}

Flare* ResolveLightFlare(int instanceID)
{
    return PPtr<Flare>(instanceID).Resolve();
}

int LightFlareInstanceID(const Flare& flare)
{
    return flare.GetInstanceID();
}

int AddLightFlare()
{
    return FlareManager::Get().AddFlare();
}

void UpdateLightFlare(int handle, Flare& flare, const Vector3f& position, bool directional, float brightness,
                      const ColorRGBAf& color, float fadeSpeed, uint32_t ignoreLayers)
{
    FlareManager::Get().UpdateFlare(handle, &flare, position, directional, brightness, color, fadeSpeed, ignoreLayers);
}

void RemoveLightFlare(int handle)
{
    FlareManager::Get().DeleteFlare(handle);
}

constexpr LightFlareHooks kLightFlareHooks = {&ResolveLightFlare, &LightFlareInstanceID, &AddLightFlare,
                                              &UpdateLightFlare, &RemoveLightFlare};

void InitializeFlareClasses()
{
    LensFlare::InitializeClass();
    SetCameraFlareHook(&RenderCameraFlares);
    SetLightFlareHooks(&kLightFlareHooks);
}

void CleanupFlareClasses()
{
    SetCameraFlareHook(nullptr);
    SetLightFlareHooks(nullptr);
    FlareManager::Destroy();
}
} // namespace

void RegisterFlareClassCallbacks()
{
    RegisterClassCallbacks(Flare::kClassID, &Flare::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(LensFlare::kClassID, &LensFlare::RegisterClass, &InitializeFlareClasses, nullptr,
                           &CleanupFlareClasses);
    RegisterClassCallbacks(FlareLayer::kClassID, &FlareLayer::RegisterClass, nullptr, nullptr, nullptr);
}
