#pragma once

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLLegacyEntryPoints.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGLCreator.h"

#include <cstdint>
#include <cstring>
#include <map>

constexpr int kGLMaxTextureUnits = 32;
constexpr int kGLMaxVertexInputs = 28;
constexpr int kGLUnset = -1;
constexpr float kGLUnsetPolygonOffset = -1000.0f;

// The last values sent to GL, so that a call sending the same value again is skipped. -1 is unset.
struct GLVertexArrayRecord
{
    int buffer;
    int components;
    int type;
    int stride;
    const void* pointer;
};

struct GLStateCache
{
    GraphicsContextData context; // the thread's device and GL context it describes
    int blendEnabled;
    int blendSource, blendDestination, blendSourceAlpha, blendDestinationAlpha;
    int blendEquation, blendEquationAlpha;
    int depthFunction, depthWrite;
    int colorWriteMask;
    int cullMode;
    float polygonOffsetFactor, polygonOffsetUnits;
    int scissorEnabled;
    int program;
    int arrayBuffer, elementBuffer;
    int activeTextureUnit;
    int textures[kGLMaxTextureUnits];
    GLVertexArrayRecord arrays[kGLMaxVertexInputs];
    int arrayEnabled[kGLMaxVertexInputs];
    float matrix[16];
    uint32_t renderFramebuffer; // made on first use, 0 until then
    uint32_t resolveFramebuffer;

    // Every value unset, the arrays zeroed; the framebuffers stay.
    void Invalidate();
};

// Descriptions are compared as raw bytes, the way the device interns its state objects.
struct GLStateDescLess
{
    template <typename Desc> bool operator()(const Desc& a, const Desc& b) const
    {
        return std::memcmp(&a, &b, sizeof(Desc)) < 0;
    }
};

// The blend object keeps its GL values converted once, so that binding it only compares.
struct DeviceBlendStateGL : DeviceBlendState
{
    unsigned source, destination, sourceAlpha, destinationAlpha, op, opAlpha;
};

// The depth object keeps its GL compare function (0 when the test is off), converted once.
struct DeviceDepthStateGL : DeviceDepthState
{
    unsigned function;
};

// The raster object keeps its cull mode folded to off, front or back and its offsets as floats, so that binding it
// without overrides only compares.
struct DeviceRasterStateGL : DeviceRasterState
{
    int cull;
    float factor, units;
};

// The stencil object keeps its GL values converted once.
struct DeviceStencilStateGL : DeviceStencilState
{
    unsigned frontFunction, frontFail, frontDepthFail, frontPass;
    unsigned backFunction, backFail, backDepthFail, backPass;
};

class GLSLProgramGL;
class BufferGL;
struct GpuCaps;
struct TextureUploadPath;
struct VertexChannelsLayout;

// A texture the device knows: its GL name and dimension (2 two-dimensional, 3 volume, 4 cube).
struct GLTextureRecord
{
    GLuint name;
    int dimension;
    bool native = false; // registered by a plug-in, which keeps the GL texture
    // What the last 2D upload with new storage made: sub-images may only go into storage of this size, format
    // and depth of levels (a bound name has none before its first upload).
    int width = 0, height = 0, levels = 0;
    GLenum internal = 0;

    bool HoldsStorage(int w, int h, int l, GLenum format) const
    {
        return width == w && height == h && levels >= l && internal == format;
    }
    void SetStorage(int w, int h, int l, GLenum format) { width = w, height = h, levels = l, internal = format; }
};

struct SparseTextureGL
{
    int width, height, tileWidth, tileHeight, sparseLevels, levels, engineFormat;
    GLenum format, type;
};

// The device's render surface: the shared record, then a renderbuffer (0 for texture surfaces) and the format
// (a render-texture format for colour, 0 none / 1 depth / 2 depth with stencil for depth).
struct RenderSurfaceGL : RenderSurface
{
    GLuint renderbuffer;
    int format;
};

// The table's pixel format and type of an engine texture format; false for codes without a row.
bool GetTextureFormatGL(int format, unsigned& internal, unsigned& pixelFormat, unsigned& type);

// The device of renderer kind 0: a legacy OpenGL context of level 5 over the context module. Every GL call goes
// through the legacy entry-point table and is sent only when it changes what the state cache holds. Operations
// it does not take over yet answer as the null device does.
class GfxDeviceGL final : public NullGfxDevice
{
public:
    GfxDeviceGL();
    ~GfxDeviceGL() override;

    void InvalidateState() override;
    // The state is sent again and the back-buffer records take the screen's size.
    bool HandleInvalidState() override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    const DeviceBlendState* CreateBlendState(const BlendStateDesc& state) override;
    const DeviceDepthState* CreateDepthState(const DepthStateDesc& state) override;
    const DeviceStencilState* CreateStencilState(const StencilStateDesc& state) override;
    const DeviceRasterState* CreateRasterState(const RasterStateDesc& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetBackfaceFlip(bool flip) override;
    void SetInvertedWinding(bool inverted) override;
    void SetCullModeOverride(int cullMode) override;
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() const override { return m_Wireframe; }

    void SetWorldMatrix(const float matrix[16]) override;
    void SetViewMatrix(const float matrix[16]) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_Projection; }
    void SetFlipProjectionY(bool) override {}
    void SetViewport(const RectInt& rect) override;
    void GetViewport(RectInt* rect) const override { *rect = m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_State.scissorEnabled == 1; }
    void GetScissorRect(RectInt* rect) const override { *rect = m_ScissorRect; }

    void ApplyStateBeforeDraw() override;
    GpuProgram* CreateGpuProgram(int programType, const void* compiledData, size_t dataSize,
                                 GpuProgramInfo& info) override;
    void SetPerDrawProperties(const ShaderPropertySheet& properties) override;
    bool IsShaderActive(int shaderStage) const override;
    void DeleteGpuProgram(GpuProgram* program) override;
    void SetShadersPrepared(const ShaderPassPrograms& programs, const GpuProgramParameters& parameters) override;
    // Binds the vertex-stage entries (the one GLSL program of the pass holds both stages) and applies its values.
    void SetShadersWithParams(GpuProgram* const* programs, const GpuProgramParamLayout* const* layouts,
                              const uint8_t* const* buffers, const size_t* bufferSizes);

    int GetApiLevel() const override { return 5; }
    bool RendersOnOtherThread() const override { return false; }
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    void FinishRendering() override;
    // The pixels of the target being drawn, rows from the bottom as the image keeps them.
    bool ReadbackImage(ImageBuffer& image, int x, int y, int width, int height, int destX, int destY) override;
    bool CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32) override;

    GfxBuffer* CreateIndexBuffer() override;
    GfxBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int usage, int mode, size_t size, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DrawBufferRanges(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                          const DrawBufferRange* ranges, int rangeCount, VertexDeclaration* declaration,
                          const ShaderChannelMap& channels) override;
    void ResetBufferBindings() override;
    DynamicGeometryBuffer* CreateDynamicGeometryBuffer() override;
    // Both cached buffer bindings become unset.
    void ForgetBufferBindings();

    void SetTextures(int shaderStage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
                          bool hasMipMaps, int colorSpace, int compareMode) override;
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
                         int height, int format, int mipCount, uint32_t uploadFlags, int colorSpace,
                         int usageMode) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
                                int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
                           int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int colorSpace,
                             int& tileWidth, int& tileHeight) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
                                 size_t dataSize, int rowPitch) override;
    void RegisterNativeTexture(TextureID texture, void* nativeTexture, intptr_t dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void* GetNativeTexturePointer(TextureID texture) override;
    // The existing record, else a new one named by glGenTextures.
    GLTextureRecord& GetOrCreateGLTexture(TextureID texture, int dimension);

    // The back-buffer records are the device's own, of its surface size (the base made smaller ones before this
    // device's size was known).
    RenderSurface* GetBackBufferColorSurface() override { return &m_BackBufferSurfaces[0]; }
    RenderSurface* GetBackBufferDepthSurface() override { return &m_BackBufferSurfaces[1]; }
    void SetBackBufferSurfaces(const RenderSurface* color, const RenderSurface* depth) override;
    void SetRenderTargets(const RenderTargetSetup& setup) override;
    RenderSurface* GetActiveRenderColorSurface(int index) const override;
    RenderSurface* GetActiveRenderDepthSurface() const override { return m_Active.depth; }
    int GetActiveRenderTargetCount() const override { return m_Active.count; }
    size_t GetRenderSurfaceSize(bool color) const override;
    bool CreateColorSurfacePlatform(RenderSurface* surface, int colorFormat) override;
    bool CreateDepthSurfacePlatform(RenderSurface* surface, int depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurface* surface) override;
    void ResolveColorSurface(RenderSurface* source, RenderSurface* destination) override;
    void ResolveDepthIntoTexture(RenderSurface* color, RenderSurface* depth) override;
    void GrabIntoRenderTexture(RenderSurface* color, RenderSurface* depth, int x, int y, int width,
                               int height) override;
    // The context is the GraphicsContextData of a context handle.
    void MakeContextCurrent(void* context) override;
    void SetStereoTarget(int eye) override;
    void SetShadersMainThread(const ShaderPassPrograms& programs, const GpuProgramParameters* parameters,
                              const ShaderPropertySheet* properties) override;
    // Called by the render thread when it starts: the current context becomes current there.
    void AttachToThread(bool) override;

    const GLStateCache& GetStateCache() const { return m_State; }
    // A program being linked took the GL binding: nothing is current any more.
    void ForgetCurrentProgram();
    // Sends the matrix unless the program's value cache already holds it.
    void UploadMatrixUniform(GLSLProgramGL* program, int location, const Matrix4x4f& matrix);

private:
    struct VertexDeclarations;
    struct ActiveTargets
    {
        RenderSurface* color[kMaxColorRenderTargets] = {};
        int count = 0;
        RenderSurface* depth = nullptr;
        int mipLevel = 0;
        int face = 0;
        int attached = 0; // colour attachments on the render framebuffer
    };

    void BindBufferGL(const BufferGL& buffer);
    void DeleteBufferName(BufferGL& buffer);
    void DestroyBufferStorage();
    void SetVertexArray(int name, int components, int type, int stride, const void* pointer, int target);
    void SetupVertexArrays(const ShaderChannelMap& channels, const VertexChannelsLayout& layout,
                           const VertexStreamSource* streams, int baseVertex, int streamCount);
    void DisableUnusedVertexArrays(uint32_t used);

    GLTextureRecord* FindTexture(TextureID texture);
    void BindTextureForUpload(TextureID texture);
    void BeginTextureUpload(TextureID texture, int dimension, int levels);
    void SetUnpackSettings();
    bool CanDecodeRGBM() const;
    const uint8_t* PrepareUploadLevel(const uint8_t* data, size_t size, int format, int uploadFormat,
                                      const TextureUploadPath& path, int usageMode, int colorSpace, int width,
                                      int height);

    uint32_t EnsureFramebuffer(uint32_t& framebuffer);
    GLuint GetSurfaceTextureName(const RenderSurface* surface);
    GLuint CreateRenderbuffer(const RenderSurface& surface, GLenum internal);
    void BindRenderTargetsGL(int count, RenderSurface* const* colors, RenderSurface* depth, int mipLevel, int face,
                             uint32_t flags);
    bool ReadPixelsGL(int x, int y, int width, int height, GLenum format, GLenum type, void* destination);

    void ApplyFrontFace();
    void ApplySRGBWrite();
    bool AreColorWritesAllowed() const;
    void SendColorMask(int mask);

    const GLLegacyEntryPoints& m_GL;
    // The process's capabilities, which tests may script while the device lives: read at each use, found once.
    const GpuCaps& m_Caps;
    GLStateCache m_State;
    std::map<BlendStateDesc, DeviceBlendStateGL, GLStateDescLess> m_BlendStates;
    std::map<DepthStateDesc, DeviceDepthStateGL, GLStateDescLess> m_DepthStates;
    std::map<StencilStateDesc, DeviceStencilStateGL, GLStateDescLess> m_StencilStates;
    std::map<RasterStateDesc, DeviceRasterStateGL, GLStateDescLess> m_RasterStates;
    const DeviceBlendState* m_CurrentBlend = nullptr;
    const DeviceDepthState* m_CurrentDepth = nullptr;
    const DeviceStencilState* m_CurrentStencil = nullptr;
    const DeviceRasterState* m_CurrentRaster = nullptr;
    bool m_InvertedWinding = false;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    bool m_SRGBSent = false;

    RenderSurface m_BackBufferColorRecord, m_BackBufferDepthRecord;
    Matrix4x4f m_World, m_View, m_Projection, m_ViewProjection;
    RectInt m_Viewport, m_ScissorRect;

    GLSLProgramGL* m_CurrentProgram = nullptr;
    const GpuProgramParamLayout* m_CurrentLayout = nullptr;
    const BuiltinMatrixParams* m_CurrentMatrices = &GetNoBuiltinMatrixParams();
    dynamic_array<uint8_t> m_PerDrawBuffer{kMemGfxDevice};

    VertexDeclarations* m_VertexDeclarations = nullptr;
    bool m_ReportedBadRange = false;
    std::map<TextureID, GLTextureRecord> m_Textures;
    std::map<TextureID, SparseTextureGL> m_SparseTextures;
    dynamic_array<uint8_t> m_UploadPixels{kMemGfxDevice};
    dynamic_array<uint8_t> m_UploadScratch{kMemGfxDevice};
    ActiveTargets m_Active;
    RenderSurfaceGL m_BackBufferSurfaces[2] = {};
};

// The device on a new master context, or null when there is none.
GfxDevice* CreateGfxDeviceGL();

// The debug-output callback: "GLDebug: <source>: <type>(<severity>) <id>: <message>".
void GLDebug(unsigned source, unsigned type, unsigned id, unsigned severity, int length, const char* message,
             const void* userParameter);
