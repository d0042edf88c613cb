#pragma once

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"

#include <cstdint>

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

// The device of renderer kind 0: a legacy OpenGL context of level 5 over the context module. Creation, reset,
// presentation and destruction live here; operations it does not take over yet answer as the null device does.
class GfxDeviceGL : public NullGfxDevice
{
public:
    GfxDeviceGL();
    ~GfxDeviceGL() override;

    void InvalidateState() override;
    int GetApiLevel() const override { return 5; }
    bool RendersOnOtherThread() const override { return false; }
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    void FinishRendering() override;
    // The context is the GraphicsContextData of a context handle.
    void MakeContextCurrent(void* context) override;
    void SetStereoTarget(int eye) override;
    void SetShadersMainThread(const ShaderPassPrograms& programs, const GpuProgramParameters* parameters,
                              const ShaderPropertySheet* properties) override;
    // Called by the render thread when it starts: the current context becomes current there.
    void AttachToThread(bool) override;

    const GLStateCache& GetStateCache() const { return m_State; }

private:
    void ApplyFrontFace();

    GLStateCache m_State;
    bool m_InvertedWinding = false;
    bool m_Wireframe = false;
};

// The device on a new master context, or null when there is none.
GfxDevice* CreateGfxDeviceGL();

// The debug-output callback: "GLDebug: <source>: <type>(<severity>) <id>: <message>".
void GLDebug(unsigned source, unsigned type, unsigned id, unsigned severity, int length, const char* message,
             const void* userParameter);
