#pragma once

#include "Platform/D3D11/D3D11StandIn.h"
#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GpuCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDeviceD3D11/D3D11Context.h"
#include "Runtime/GfxDeviceD3D11/GfxDeviceD3D11.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A fresh stand-in machine per test; the device made through the creator is destroyed at the end, after which
// nothing the back-end made may still be alive.
class D3D11Test : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetD3D11StandIn();
        ForgetD3D11Libraries();
        m_SavedCaps = GetGpuCaps();
        GetGpuCaps().Initialize();
        TextureIdMap::Initialize();
        SetCommandLine({});
    }

    void TearDown() override
    {
        DestroyDevice();
        EXPECT_EQ(ReportLiveD3D11Objects(), std::vector<std::string>());
        TextureIdMap::Uninitialize();
        GetGpuCaps() = m_SavedCaps;
        SetupCommandLine(0, nullptr);
        ResetD3D11StandIn();
    }

    void SetCommandLine(std::vector<std::string> options)
    {
        m_Arguments = std::move(options);
        m_Arguments.insert(m_Arguments.begin(), "player");
        m_ArgumentPointers.clear();
        for (const std::string& argument : m_Arguments)
            m_ArgumentPointers.push_back(argument.c_str());
        SetupCommandLine(int(m_ArgumentPointers.size()), m_ArgumentPointers.data());
    }

    GfxDeviceD3D11* CreateDevice()
    {
        m_Device = static_cast<GfxDeviceD3D11*>(CreateGfxDeviceD3D11());
        return m_Device;
    }

    void DestroyDevice()
    {
        if (m_Device)
            DeleteWithLabel(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }

    // The device with a window of that size and one sample.
    GfxDeviceD3D11& DeviceWithWindow(int width = 64, int height = 32)
    {
        GfxDeviceD3D11* device = CreateDevice();
        EXPECT_NE(device, nullptr);
        int samples = 1;
        int outputs[4];
        EXPECT_TRUE(
            device->SetBackBufferSize(&m_Window, width, height, width, height, 60, false, false, 1, &samples, outputs));
        return *device;
    }

    static ID3D11Texture2D* TextureOf(TextureID texture)
    {
        const auto* record = static_cast<const TextureD3D11*>(TextureIdMap::Find(texture));
        return record ? static_cast<ID3D11Texture2D*>(record->resource) : nullptr;
    }

    static std::vector<uint8_t> SubresourceBytes(ID3D11Resource* resource, UINT subresource)
    {
        const D3D11Subresource& sub = resource->GetSubresources()[subresource];
        const uint8_t* begin = resource->GetBytes().data() + sub.offset;
        return std::vector<uint8_t>(begin, begin + size_t(sub.depthPitch) * sub.depth);
    }

    static size_t CountRefusals()
    {
        size_t count = 0;
        for (const std::string& line : GetD3D11CallLog())
            count += line.find(" refused: ") != std::string::npos ? 1 : 0;
        return count;
    }

    GfxDeviceD3D11* m_Device = nullptr;
    int m_Window = 0;
    GpuCaps m_SavedCaps;
    std::vector<std::string> m_Arguments;
    std::vector<const char*> m_ArgumentPointers;
};
