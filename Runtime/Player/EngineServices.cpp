#include "Runtime/Player/EngineServices.h"

namespace {
PlayerGraphicsDevice* g_GraphicsDevice = nullptr;
PlayerEngineHooks g_EngineHooks;
} // namespace

void SetPlayerGraphicsDevice(PlayerGraphicsDevice* device)
{
    g_GraphicsDevice = device;
}

PlayerGraphicsDevice* GetPlayerGraphicsDevice()
{
    return g_GraphicsDevice;
}

PlayerGraphicsDevice* GetExistingPlayerGraphicsDevice()
{
    return g_GraphicsDevice && g_GraphicsDevice->Exists() ? g_GraphicsDevice : nullptr;
}

void SetPlayerEngineHooks(const PlayerEngineHooks& hooks)
{
    g_EngineHooks = hooks;
}

const PlayerEngineHooks& GetPlayerEngineHooks()
{
    return g_EngineHooks;
}
