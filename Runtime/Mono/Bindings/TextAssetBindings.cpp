// Internal calls of OrbelEngine.TextAsset: its stored content as text or as a copy of its bytes.
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/TextAsset.h"

#include <cstring>

namespace {
// Content that is no valid UTF-8 gives the empty string.
MonoString* TextAsset_get_text(MonoObject* self)
{
    return ScriptingStringFromUTF8(ScriptingThis<TextAsset>(self).GetScriptText().c_str());
}

MonoArray* TextAsset_get_bytes(MonoObject* self)
{
    const EngineString& content = ScriptingThis<TextAsset>(self).GetScriptText();
    MonoArray* array = NewScriptingArray(GetScriptingManager()->GetCorlibClassCache().byte, content.size());
    if (array && !content.empty())
        std::memcpy(ScriptingArrayElements(array), content.data(), content.size());
    return array;
}

const char* const kTextAssetNames[] = {
    "OrbelEngine.TextAsset::get_text",
    "OrbelEngine.TextAsset::get_bytes",
    nullptr,
};
const void* const kTextAssetFunctions[] = {
    reinterpret_cast<const void*>(&TextAsset_get_text),
    reinterpret_cast<const void*>(&TextAsset_get_bytes),
};
static_assert(sizeof(kTextAssetNames) / sizeof(kTextAssetNames[0]) ==
                  sizeof(kTextAssetFunctions) / sizeof(kTextAssetFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterTextAssetBindings()
{
    RegisterInternalCallFamily(kTextAssetNames, kTextAssetFunctions);
}
