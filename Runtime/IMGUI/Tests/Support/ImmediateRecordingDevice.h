#pragma once

#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

#include <cmath>
#include <string>
#include <vector>

// Keeps the immediate-mode calls as text, rounded to whole numbers (colours in 0..255), over an 800 x 600 target:
// what the GUI texture routine draws, for its own tests and its callers'.
class ImmediateRecordingDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    std::vector<std::string> immediate;

    void ImmediateColor(float r, float g, float b, float a) override
    {
        immediate.push_back("color " + Whole(r * 255.0f) + " " + Whole(g * 255.0f) + " " + Whole(b * 255.0f) + " " +
                            Whole(a * 255.0f));
    }
    void ImmediateTexCoordAll(float x, float y, float) override { m_TexCoord = Whole(x) + "," + Whole(y); }
    void ImmediateVertex(float x, float y, float) override
    {
        immediate.push_back(Whole(x) + "," + Whole(y) + " uv " + m_TexCoord);
    }
    void ImmediateBegin(int topology, const ShaderChannelMap*) override
    {
        immediate.push_back("begin " + std::to_string(topology));
    }
    void ImmediateEnd() override { immediate.push_back("end"); }

    // The active target: an 800 x 600 surface.
    RenderSurface* GetActiveRenderColorSurface(int) const override { return &m_Target; }

private:
    static RenderSurface MakeTarget()
    {
        RenderSurface target = {};
        target.width = 800;
        target.height = 600;
        return target;
    }
    mutable RenderSurface m_Target = MakeTarget();
    static std::string Whole(float value) { return std::to_string(static_cast<int>(std::lround(value))); }
    std::string m_TexCoord;
};
