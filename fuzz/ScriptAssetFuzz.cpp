// Reads the stored forms of the scripting classes (text asset, script, script component, script manager) from
// arbitrary bytes, in the file's own byte order and in the other one, then asks each for what it read.
#include "FuzzSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"

#include <cstddef>
#include <cstdint>

namespace {
size_t Exercise(Object& object)
{
    size_t seen = 0;
    if (TextAsset* text = dynamic_cast<TextAsset*>(&object))
        seen += text->GetScriptText().size() + text->GetPathName().size() + text->GetScriptClassName().size();
    if (MonoScript* script = dynamic_cast<MonoScript*>(&object))
        seen += script->GetScriptFullClassName().size() + script->GetAssemblyName().size();
    if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(&object))
        seen += behaviour->GetScriptFullClassName().size() + std::char_traits<char>::length(behaviour->GetName());
    if (MonoManager* manager = dynamic_cast<MonoManager*>(&object))
        seen += manager->GetAssemblyNames().size() + manager->GetScripts().size();
    return seen;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterMonoClassCallbacks);
    if (size < 1)
        return 0;
    static const int kClasses[] = {TextAsset::kClassID, MonoScript::kClassID, MonoBehaviour::kClassID,
                                   MonoManager::kClassID};
    const int classID = kClasses[data[0] % (sizeof(kClasses) / sizeof(kClasses[0]))];
    volatile size_t seen = 0;
    ReadObjectInBothByteOrders(classID, data + 1, size - 1, [&](Object& object) { seen = seen + Exercise(object); });
    return 0;
}
