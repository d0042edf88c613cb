// Reads a flare asset's and a lens flare's stored forms from arbitrary bytes in both byte orders; whatever the
// values, every element of the flare (its first 64, as drawn) turns into a quad of the vertex job, and the lens
// flare's fields go into a manager entry and out again.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Renderers/Flares/Flare.h"
#include "Runtime/Renderers/Flares/FlareManager.h"
#include "Runtime/Renderers/Flares/LensFlare.h"

#include <algorithm>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void ExerciseFlare(Flare& flare)
{
    const size_t count = std::min<size_t>(flare.m_Elements.size(), FlareManager::kMaxElementsPerBatch);
    for (size_t index = 0; index < count; ++index) {
        FlareQuad quad{flare.m_Elements[index],
                       0.5f,
                       ColorRGBAf(1, 1, 1, 1),
                       flare.m_TextureLayout,
                       Vector3f(0.3f, -0.2f, 2.0f),
                       0.125f,
                       0.125f,
                       uint32_t(index) * 4};
        FlareVertex vertices[4];
        uint16_t indices[6];
        for (bool linear : {false, true})
            WriteFlareQuad(quad, linear, linear, vertices, indices);
        Check(indices[5] == uint16_t(index * 4 + 3));
    }
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(flare, written);
}

void ExerciseLensFlare(LensFlare& lens)
{
    FlareManager& manager = FlareManager::Get();
    const int handle = manager.AddFlare();
    manager.UpdateFlare(handle, lens.GetFlare(), Vector3f(), lens.m_Directional, lens.m_Brightness, lens.m_Color,
                        lens.m_FadeSpeed, lens.m_IgnoreLayers);
    Check(manager.GetEntries()[size_t(handle)].ignoreLayers == lens.m_IgnoreLayers);
    manager.DeleteFlare(handle);
    Check(manager.AddFlare() == handle);
    manager.DeleteFlare(handle);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(lens, written);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterFlareClassCallbacks);
    ReadObjectInBothByteOrders<Flare>(Flare::kClassID, data, size, ExerciseFlare);
    ReadObjectInBothByteOrders<LensFlare>(LensFlare::kClassID, data, size, [](LensFlare& lens) {
        DetachStoredComponent(lens);
        ExerciseLensFlare(lens);
    });
    return 0;
}
