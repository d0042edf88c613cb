#include "Runtime/Shaders/Scripting/ScriptingPropertyBlock.h"

#include "Runtime/Mono/ScriptWrappedTransfer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

ShaderPropertySheet* ScriptingPropertyBlockOf(MonoObject* block)
{
    return block ? GetWrappedNative<ShaderPropertySheet>(block) : nullptr;
}

ShaderPropertySheet* ScriptingPropertyBlockForDraw(MonoObject* block)
{
    ShaderPropertySheet* sheet = ScriptingPropertyBlockOf(block);
    if (sheet)
        sheet->ComputeHash();
    return sheet;
}
