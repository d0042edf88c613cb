#pragma once

#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"

#include <optional>

class GfxDevice;
class Shader;
class ShaderPass;
struct ShaderPassContext;

// What a warm-up needs while it draws: a frame on the device (begun here when none is), one throw-away triangle
// of zeros in the dynamic geometry buffer, an orthographic projection and the pass context's keywords; all as
// before afterwards.
class WarmupScope
{
public:
    WarmupScope();
    ~WarmupScope();
    WarmupScope(const WarmupScope&) = delete;
    WarmupScope& operator=(const WarmupScope&) = delete;

    // False on the null device, without a context or when the device cannot draw now.
    bool CanDraw() const { return m_HasTriangle; }
    // Applies pass 0 of the shader's pass with the keywords and draws the triangle when the pass binds channels.
    void DrawVariant(Shader& shader, ShaderPass& pass, const KeywordMask& keywords);

private:
    GfxDevice* m_Device = nullptr;
    ShaderPassContext* m_Context = nullptr;
    bool m_BeganFrame = false;
    bool m_HasTriangle = false;
    DynamicGeometryChunkHandle m_Triangle;
    KeywordMask m_SavedKeywords;
    std::optional<DeviceMatrixScope> m_Matrices;
};
