#pragma once

#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/GfxDeviceD3D11/DXBCContainer.h"
#include "Runtime/GfxDeviceD3D11/GpuProgramD3D11.h"
#include "Runtime/GfxDeviceD3D11/Tests/Device/D3D11TestFixture.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A device with an 800x600 window, and the programs and buffers a test makes, released before the device.
class DrawingTest : public D3D11Test
{
protected:
    void TearDown() override
    {
        m_Programs.clear();
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        m_Buffers.clear();
        D3D11Test::TearDown();
    }

    GfxDeviceD3D11& Device(int width = 800, int height = 600) { return DeviceWithWindow(width, height); }

    // A compiled vertex-program blob (flag byte, then a container) whose input signature reads the semantics;
    // `salt` makes the shader body differ.
    static std::vector<uint8_t> VertexBlob(const std::vector<std::string>& inputs, uint32_t salt = 0)
    {
        std::vector<uint8_t> signature(8 + 8 + 24 * inputs.size());
        const uint32_t count = uint32_t(inputs.size());
        const uint32_t eight = 8;
        std::memcpy(signature.data() + 8, &count, 4);
        std::memcpy(signature.data() + 12, &eight, 4);
        for (size_t i = 0; i < inputs.size(); ++i) {
            const uint32_t nameOffset = uint32_t(signature.size() - 8);
            std::memcpy(signature.data() + 8 + 8 + 24 * i, &nameOffset, 4);
            signature.insert(signature.end(), inputs[i].begin(), inputs[i].end());
            signature.push_back(0);
        }
        while (signature.size() % 4)
            signature.push_back(0);
        const uint32_t isgn = MakeDXBCFourCC('I', 'S', 'G', 'N');
        const uint32_t signatureSize = uint32_t(signature.size() - 8);
        std::memcpy(signature.data(), &isgn, 4);
        std::memcpy(signature.data() + 4, &signatureSize, 4);
        uint8_t body[12] = {};
        const uint32_t shdr = MakeDXBCFourCC('S', 'H', 'D', 'R');
        const uint32_t bodySize = 4;
        std::memcpy(body, &shdr, 4);
        std::memcpy(body + 4, &bodySize, 4);
        std::memcpy(body + 8, &salt, 4);
        const DXBCChunkHeader* chunks[] = {reinterpret_cast<const DXBCChunkHeader*>(signature.data()),
                                           reinterpret_cast<const DXBCChunkHeader*>(body)};
        std::vector<uint8_t> container;
        BuildDXBCContainer(chunks, 2, container);
        container.insert(container.begin(), uint8_t(0));
        return container;
    }

    GpuProgramD3D11* MakeProgram(int type, const std::vector<uint8_t>& blob)
    {
        m_Programs.push_back(std::make_unique<GpuProgramD3D11>(type, blob.data(), blob.size()));
        return m_Programs.back().get();
    }
    GpuProgramD3D11* MakeVertexProgram(const std::vector<std::string>& inputs, uint32_t salt = 0)
    {
        return MakeProgram(kGpuProgramD3D11Vertex40, VertexBlob(inputs, salt));
    }
    GpuProgramD3D11* MakeProgram(int type)
    {
        const uint8_t blob[] = {0, uint8_t(type), 2, 3};
        return MakeProgram(type, std::vector<uint8_t>(blob, blob + sizeof(blob)));
    }

    GfxBuffer* MakeBuffer(bool index, int usage, size_t size, const void* data = nullptr)
    {
        GfxBuffer* buffer = index ? m_Device->CreateIndexBuffer() : m_Device->CreateVertexBuffer();
        m_Buffers.push_back(buffer);
        m_Device->UpdateBuffer(buffer, usage, 1, size, data, 0);
        return buffer;
    }

    // The layout of float positions (and optionally UVs) in stream 0.
    static VertexChannelsLayout PositionLayout(bool uv = false)
    {
        VertexChannelsLayout layout = {};
        layout.channels[kShaderChannelVertex] = {0, 0, 0, 3};
        if (uv)
            layout.channels[kShaderChannelTexCoord0] = {0, 12, 0, 2};
        return layout;
    }

    static ID3D11DeviceContext* Context() { return GetD3D11Context(); }

    std::vector<std::unique_ptr<GpuProgramD3D11>> m_Programs;
    std::vector<GfxBuffer*> m_Buffers;
};
