#pragma once

#include "Runtime/Occlusion/OcclusionShadowCuller.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

// Buffers for the tests and benchmarks of what follows a camera query: depth buffers filled by hand, cullers in
// 16-aligned heap memory, and the receiver-map test written plainly.

// A valid buffer of the camera over the whole screen with every pixel at depth.
inline std::unique_ptr<VisibleDepthBuffer> FilledBuffer(const OcclusionCamera& camera, float depth)
{
    auto buffer = std::make_unique<VisibleDepthBuffer>();
    InitVisibleDepthBuffer(buffer.get());
    BuildPreparedView(&buffer->camera, &camera, 0, 0, 1, 0);
    buffer->valid = 1;
    buffer->page = buffer->inlinePage;
    for (float& value : buffer->inlinePage)
        value = depth;
    return buffer;
}

struct CullerDeleter
{
    void operator()(ShadowCasterCuller* culler) const { ::operator delete(culler, std::align_val_t(16)); }
};
using CullerPtr = std::unique_ptr<ShadowCasterCuller, CullerDeleter>;

inline CullerPtr NewCuller()
{
    CullerPtr culler(
        static_cast<ShadowCasterCuller*>(::operator new(sizeof(ShadowCasterCuller), std::align_val_t(16))));
    InitShadowCasterCuller(culler.get());
    return culler;
}

// Whether a receiver texel under the box's light clip rectangle lies deeper than the box's nearest light depth: the
// eight corners through the row form one by one, then every texel.
inline bool PlainReceiverBehind(const ShadowCasterCuller& culler, const float low[3], const float high[3])
{
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (int corner = 0; corner < 8; ++corner) {
        const float p[3] = {(corner & 1) ? high[0] : low[0], (corner & 2) ? high[1] : low[1],
                            (corner & 4) ? high[2] : low[2]};
        for (int row = 0; row < 3; ++row) {
            const float value = OcclusionClipRow(culler.lightRows, row, p);
            lo[row] = std::min(lo[row], value), hi[row] = std::max(hi[row], value);
        }
    }
    const int x0 = int(std::clamp(lo[0] * 64 + 64, 0.0f, 128.0f)), y0 = int(std::clamp(lo[1] * 64 + 64, 0.0f, 128.0f));
    const int x1 = int(std::clamp(hi[0] * 64 + 65, 0.0f, 128.0f)), y1 = int(std::clamp(hi[1] * 64 + 65, 0.0f, 128.0f));
    const uint32_t depth = uint32_t(std::clamp(lo[2] * 65534, 0.0f, 65534.0f));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (culler.receivers[y * 128 + x] > depth)
                return true;
    return false;
}
