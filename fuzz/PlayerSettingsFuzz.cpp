// Reads the stored forms of the early settings managers and the time manager, and the time manager's cluster
// state, from arbitrary bytes in both byte orders and through each manager's own layout, then uses what was read.
#include "FuzzSupport.h"
#include "Runtime/Player/PlayerClasses.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Player/Settings/InputManager.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Player/Settings/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/TimeManager.h"

#include <cstddef>
#include <cstdint>

namespace {
const int kClassIDs[] = {PlayerSettings::kClassID,
                         InputManager::kClassID,
                         BuildSettings::kClassID,
                         QualitySettings::kClassID,
                         RuntimeInitializeOnLoadManager::kClassID,
                         TimeManager::kClassID};

void Use(Object& object)
{
    object.CheckConsistency();
    object.AwakeAfterLoad(2);
    if (PlayerSettings* settings = dynamic_cast<PlayerSettings*>(&object))
        settings->IsAspectRatioSupported(settings->defaultScreenWidth, settings->defaultScreenHeight);
    if (BuildSettings* build = dynamic_cast<BuildSettings*>(&object))
        build->GetLevelName(static_cast<int>(build->scenes.size()) - 1);
    if (InputManager* input = dynamic_cast<InputManager*>(&object)) {
        input->ProcessInput(1.0 / 60.0);
        for (const InputAxis& axis : input->GetAxes()) {
            input->GetAxis(axis.GetName().c_str());
            input->GetButton(axis.GetName().c_str());
            input->GetButtonDown(axis.GetName().c_str());
            axis.GetDescriptiveName(true);
        }
    }
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(object, written);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterPlayerClassCallbacks);
    FuzzInput input(data, size);
    const int classID = kClassIDs[input.TakeSize(sizeof(kClassIDs) / sizeof(kClassIDs[0]) - 1)];
    // Beyond the two byte orders: the same bytes through the manager's own layout and as the cluster state.
    ReadObjectInBothByteOrders(classID, input.Rest(), input.RestSize(), Use,
                               [](Object& object, const dynamic_array<uint8_t>& buffer) {
                                   TypeTree tree;
                                   GenerateTypeTree(object, tree);
                                   ReadObjectWithTypeTree(object, tree, buffer);
                                   Use(object);
                                   if (TimeManager* time = dynamic_cast<TimeManager*>(&object)) {
                                       time->ReadClusterState(buffer.data(), buffer.size());
                                       time->Update();
                                       time->StepFixed();
                                   }
                               });
    return 0;
}
