#include "Runtime/Text/Scripting/TextScriptBindings.h"

void RegisterTextGeneratorScriptBindings()
{
}
