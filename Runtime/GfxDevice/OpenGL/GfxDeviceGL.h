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
struct GpuCaps;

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
    // The pixels of the buffer being drawn, rows from the bottom as the image keeps them.
    bool ReadbackImage(ImageBuffer& image, int x, int y, int width, int height, int destX, int destY) override;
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
};

// The device on a new master context, or null when there is none.
GfxDevice* CreateGfxDeviceGL();

// The debug-output callback: "GLDebug: <source>: <type>(<severity>) <id>: <message>".
void GLDebug(unsigned source, unsigned type, unsigned id, unsigned severity, int length, const char* message,
             const void* userParameter);
