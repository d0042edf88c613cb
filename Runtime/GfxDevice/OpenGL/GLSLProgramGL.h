#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/OpenGL/GLLegacyEntryPoints.h"
#include "Runtime/GfxDevice/OpenGL/LegacyGlslText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// True when the cache slots hold the words and none of them is still unset.
bool IsValueCached(const uint32_t* slots, const void* values, int words);

// A pass's program on the legacy device: one GLSL text holding both stages, compiled and linked through the ARB
// shader-object entry points and read back into the sub-program's parameter layout and channel map. A program
// that fails to compile or link, or wants more samplers than the driver has units, is unsupported.
class GLSLProgramGL : public GpuProgram
{
public:
    static constexpr int kProgramKind = 6;
    static constexpr uint32_t kUnsetValue = 0x7FC00000; // quiet NaN: a slot holding it is always sent
    // Cache words per uniform location: room for a 4 x 4 matrix at every location. Drivers number locations
    // densely (one per uniform), so a matrix must not share words with the location after it.
    static constexpr int kWordsPerLocation = 16;

    GLSLProgramGL(const GLLegacyEntryPoints& gl, std::string_view text, GpuProgramInfo& info,
                  ShaderPropertyNameSet* names);
    ~GLSLProgramGL() override;

    void ApplyGpuProgram(const GpuProgramParamLayout& layout, const uint8_t* buffer, size_t bufferSize) override;
    // Uploads the buffer's values and binds its textures; the position after the texture block (the end when
    // the buffer is cut short).
    const uint8_t* ApplyValues(const GpuProgramParamLayout& layout, const uint8_t* buffer, size_t bufferSize);

    GLhandleARB GetProgramObject() const { return m_Program; }
    // The value cache words of a location (kWordsPerLocation of them); null outside the cache.
    uint32_t* GetValueSlots(int location);
    size_t GetCachedLocationCount() const { return m_ValueCache.size() / kWordsPerLocation; }

private:
    bool BuildAndLink(std::string_view text);
    GLhandleARB CompileGLSLShader(GLenum type, const std::string& text);
    bool CheckGLSLShader(GLhandleARB& shader, int stage);
    bool CheckGLSLProgram();
    void WarnWithInfoLog(GLhandleARB object, const std::string& heading);
    void ReadGLSLUniforms(GpuProgramParamLayout& layout, ShaderPropertyNameSet* names);
    void ReadGLSLAttributes(ShaderChannelMap& channels);
    void SizeUniformValueCache(const GpuProgramParamLayout& layout);
    void AddGLSLParams(GpuProgramParamLayout& layout, const std::string& name, size_t digitPosition, bool array,
                       int type, int columns, bool matrix, int location, int size, ShaderPropertyNameSet* names);
    // Under the caching vendor rule: false when the cache already holds the words (nothing to send); the cache
    // then holds them.
    bool UpdateValueCache(int location, const void* values, int words);

    const GLLegacyEntryPoints& m_GL;
    GLhandleARB m_VertexShader = 0;
    GLhandleARB m_FragmentShader = 0;
    GLhandleARB m_Program = 0;
    dynamic_array<uint32_t> m_ValueCache{kMemDynamicArray};
};

// The factory of the legacy GL program family (the device layer deletes programs with delete).
GpuProgram* CreateGLSLProgramGL(int programType, const void* text, size_t size, GpuProgramInfo& info);
