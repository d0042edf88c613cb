#include "Runtime/Lights/LightState.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <new>

LightState::LightState()
{
    localToWorld.SetIdentity();
    worldToLocal.SetIdentity();
}

LightState::LightState(const LightState& source)
    : ownerID(source.ownerID), m_Color(source.m_Color), m_CullingMask(source.m_CullingMask), m_Type(source.m_Type),
      m_Intensity(source.m_Intensity), m_Range(source.m_Range), m_SpotAngle(source.m_SpotAngle),
      m_CookieSize(source.m_CookieSize), spotCotangent(source.spotCotangent), spotSecant(source.spotSecant),
      m_RenderMode(source.m_RenderMode), m_Lightmapping(source.m_Lightmapping), hasCookie(source.hasCookie),
      m_DrawHalo(source.m_DrawHalo), m_ActuallyLightmapped(source.m_ActuallyLightmapped), m_Flare(source.m_Flare),
      m_Cookie(source.m_Cookie), m_Shadows(source.m_Shadows), shaderData(source.shaderData),
      linearColor(source.linearColor), localToWorld(source.localToWorld), worldToLocal(source.worldToLocal)
{
}

LightState::~LightState() = default;

LightState* LightState::Create()
{
    void* block = AllocateWithLabel(sizeof(LightState), kMemVertexData, 16, "", __LINE__);
    return new (block) LightState();
}

LightState* LightState::CreateCopy(const LightState& source)
{
    void* block = AllocateWithLabel(sizeof(LightState), kMemVertexData, 16, "", __LINE__);
    return new (block) LightState(source);
}

void LightState::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~LightState();
    FreeWithLabel(this, kMemVertexData);
}
