#pragma once

// Per-frame geometry space that every device owns. Only what the device base calls is declared here; concrete
// buffers add the chunk operations.
class DynamicGeometryBuffer
{
public:
    DynamicGeometryBuffer() = default;
    virtual ~DynamicGeometryBuffer() = default;
    DynamicGeometryBuffer(const DynamicGeometryBuffer&) = delete;
    DynamicGeometryBuffer& operator=(const DynamicGeometryBuffer&) = delete;

    virtual void ResetForFrame(int frame) = 0;
};
