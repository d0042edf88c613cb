#pragma once

// A device GPU program. Back-ends derive their program objects from it; the device deletes programs through
// this base.
class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;
};
