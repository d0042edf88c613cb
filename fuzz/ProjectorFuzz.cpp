// Reads a projector's stored form from arbitrary bytes in both byte orders. Whatever the values, the consistency
// check keeps the planes apart and the sizes off zero for finite values, and the projection data is made and a
// receiver drawn on the recording device without fault.
#include "fuzz/FuzzSupport.h"
#include "fuzz/RecordingDeviceFuzzSupport.h"

#include "Runtime/Culling/RenderNodeSource.h"
#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Renderers/Projector.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

class Receiver : public RenderNodeSource
{
public:
    Receiver() : RenderNodeSource(kRendererMesh) {}
    void BecameVisible() override {}
    void BecameInvisible() override {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 2; }
    int GetMaterialInstanceID(int index) const override { return index == 0 ? 0 : 123456; }
};

bool Finite(float value)
{
    return std::isfinite(value);
}

void Exercise(Projector& projector)
{
    DetachStoredComponent(projector);
    projector.CheckConsistency();
    if (Finite(projector.m_NearClipPlane) && Finite(projector.m_FarClipPlane)) {
        if (projector.m_Orthographic)
            // Far from 0 the 0.01 step is lost to rounding.
            Check(std::fabs(projector.m_FarClipPlane - projector.m_NearClipPlane) >= 0.0099f ||
                  std::fabs(projector.m_NearClipPlane) > 100.0f);
        else
            Check(projector.m_NearClipPlane >= 0.01f);
    }
    for (float value : {projector.m_FieldOfView, projector.m_AspectRatio, projector.m_OrthographicSize})
        Check(!Finite(value) || std::fabs(value) >= 1e-8f);
    ProjectorData data;
    projector.ComputeProjectorData(data);
    static Receiver receiver;
    ShaderPassContext context;
    projector.DrawReceiver(receiver, data, context);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(projector, written);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterProjectorClassCallbacks);
    QuietRecordingDeviceOnce();
    ReadObjectInBothByteOrders<Projector>(Projector::kClassID, data, size, Exercise);
    return 0;
}
