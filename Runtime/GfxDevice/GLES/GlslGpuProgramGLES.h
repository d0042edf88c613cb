#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

class GLApi;
struct ValueParameter;

// Program text to stage texts: pure functions without GL, shared with the fuzz program. The text is game data:
// nothing here reads past the given range.

// Stage texts in the order the binary cache names them by.
enum GlslStageText
{
    kGlslStageTextVertex = 0,
    kGlslStageTextFragment = 1,
    kGlslStageTextGeometry = 2,
    kGlslStageTextHull = 3,
    kGlslStageTextDomain = 4,
    kGlslStageTextCount = 5,
};
using GlslStageTexts = std::array<EngineString, kGlslStageTextCount>;

// Cuts one program text into its five stage texts, each trimmed of " \n\t". False, with the reason in error,
// when a stage block is left unterminated: its text would land in every stage.
bool SplitGlslProgramText(std::string_view text, GlslStageTexts& stages, EngineString* error);

// The leading "#" lines (with the white space between them) and the rest. A text of nothing but directive
// lines is all head, so that patching keeps it.
void SplitLeadingDirectives(std::string_view text, EngineString& head, EngineString& tail);

// What stage patching depends on, read from the context and the capabilities.
struct GlslPatchOptions
{
    bool esLevel = false;       // feature levels 1 to 4
    bool highpFragment = false; // fragment high-precision floats
    bool adreno = false;        // the Adreno vendor flag
};

inline constexpr char kAdrenoES3Define[] = "#define ORBEL_ADRENO_ES3 1\n";
// With options.adreno: head, the define, tail; true. Otherwise false and out is untouched.
bool InsertAdrenoES3Define(std::string_view text, const GlslPatchOptions& options, EngineString& out);
// "#version 100\n" in front at ES levels unless the text names a version.
EngineString AddESDefaultVersion(std::string_view text, const GlslPatchOptions& options);
// The vertex and fragment texts as they go to the compiler (after AddESDefaultVersion).
EngineString PatchGlslVertexText(std::string_view text, const GlslPatchOptions& options);
EngineString PatchGlslFragmentText(std::string_view text, const GlslPatchOptions& options);

// The fixed attribute locations of the vertex inputs (-1: the input has none).
struct GlslVertexInput
{
    const char* firstName;
    const char* secondName;
    int channel; // shader channel fed to this input, -1 for none
    int location;
};
inline constexpr int kGlslVertexInputCount = 12;
extern const std::array<GlslVertexInput, kGlslVertexInputCount> kGlslVertexInputs;
// How often the word occurs in the text (overlaps not counted).
int CountOccurrences(std::string_view text, std::string_view word);

// A GLSL program for the OpenGL core/ES device: all stages from one text, linked or loaded from the binary cache.
class GlslGpuProgramGLES : public GpuProgram
{
public:
    static constexpr int kProgramKind = 6;
    // Slots by stage index; 0 is unused.
    enum Slot
    {
        kSlotVertex = 1,
        kSlotFragment = 2,
        kSlotGeometry = 3,
        kSlotHull = 4,
        kSlotDomain = 5,
        kSlotCount = 6,
    };

    // info gives the channel map and the layout to fill; name is for messages (null: "<unknown>").
    GlslGpuProgramGLES(std::string_view text, GpuProgramInfo& info, const char* name);
    ~GlslGpuProgramGLES() override;

    bool Create(std::string_view text, ShaderChannelMap& channels);
    bool CreateFromStages(const GlslStageTexts& stages, ShaderChannelMap& channels);
    GLuint PrepareVertexShaderGLES(std::string_view text);
    GLuint PrepareFragmentShaderGLES(std::string_view text);

    // Uses the program and applies the parameter buffer: loose values through the value cache, uniform-block
    // values into the device's constant buffers, textures (stage 2) and storage buffers. A buffer that runs
    // past its size or names no parameter of the layout stops the apply with one report.
    void ApplyGpuProgram(const GpuProgramParamLayout& layout, const uint8_t* buffer, size_t bufferSize) override;

    GLuint GetProgram() const { return m_Program; }
    bool HasStage(Slot slot) const { return m_HasStage[slot]; }
    GLuint GetShader(Slot slot) const { return m_Shaders[slot]; }
    int GetGeometryInputTopology() const { return m_GeometryInputTopology; }
    int GetHullOutputVertexCount() const { return m_HullOutputVertices; }
    // The cache file name of the last creation, empty when the cache was not used.
    const EngineString& GetCacheFileName() const { return m_CacheFileName; }

private:
    GLApi& Api() const { return *m_Api; }
    GlslPatchOptions PatchOptions() const;
    bool LoadFromCache(const GlslStageTexts& stages, ShaderChannelMap& channels);
    bool CompileAndLink(const GlslStageTexts& stages, ShaderChannelMap& channels);
    bool ReadPostLinkProperties(const GlslStageTexts& stages);
    void DeleteShaders();
    // Reflection, uniform blocks registered with the device, the layout built, the value cache sized.
    void FillParams(GpuProgramParamLayout& layout);
    bool ApplyParams(const GpuProgramParamLayout& layout, const uint8_t* buffer, size_t bufferSize);
    void SetLooseValue(const ValueParameter& param, const uint8_t* value);
    void SetBlockValue(int entry, const ValueParameter& param, const uint8_t* value);

    GLApi* m_Api = nullptr;
    GLuint m_Shaders[kSlotCount] = {};
    bool m_HasStage[kSlotCount] = {};
    GLuint m_Program = 0;
    int m_GeometryInputTopology = 0;
    int m_HullOutputVertices = 0;
    EngineString m_CacheFileName;
    // The last vector sent per uniform location (16 bytes each); 0xFF bytes match no value.
    dynamic_array<uint8_t> m_ValueCache{kMemShader};
};

// Binds the vertex inputs the text uses to their locations and feeds the channel map; false when an input's
// location is beyond the platform's vertex attributes.
bool BindVertexAttributesGLES(GLApi& api, std::string_view vertexText, ShaderChannelMap& channels, GLuint program);
// Whether the context lists the binary format.
bool IsProgramBinaryFormatSupported(GLApi& api, GLenum format);

// The factory of kGpuProgramFamilyGL: the data is the sub-program's GLSL text.
GpuProgram* CreateGlslGpuProgramGLES(int programType, const void* text, size_t size, GpuProgramInfo& info);
