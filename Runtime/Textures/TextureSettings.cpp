#include "Runtime/Textures/TextureSettings.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"

#include <algorithm>

namespace {
int g_AnisotropicMode = kAnisotropicEnable;
int g_UserMinAniso = 1;
int g_UserMaxAniso = 16;
} // namespace

int GetAnisotropicFilteringMode()
{
    return g_AnisotropicMode;
}

void SetAnisotropicFilteringModeValue(int mode)
{
    g_AnisotropicMode = mode;
}

void SetAnisoLimits(int minimum, int maximum)
{
    if (minimum < 1) {
        ORBEL_ERROR("gUserMinAniso < 1");
        minimum = 1;
    }
    if (maximum > 16) {
        ORBEL_ERROR("gUserMaxAniso > 16");
        maximum = 16;
    }
    g_UserMinAniso = minimum;
    g_UserMaxAniso = std::max(minimum, maximum);
}

void GetAnisoLimits(int& minimum, int& maximum)
{
    minimum = g_UserMinAniso;
    maximum = g_UserMaxAniso;
}

int GLTextureSettings::EffectiveAnisoLevel() const
{
    if (m_Aniso == 0 || m_FilterMode == kTexFilterNearest || g_AnisotropicMode == kAnisotropicDisable)
        return 1;
    int level = m_Aniso;
    if (g_AnisotropicMode == kAnisotropicForceEnable)
        level = std::max(level, g_UserMinAniso);
    return std::clamp(level, 1, g_UserMaxAniso);
}

void GLTextureSettings::Apply(TextureID texture, int dimension, bool hasMipMaps, int colorSpace, int shadowSamplingMode,
                              bool notPowerOfTwo) const
{
    if (!HasGfxDevice())
        return;
    int wrap = m_WrapMode;
    if (notPowerOfTwo && dimension == kTexDim2D && GetGpuCaps().npot < 2)
        wrap = kTexWrapClamp;
    GetGfxDevice()->SetTextureParams(texture, dimension, m_FilterMode, wrap, EffectiveAnisoLevel(), m_MipBias,
                                     hasMipMaps, colorSpace, shadowSamplingMode);
}
