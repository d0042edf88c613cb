#pragma once

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"

// A device program that binds nothing.
class AcceptedGpuProgram : public GpuProgram
{
public:
    void ApplyGpuProgram(const GpuProgramParamLayout&, const uint8_t*, size_t) override {}
};

// A recording device that makes a program of every code it is given.
class AcceptingDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    GpuProgram* CreateGpuProgram(int, const void*, size_t, GpuProgramInfo&) override
    {
        return new AcceptedGpuProgram();
    }
};
