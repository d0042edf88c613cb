#pragma once

#include "Runtime/GfxDevice/GLES/ContextStateGLES.h"
#include "Runtime/GfxDevice/GLES/DeviceStateGLES.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// What one GL context keeps apart from the others: objects are not shared between contexts, so each keeps its own
// default vertex array and framebuffer state.
struct ContextRecordGLES
{
    GLDefaultObjects defaults;
    std::unique_ptr<ContextStateGLES> state;
};

// One record per GL context the device made current, keyed by the context's native GL context. The first one ever
// registered is the master entry; key 1 selects it.
class ContextRegistryGLES
{
public:
    using Key = const void*;
    static constexpr uintptr_t kMasterKey = 1;

    // Makes the context of the key the current entry (creating its record on first sight) and brings the
    // wrapper's cache back to that context's objects.
    ContextRecordGLES& Activate(GLApi& api, Key key);
    // The device new framebuffer states belong to, and what they ask of it.
    void SetDevice(GfxDevice* device, ContextStateDeviceHooks hooks);
    // Deletes every context's objects through the wrapper (each context's own objects need it current: the
    // device calls this while the master is current, and contexts of other windows are gone by then).
    void Clear(GLApi& api);

    ContextRecordGLES* GetCurrent() const { return m_Current; }
    ContextRecordGLES* GetMaster() const { return m_Master; }
    size_t GetCount() const { return m_Records.size(); }

private:
    std::map<Key, std::unique_ptr<ContextRecordGLES>> m_Records;
    Key m_CurrentKey = nullptr;
    ContextRecordGLES* m_Current = nullptr;
    ContextRecordGLES* m_Master = nullptr;
    GfxDevice* m_Device = nullptr;
    ContextStateDeviceHooks m_Hooks;
};

// The device of renderer kinds 8, 11 and 17 on an OpenGL ES or core context. Creation, contexts, clearing and the
// frame live here; the operations not taken over yet answer as the null device does.
class GfxDeviceGLES : public NullGfxDevice
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // With the requested feature level; false when no master context could be made (the device is then only
    // fit for destruction).
    bool Init(int level);

    void InvalidateState() override;
    int GetApiLevel() const override;
    bool RendersOnOtherThread() const override { return false; }
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void BeforePluginRender() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void FinishRendering() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    // The context is the GraphicsContextData of a context handle; null selects no handle.
    void MakeContextCurrent(void* context) override;
    int GetDefaultHDRRTFormat() const override;
    void SetStereoTarget(int eye) override;
    void RenderTargetBarrier() override;
    void SetShadersMainThread(const ShaderPassPrograms& programs, const GpuProgramParameters* parameters,
                              const ShaderPropertySheet* properties) override;
    void AttachToThread(bool) override;

    // Render state, viewport, scissor and clear.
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
    void SetDepthBiasOverride(float bias, float slopeBias) override;
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetViewport(const RectInt& rect) override;
    void GetViewport(RectInt* rect) const override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    void GetScissorRect(RectInt* rect) const override;
    // The GL clear once the framebuffer state has bound the target (flags 1 colour, 2 depth, 4 stencil): the
    // write masks are opened for what is cleared, and those variants stay current.
    void ClearBoundTarget(int clearFlags, const float color[4], float depth, int stencil);
    DeviceStateGLES& GetDeviceState() { return m_State; }

    // The window's context becomes current on this thread (a render thread starting).
    void ActivateWindowContext();
    void SetLineSmoothing(bool enabled);

    GLApi& GetApi() { return m_Api; }
    ContextRegistryGLES& GetContextRegistry() { return *m_Contexts; }

    // The framebuffer state of the current context; null before the first context is registered.
    ContextStateGLES* GetCurrentContextState() const;

private:
    void ResetStateForCurrentContext();

    std::unique_ptr<ContextRegistryGLES> m_Contexts;
    GLApi m_Api;
    uint32_t m_MatrixDirtyBits = 0;
    bool m_FirstFramePending = false;
    bool m_Initialized = false;

    // Render state, viewport, scissor and clear.
    // GL was just brought back to its defaults (invalidation, context switch).
    void ResetAppliedRenderState();
    void ApplyRasterVariant(const RasterStateGLES& requested);
    void UpdateSRGBWrite();
    void SendFrontFace();
    DeviceStateGLES m_State;
    RenderStateCachesGLES m_StateObjects;
    // What SetRasterState was last given: the overrides are applied to it, never to a variant already derived.
    const RasterStateGLES* m_RequestedRaster = nullptr;
    RectInt m_Viewport;
    bool m_ScissorEnabled = false;
    bool m_SRGBWriteRequested = false;
    bool m_SRGBWriteApplied = false;
};

// The feature level asked of the context for a renderer kind: 1 for 8, 4 for 11, 13 for 17, 0 otherwise; a forced
// level (non-zero) replaces it.
int GetRequestedLevelGLES(int rendererKind, int forcedLevel);
// The renderer kind a reached level stands for: 8 for level 1, 11 for 2 to 4, 17 for 6 to 13; others keep kind.
int GetRendererKindForLevelGLES(int level, int rendererKind);
// The platform names of named sub-programs at a level ("glcore", "gles", "gles3").
std::vector<std::string> GetDevicePlatformNamesGLES(int level);

// The device for kind 8, 11 or 17 at the requested (or forced) level; null when no context could be made.
GfxDevice* CreateGfxDeviceGLES(GfxRendererKind kind, bool referenceRasterizer);
// Registers the creator for kinds 8, 11 and 17. The sink receives the platform names at creation (the shader
// layer, which sits above the device, hands its setter in).
using DevicePlatformNamesSink = void (*)(std::vector<std::string> names);
void RegisterGfxDeviceGLESCreators(DevicePlatformNamesSink sink);
