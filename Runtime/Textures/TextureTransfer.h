#pragma once

#include "Runtime/Textures/TextureSettings.h"

#include <cstdint>

// The base texture fields every stored texture form ends its own fields with: sampling settings, usage kind and
// colour space.
template <typename TransferFunction>
void TransferTextureSampling(TransferFunction& transfer, GLTextureSettings& settings, int32_t& usage,
                             int32_t& colorSpace)
{
    transfer.Transfer(settings, "m_TextureSettings");
    transfer.Transfer(usage, "m_LightmapFormat");
    transfer.Transfer(colorSpace, "m_ColorSpace");
}
