#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/GfxDevice/GLES/GLDebugContext.h"
#include "Runtime/GfxDevice/GLES/GLEntryPoints.h"
#include "Runtime/GfxDevice/GLES/GLTextureUploadCheck.h"
#include "Runtime/GfxDevice/GLES/GLTranslationTables.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <memory>

constexpr int kGLMaxTextureUnits = 32;
constexpr int kGLMaxVertexAttributes = 11;
constexpr int kGLCachedBufferTargets = 10;
constexpr int kGLMaxUniformBufferBindings = 64;
constexpr int kGLMaxTransformFeedbackBindings = 4;
constexpr int kGLMaxShaderStorageBindings = 24;
constexpr int kGLMaxAtomicCounterBindings = 8;
// The device's matrix dirty bits: world, view and projection.
constexpr uint32_t kGLWorldMatrixDirty = 1;
constexpr uint32_t kGLViewMatrixDirty = 2;
constexpr uint32_t kGLProjectionMatrixDirty = 4;
constexpr uint32_t kGLAllMatricesDirty = 7;

// The objects of the current context that bringing the state back to a known one binds.
struct GLDefaultObjects
{
    GLuint framebuffer = 0;
    GLuint vertexArray = 0; // created again when it is no longer a vertex array
};

// The one object through which the core and ES device talks to GL: the entry points, the translation tables
// and a cache of binding and enable state, so that a request that would change nothing is not sent.
class GLApi
{
public:
    GLApi();
    ~GLApi();
    GLApi(const GLApi&) = delete;
    GLApi& operator=(const GLApi&) = delete;

    // With the device's context current: makes this the current wrapper, stores the level in GpuCaps, resolves the
    // entry points, fills the capabilities and builds the tables. False (logged) when a slot the device needs stays
    // empty; nothing is called through it. The capabilities may lower a desktop level to the context's version:
    // GetLevel() answers the level in use.
    bool Init(int level);
    void Release();

    // Entry points.
    bool LoadEntryPoints(int level);
    bool QueryExtension(const char* name) const;
    EngineString GetExtensionsString() const;
    // GL_VENDOR, GL_RENDERER, GL_VERSION or GL_EXTENSIONS for 0 to 3; empty for other indices or a null answer.
    EngineString GetDriverString(int index) const;

    // Brings GL and the cache to a known state and turns the cache on.
    void InvalidateState(GLDefaultObjects& defaults);

    // Cached setters.
    void ActiveTexture(int unit);
    void BindTexture(GLuint texture, int dimension);
    void BindTextureToUnit(int unit, GLuint texture, int dimension);
    void BindSampler(int unit, GLuint sampler);
    void BindBuffer(GLuint buffer, int targetIndex);
    void BindElementArrayBuffer(GLuint buffer);
    void BindDrawIndirectBuffer(GLuint buffer);
    void BindUniformBufferBase(int index, GLuint buffer);
    void BindTransformFeedbackBufferBase(int index, GLuint buffer);
    void BindShaderStorageBufferBase(int index, GLuint buffer);
    void BindAtomicCounterBufferBase(int index, GLuint buffer);
    void BindVertexArray(GLuint vertexArray);
    void DisableVertexAttribArray(int index);
    // kind 0 float, 1 normalised, 2 integer; type is a vertex channel format code.
    void SetVertexAttribute(int index, GLuint buffer, int kind, int components, int type, int stride, uintptr_t offset);
    void UseProgram(GLuint program, bool hasTessellation);
    void SetPatchVertices(int count);
    void Enable(GLCapabilityBit capability);
    void Disable(GLCapabilityBit capability);
    // 0 off, 1 cull front faces, 2 cull back faces.
    void SetCullMode(int mode);
    // targetIndex 0 draw, 1 read.
    void BindFramebuffer(int targetIndex, GLuint framebuffer);
    // Compared by identity of the converted state; a state whose conversion failed sends nothing.
    void SetStencilState(const StencilStateGLES* state, int reference);

    // Plain wrappers.
    void UnbindBuffer(int targetIndex);
    GLuint GetFramebufferBinding(int targetIndex) const { return m_Framebuffers[targetIndex]; }
    GLuint GenVertexArray();
    void DeleteVertexArray(GLuint& vertexArray);
    bool IsVertexArray(GLuint vertexArray);
    void DeleteTexture(GLuint& texture);
    GLint GetInteger(GLenum name);
    // 0 flush, 1 finish.
    void Submit(int mode);
    void Clear(GLbitfield flags, const float color[4], float depth, int stencil);
    void DrawArrays(GfxPrimitiveType topology, int first, int count, int instances);
    void DrawElements(GfxPrimitiveType topology, uintptr_t byteOffset, int count, int baseVertex, int instances);
    void DrawArraysIndirect(GfxPrimitiveType topology, uintptr_t offset);
    // Transform feedback of the current program into its bound buffers.
    void DrawCapture(GfxPrimitiveType topology, int vertexCount);
    // Red, green, blue, alpha, depth and stencil bits, samples, sample buffers, coverage samples and buffers.
    void GetFramebufferBits(GLint bits[10]);
    // Object kind as the label table numbers it; nothing without debug labels.
    void ObjectLabel(int objectKind, GLuint name, GLsizei length, const char* text);
    void GetObjectLabel(int objectKind, GLuint name, GLsizei bufferSize, GLsizei* length, char* text);

    // Shaders and programs. Text and length are the caller's; the text needs no terminating zero.
    GLuint CreateShader(int stage, const char* text, size_t length);
    void DeleteShader(GLuint& shader);
    GLuint CreateProgram();
    GLuint CreateProgramFromShaders(GLuint vertex, GLuint tessControl, GLuint tessEvaluation, GLuint geometry,
                                    GLuint fragment);
    GLuint CreateComputeProgram(GLuint computeShader);
    void LinkProgram(GLuint program);
    void DeleteProgram(GLuint& program);
    bool CheckShader(GLuint& shader);
    bool CheckProgram(GLuint& program);

    // Buffers (GLApiBuffers.cpp). Target indices are those of the translation tables; with direct state access
    // nothing is bound, else the buffer is bound under the fixed-target rule and stays bound.
    GLuint CreateBuffer(int targetIndex, GLsizeiptr size, const void* data, GLenum usage);
    void BufferData(GLuint buffer, int targetIndex, GLsizeiptr size, const void* data, GLenum usage);
    void BufferSubData(GLuint buffer, int targetIndex, GLintptr offset, GLsizeiptr size, const void* data);
    void* MapBufferRange(GLuint buffer, int targetIndex, GLintptr offset, GLsizeiptr length, GLbitfield access);
    void UnmapBuffer(GLuint buffer, int targetIndex);
    void FlushMappedBufferRange(GLuint buffer, int targetIndex, GLintptr offset, GLsizeiptr length);
    // Zero 32-bit words over the whole buffer or a range of it.
    void ClearBuffer(GLuint buffer, int targetIndex);
    void ClearBufferRange(GLuint buffer, int targetIndex, GLintptr offset, GLsizeiptr size);
    void CopyBufferSubData(GLuint source, GLuint destination, GLintptr sourceOffset, GLintptr destinationOffset,
                           GLsizeiptr size);
    // Unbinds the buffer wherever the cache holds it, deletes it and sets the variable to -1.
    void DeleteBuffer(GLuint& buffer);
    // The GL target the buffer was bound to for editing; nothing when the index has no target.
    std::optional<GLenum> BindBufferForEdit(GLuint buffer, int targetIndex);

    // Textures and samplers (GLApiTextures.cpp). Dimensions 2 2D, 3 3D, 4 cube map; formats are rows of the
    // format table. Operations that bind a texture put the active unit's binding back when they are done.
    GLuint GenTexture(int dimension);
    GLuint CreateTexture(int dimension, int formatRow, int mipCount, int width, int height, int depth);
    // Allocates the levels; returns how many levels the caller may upload.
    int CreateTextureStorage(GLuint texture, int dimension, int formatRow, int mipCount, int width, int height,
                             int depth);
    // Uploads are checked against the texture first (CheckTextureUpload): a refused one is reported once, sends
    // nothing and answers false. A level upload writes the whole level; face -1 for anything but a cube face.
    bool UploadTextureLevel(GLuint texture, int dimension, int face, int formatRow, const TextureUploadDesc& upload,
                            const void* data);
    bool UploadTextureRegion(GLuint texture, int dimension, int formatRow, const TextureUploadDesc& upload,
                             const void* data);
    void GenerateMipmaps(GLuint texture, int dimension);
    // Parameters of the texture bound to the dimension's target (the caller binds it).
    void SetTextureSampling(GLuint texture, int dimension, int filter, int wrap, int anisotropy, float mipBias,
                            bool hasMipLevels, int compareMode, int sRGBMode);
    void SetTextureSwizzle(GLuint texture, int dimension, int swizzleMode);
    GLuint CreateSampler(int filter, int wrap, int anisotropy);
    void DeleteSampler(GLuint& sampler);
    bool CreateSparseTexture(GLuint texture, int dimension, int formatRow, int mipCount, int width, int height,
                             int& tileWidth, int& tileHeight, int& sparseLevelCount);
    void CommitTexturePages(GLuint texture, int dimension, int level, int x, int y, int z, int width, int height,
                            int depth, bool commit);
    // The target of a texture dimension; nothing for other values.
    std::optional<GLenum> TextureTarget(int dimension) const;
    struct TextureBinding
    {
        GLuint texture;
        int dimension;
    };
    // Saves the active unit's binding and binds the texture; RestoreTexture puts the saved binding back.
    TextureBinding BindTextureForEdit(GLuint texture, int dimension);
    void RestoreTexture(const TextureBinding& saved);
    // Framebuffers and renderbuffers. Names 0 and -1 mean none.
    GLuint GenFramebuffer();
    // The draw and read bindings holding the framebuffer move to the replacement first (0 when it is the same
    // name); the variable becomes -1.
    void DeleteFramebuffer(GLuint& framebuffer, GLuint replacement);
    void DrawBuffers(GLuint framebuffer, int count, const GLenum* buffers);
    // Multisampled storage for 2 or more samples where multisampling exists.
    GLuint CreateRenderbuffer(int samples, const GLFormatDesc& format, int width, int height);
    void DeleteRenderbuffer(GLuint& renderbuffer);
    // True when complete; when not and describe is set, the status and attachments go to the log.
    bool CheckFramebufferStatus(GLuint framebuffer, bool describe);
    // readBuffer is a colour-buffer selector (1 keeps the read buffer); blitMask indexes the blit-mask table. A
    // scaled blit from a multisampled source without scaled resolves goes through the intermediate at full size.
    void BlitFramebuffer(GLuint source, int readBuffer, GLuint destination, GLuint intermediate,
                         const RectInt& sourceRect, const RectInt& destinationRect, int blitMask);
    void ResolveFramebuffer(GLuint source, int readBuffer, GLuint destination, int width, int height, int blitMask);

    GLuint GetCurrentProgram() const { return m_Program; }
    bool IsCacheValid() const { return m_CacheValid; }
    int GetLevel() const { return m_Level; }
    const GLTranslationTables& GetTables() const { return *m_Tables; }
    GLDebugContext& GetDebugContext() { return m_Debug; }

    // The device's matrix dirty bits, set when a new element-array buffer is bound (none until it says).
    void SetMatrixDirtyBits(uint32_t* bits) { m_MatrixDirtyBits = bits; }

    GLEntryPoints gl;

private:
    GLenum BufferTarget(int targetIndex) const;
    int FixedBufferTargetIndex(int targetIndex) const;
    void SetCapability(GLCapabilityBit capability, bool enabled);
    // Nothing for a topology GL cannot draw.
    std::optional<GLenum> DrawMode(GfxPrimitiveType topology) const;
    // Nothing without debug labels or for a kind outside the label table.
    std::optional<GLenum> LabelIdentifier(int objectKind) const;
    void UnbindProgram();

    struct VertexAttribute
    {
        GLuint buffer;
        uintptr_t offset;
        int stride;
        uint32_t format; // kind, component count and type packed
    };

    std::unique_ptr<GLTranslationTables> m_Tables;
    GLDebugContext m_Debug{*this};
    int m_Level = 0;

    GLuint m_Program = 0;
    bool m_ProgramHasTessellation = false;

    GLuint m_Framebuffers[2] = {};
    GLuint m_Buffers[kGLCachedBufferTargets] = {};
    GLuint m_UniformBuffers[kGLMaxUniformBufferBindings] = {};
    GLuint m_TransformFeedbackBuffers[kGLMaxTransformFeedbackBindings] = {};
    GLuint m_ShaderStorageBuffers[kGLMaxShaderStorageBindings] = {};
    GLuint m_AtomicCounterBuffers[kGLMaxAtomicCounterBindings] = {};
    GLuint m_VertexArray = 0;
    VertexAttribute m_VertexAttributes[kGLMaxVertexAttributes] = {};
    uint32_t m_EnabledVertexAttributes = 0;
    int m_CullMode = 0;
    int m_PatchVertices = 0;
    const StencilStateGLES* m_StencilState = nullptr;
    int m_StencilReference = -1;
    uint64_t m_Enabled = 0;
    int m_ActiveUnit = 0;
    GLuint m_UnitTextures[kGLMaxTextureUnits] = {};
    int m_UnitDimensions[kGLMaxTextureUnits] = {};
    GLuint m_UnitSamplers[kGLMaxTextureUnits] = {};

    uint32_t* m_MatrixDirtyBits = nullptr;
    bool m_CacheValid = false;
};

// The wrapper that initialised last; null before any.
GLApi* GetCurrentGLApi();
