#include "Runtime/Mono/MonoClasses.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/RuntimeInitializeOnLoad.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/ClassRegistry.h"

void RegisterMonoClassCallbacks()
{
    RegisterClassCallbacks(TextAsset::kClassID, &TextAsset::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(MonoScript::kClassID, &MonoScript::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(MonoBehaviour::kClassID, &MonoBehaviour::RegisterClass, &MonoBehaviour::InitializeClass,
                           nullptr, nullptr);
    // The manager's class start-up also hooks the start-up methods into the first scene's awakening.
    RegisterClassCallbacks(MonoManager::kClassID, &MonoManager::RegisterClass, &RegisterRuntimeInitializeOnLoadHandlers,
                           nullptr, &UnregisterRuntimeInitializeOnLoadHandlers);
}
