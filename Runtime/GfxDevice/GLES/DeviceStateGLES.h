#pragma once

#include "Runtime/GfxDevice/GLES/GLTranslationTables.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstring>
#include <map>

class GLApi;

// The description is its own GL form.
struct RasterStateGLES : DeviceRasterState
{
    bool valid = true;
};

RasterStateGLES ConvertRasterState(const RasterStateDesc& desc);

// One GL-form state object per distinct description, compared byte by byte. Nodes never move or go away while
// the cache lives, so the device keeps plain pointers to them and compares those first.
template <typename Desc, typename State> class GLStateCache
{
public:
    using Convert = State (*)(const Desc&);

    explicit GLStateCache(Convert convert) : m_Convert(convert) {}

    const State* Find(const Desc& desc)
    {
        auto found = m_Entries.find(desc);
        if (found == m_Entries.end())
            found = m_Entries.emplace(desc, m_Convert(desc)).first;
        return &found->second;
    }
    size_t GetCount() const { return m_Entries.size(); }

private:
    struct BytesLess
    {
        bool operator()(const Desc& a, const Desc& b) const { return std::memcmp(&a, &b, sizeof(Desc)) < 0; }
    };

    std::map<Desc, State, BytesLess> m_Entries;
    Convert m_Convert;
};

// The four caches of GL-form render states, one per kind.
struct RenderStateCachesGLES
{
    GLStateCache<BlendStateDesc, BlendStateGLES> blend{&ConvertBlendState};
    GLStateCache<DepthStateDesc, DepthStateGLES> depth{&ConvertDepthState};
    GLStateCache<StencilStateDesc, StencilStateGLES> stencil{&ConvertStencilState};
    GLStateCache<RasterStateDesc, RasterStateGLES> raster{&ConvertRasterState};
};

// The state the device and its companions (draw path, programs, framebuffer state) share on the current
// context: what has been applied to GL, so that only what differs is sent. A plain record; each area adds its
// own fields.
class DeviceStateGLES
{
public:
    DeviceStateGLES() = default;
    DeviceStateGLES(const DeviceStateGLES&) = delete;
    DeviceStateGLES& operator=(const DeviceStateGLES&) = delete;

    // Enters the defaults into the caches: the depth state that tests and writes nothing, the blend state with no
    // colour output, and what GL holds after GLApi::InvalidateState.
    void InitDefaults();
    // After GLApi::InvalidateState (invalidation, context switch): the current objects are what GL now holds.
    void ResetCurrentObjects();

    GLApi* api = nullptr;

    // Variants the device derives itself (write masks forced, overrides applied, the defaults).
    RenderStateCachesGLES caches;

    // Last applied to GL.
    const DepthStateGLES* depth = nullptr;
    const StencilStateGLES* stencil = nullptr;
    const BlendStateGLES* blend = nullptr;
    const RasterStateGLES* raster = nullptr;

    // Depth testing off, no depth write.
    const DepthStateGLES* defaultDepth = nullptr;
    // Write mask 0, factors One/Zero: every masked blend shares it.
    const BlendStateGLES* noColorBlend = nullptr;
    // GL's state after a reset: opaque blend, stencil off, back-face culling without bias.
    const BlendStateGLES* opaqueBlend = nullptr;
    const StencilStateGLES* stencilOff = nullptr;
    const RasterStateGLES* backCullRaster = nullptr;

    RectInt scissor;
    int stencilReference = 0;
    bool invertedWinding = false;
};

// The state block of the device created last; null before any.
DeviceStateGLES* GetDeviceStateGLES();
void SetDeviceStateGLES(DeviceStateGLES* state);
