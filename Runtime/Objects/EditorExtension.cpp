#include "Runtime/Objects/EditorExtension.h"

#include "Runtime/Objects/ClassRegistry.h"

void EditorExtension::RegisterClass()
{
    RegisterDerivedClass<EditorExtension, Object>("EditorExtension", false);
}
