#pragma once

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

enum TextureFilterMode
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
};

// The global anisotropic filtering mode.
enum AnisotropicFilteringMode
{
    kAnisotropicDisable = 0,
    kAnisotropicEnable = 1,
    kAnisotropicForceEnable = 2,
};

// The sampling state every texture stores and puts on its device texture.
struct GLTextureSettings
{
    int32_t m_FilterMode = kTexFilterBilinear;
    int32_t m_Aniso = 1;
    float m_MipBias = 0.0f;
    int32_t m_WrapMode = kTexWrapRepeat;

    static const char* GetTypeString() { return "GLTextureSettings"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }

    // The anisotropy put on the device: 1 unless the level is non-zero and the filter is not point; then the
    // level as the global mode and limits allow.
    int EffectiveAnisoLevel() const;
    // Filter, wrap (clamp for a non-power-of-two 2D texture on devices with restricted support), anisotropy and
    // mip bias onto the device texture.
    void Apply(TextureID texture, int dimension, bool hasMipMaps, int colorSpace, int shadowSamplingMode,
               bool notPowerOfTwo) const;
};

// The global mode; setting a different one reapplies every texture's sampling settings (installed by the
// texture base; without it only the value changes).
int GetAnisotropicFilteringMode();
void SetAnisotropicFilteringModeValue(int mode);

// The global limits used in forced mode and as the cap of per-texture levels: a minimum below 1 reports
// "gUserMinAniso < 1" and a maximum above 16 "gUserMaxAniso > 16", each clamped.
void SetAnisoLimits(int minimum, int maximum);
void GetAnisoLimits(int& minimum, int& maximum);
