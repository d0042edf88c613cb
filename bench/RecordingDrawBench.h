#pragma once

#include "Runtime/GfxDevice/Tests/Support/RecordingGfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Tests/Passes/PassTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

// What the benchmarks that draw on the recording device share: objects made in the running model, the draws of a
// frame, and materials whose shaders resolve to one inert pass.

template <typename T> T* Produce()
{
    return static_cast<T*>(ProduceObject(T::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
}

// The draws the device recorded since the last call (the record is emptied, so that it does not grow).
inline size_t TakeDraws(RecordingGfxDevice& device)
{
    const size_t draws = device.draws.size();
    device.draws.clear();
    return draws;
}

// Draws one frame per iteration; the draws of the last.
template <typename Frame> size_t DrawsOfLastFrame(benchmark::State& state, Frame frame)
{
    size_t draws = 0;
    for (auto _ : state) {
        draws = frame();
        benchmark::ClobberMemory();
    }
    return draws;
}

// One parsed shader of one inert pass on the scene's device, answering for the shader instance IDs it is given
// while it lives.
class InertBenchShader
{
public:
    explicit InertBenchShader(GfxDevice& device) : m_Parsed(MakeInertPassShader(device, {1}))
    {
        Current() = this;
        SetMaterialShaderResolver(&Resolve);
    }
    ~InertBenchShader()
    {
        SetMaterialShaderResolver(nullptr);
        Current() = nullptr;
    }
    InertBenchShader(const InertBenchShader&) = delete;
    InertBenchShader& operator=(const InertBenchShader&) = delete;

    void Answer(int instanceID) { m_IDs.push_back(instanceID); }

private:
    static InertBenchShader*& Current()
    {
        static InertBenchShader* current = nullptr;
        return current;
    }
    static bool Resolve(int instanceID, ResolvedMaterialShader& out)
    {
        const InertBenchShader* shader = Current();
        if (!shader || std::find(shader->m_IDs.begin(), shader->m_IDs.end(), instanceID) == shader->m_IDs.end())
            return false;
        out.parsed = shader->m_Parsed.get();
        out.instanceID = instanceID;
        return true;
    }

    std::unique_ptr<ParsedShader> m_Parsed;
    std::vector<int> m_IDs;
};
