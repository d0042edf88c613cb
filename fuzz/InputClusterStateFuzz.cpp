// Reads the input manager's cluster snapshot from arbitrary bytes; a snapshot that is taken must write back to
// bytes that read again to the same snapshot, and the state it made must serve a frame and the queries.
#include "FuzzSupport.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/Settings/InputManager.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
dynamic_array<uint8_t> WriteSnapshot(InputManager& input)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    input.WriteClusterStateToBuffer(bytes);
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterPlayerClassCallbacks);
    auto* input = static_cast<InputManager*>(
        ProduceObject(InputManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);
    if (input->ReadClusterStateFromBuffer(bytes)) {
        const dynamic_array<uint8_t> written = WriteSnapshot(*input);
        auto* copy = static_cast<InputManager*>(
            ProduceObject(InputManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        if (!copy->ReadClusterStateFromBuffer(written))
            std::abort();
        const dynamic_array<uint8_t> again = WriteSnapshot(*copy);
        if (again.size() != written.size() || !std::equal(again.begin(), again.end(), written.begin()))
            std::abort();
        DeleteObject(copy);
        input->ProcessInput(1.0 / 60.0);
        for (const InputAxis& axis : input->GetAxes()) {
            const char* name = axis.GetName().c_str();
            input->GetAxis(name);
            input->GetAxisRaw(name);
            input->GetButton(name);
            input->GetButtonDown(name);
            input->GetButtonUp(name);
        }
        int code = 0;
        input->FindKeyDownThisFrame(code);
        input->ClearFrameInput();
    }
    DeleteObject(input);
    return 0;
}
