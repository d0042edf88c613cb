// Reads arbitrary bytes as a stored compute shader in both byte orders and builds its kernels on the recording
// device (as a Direct3D 11 and as an OpenGL core device): counts and lengths beyond the data are refused, lists
// longer than the kernel tables make no kernels, and every kernel and name can then be bound and dispatched.
#include "FuzzSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Shaders/ComputeShader.h"

#include <cstddef>
#include <cstdint>

namespace {
void Exercise(ComputeShader& shader, RecordingGfxDevice& device)
{
    for (GfxRendererKind kind : {kGfxRendererD3D11, kGfxRendererOpenGLCore}) {
        device.SetRendererKind(kind);
        shader.AwakeAfterLoad(0);
        const float values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
        const ComputeShaderVariant& variant = shader.FindVariant();
        for (int k = 0; k < shader.GetKernelCount() && k < 4; ++k) {
            const ComputeShaderKernel& kernel = variant.kernels[size_t(k)];
            for (const auto* list : {&kernel.textures, &kernel.inBuffers, &kernel.outBuffers})
                for (const ComputeShaderResource& resource : *list) {
                    shader.SetTextureParam(k, resource.name, 5, 2);
                    shader.SetBufferParam(k, resource.name, 6);
                }
            shader.Dispatch(k, 1, 1, 1);
        }
        for (const ComputeShaderCB& cb : variant.constantBuffers)
            for (const ComputeShaderParam& param : cb.params)
                shader.SetValueParam(param.name, sizeof(values), values);
        shader.Dispatch(shader.GetKernelCount(), 1, 1, 1);
        device.ClearCalls();
    }
    shader.DestroyKernels();
    shader.FreeKernels();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool started = false;
    if (!started) {
        InitializeFastPropertyNames();
        started = true;
    }
    StartObjectModelOnce(&RegisterComputeShaderClassCallbacks);
    GpuCaps caps;
    caps.hasComputeShader = true;
    caps.glLevel = 13;
    RecordingGfxDevice device(&caps);
    device.logCalls = false;
    GfxDevice* previous = HasGfxDevice() ? GetGfxDevice() : nullptr;
    SetGfxDevice(&device);
    ReadObjectInBothByteOrders<ComputeShader>(ComputeShader::kClassID, data, size,
                                              [&](ComputeShader& shader) { Exercise(shader, device); });
    SetGfxDevice(previous);
    return 0;
}
