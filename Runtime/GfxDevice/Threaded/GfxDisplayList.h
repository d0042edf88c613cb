#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DisplayList.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

#include <cstdint>

class GfxDeviceClient;
class StreamRingBuffer;

// A recorded run of the client's commands, ending with EndDisplayList, replayed by the worker. Values that may
// differ between replays are patched in first: each patch names where its value lies in the recorded bytes.
class GfxDisplayList : public DisplayList
{
public:
    GfxDisplayList(GfxDeviceClient& client, const void* bytes, size_t byteCount, const DisplayListPatches& patches);
    // Drops the references on the lists this one calls.
    ~GfxDisplayList() override;

    void Call(const ShaderPropertySheet* globalProperties) override;

    const uint8_t* GetBytes() const { return m_Bytes.data(); }
    size_t GetByteCount() const { return m_Bytes.size(); }
    const DisplayListPatches& GetPatches() const { return m_Patches; }
    // The bytes the patch values take in the stream after a call.
    size_t GetPatchValueBytes() const;

    // Client side, after CallDisplayList: each kind's values in one run.
    void WritePatchValues(StreamRingBuffer& stream, const ShaderPropertySheet* sheet) const;
    // Unthreaded: the same values straight into the recorded bytes.
    void ApplyPatchesInPlace(const ShaderPropertySheet* sheet);
    // Worker side: the values that WritePatchValues wrote, into the recorded bytes.
    void ApplyPatchesFromStream(StreamRingBuffer& stream);

    // The lists this one's recording called: it holds one reference on each for as long as it lives, and every
    // replay of it takes one more for the worker.
    dynamic_array<GfxDisplayList*> innerLists{kMemGfxDevice};
    bool shadersSet = false;
    uint8_t stageActive[kShaderStageCount] = {};
    int stencilRef = 0;

private:
    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t> m_Bytes;
    DisplayListPatches m_Patches;
};

// Value sizes of the five patch kinds, in the order they travel: float, vector, matrix, texture, buffer.
constexpr size_t kDisplayListPatchKinds = 5;
constexpr size_t kDisplayListPatchValueBytes[kDisplayListPatchKinds] = {4, 16, 64, 12, 4};
