#pragma once

#include "Platform/D3D11/D3D11Objects.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <cstring>

// Orders keys as their bytes in memory order (unsigned), so every key must be fully zero-initialised.
template <typename T> struct ByteLess
{
    bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) < 0; }
};

// A blend description with its API object (null when creation failed: the API's default is bound then).
struct DeviceBlendStateD3D11 : DeviceBlendState
{
    ID3D11BlendState* object = nullptr;
};

// What makes one rasterizer object: the engine's raster state with the device-wide overrides folded in.
struct D3D11RasterKey
{
    int32_t cullMode;
    int32_t depthBias;
    float slopeScaledDepthBias;
    uint8_t swapFaces;
    uint8_t flipY;
    uint8_t wireframe;
    uint8_t scissor;
};
static_assert(sizeof(D3D11RasterKey) == 16, "three words and four bytes");

// What makes one depth-stencil object; zero descriptions stand for "none set".
struct D3D11DepthStencilKey
{
    DepthStateDesc depth;
    uint8_t padding0[2];
    StencilStateDesc stencil;
    uint8_t swapFaces;
    uint8_t padding1[3];
};
static_assert(sizeof(D3D11DepthStencilKey) == 20, "two, two, twelve and four bytes");

// Engine codes to the interface's values (tables of the back-end).
D3D11_BLEND GetD3D11BlendFactor(int code, bool alpha);
D3D11_BLEND_OP GetD3D11BlendOp(int code);
D3D11_COMPARISON_FUNC GetD3D11CompareFunction(int code);
D3D11_STENCIL_OP GetD3D11StencilOp(int code);
// Engine write mask (8 red, 4 green, 2 blue, 1 alpha) to the interface's bits.
uint8_t GetD3D11ColorWriteMask(uint32_t engineMask);
