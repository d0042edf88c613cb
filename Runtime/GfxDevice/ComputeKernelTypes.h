#pragma once

#include "Runtime/Foundation/Strings/FastPropertyName.h"

#include <cstdint>
#include <vector>

// What a compute shader stores per renderer and hands to the device when it builds a kernel: the device's
// reflection may fill or rebind these lists, so they live at the device level. The Transfer members name the
// stored fields in order.

struct ComputeBufferCounter
{
    int bindpoint = -1;
    int offset = -1;
    static const char* GetTypeString() { return "ComputeBufferCounter"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bindpoint, "bindpoint");
        transfer.Transfer(offset, "offset");
    }
};

struct ComputeShaderResource
{
    FastPropertyName name;
    FastPropertyName generatedName;
    int bindPoint = 0;
    ComputeBufferCounter counter;
    static const char* GetTypeString() { return "ComputeShaderResource"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(generatedName, "generatedName");
        transfer.Transfer(bindPoint, "bindPoint");
        transfer.Transfer(counter, "counter");
    }
};

struct ComputeShaderBuiltinSampler
{
    int sampler = 0;
    int bindPoint = 0;
    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sampler, "sampler");
        transfer.Transfer(bindPoint, "bindPoint");
    }
};

struct ComputeShaderParam
{
    FastPropertyName name;
    int type = 0;
    int offset = 0;
    int arraySize = 0;
    int rowCount = 0;
    int colCount = 0;
    static const char* GetTypeString() { return "ComputeShaderParam"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(type, "type");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(arraySize, "arraySize");
        transfer.Transfer(rowCount, "rowCount");
        transfer.Transfer(colCount, "colCount");
    }
};

struct ComputeShaderCB
{
    FastPropertyName name;
    int byteSize = 0;
    std::vector<ComputeShaderParam> params;
    static const char* GetTypeString() { return "ComputeShaderCB"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(byteSize, "byteSize");
        transfer.Transfer(params, "params");
    }
};

struct ComputeShaderKernel
{
    FastPropertyName name;
    std::vector<ComputeShaderResource> cbs;
    std::vector<ComputeShaderResource> textures;
    std::vector<ComputeShaderBuiltinSampler> builtinSamplers;
    std::vector<ComputeShaderResource> inBuffers;
    std::vector<ComputeShaderResource> outBuffers;
    std::vector<uint8_t> code;
    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(cbs, "cbs");
        transfer.Transfer(textures, "textures");
        transfer.Transfer(builtinSamplers, "builtinSamplers");
        transfer.Transfer(inBuffers, "inBuffers");
        transfer.Transfer(outBuffers, "outBuffers");
        transfer.Transfer(code, "code");
        transfer.Align();
    }
};

// Base types of a resolved value parameter.
enum ComputeParamType
{
    kComputeParamFloat = 0,
    kComputeParamInt = 1,
    kComputeParamUInt = 2,
};

// A value parameter the device sets per program (renderers without constant buffers for compute): the name
// first, the rest the device's.
struct ComputeResolvedParam
{
    FastPropertyName name;
    int location = -1;
    int arraySize = 1;
    int type = kComputeParamFloat;
    int rowCount = 1;
    int colCount = 1;
};
