#include "Runtime/Objects/NamedObject.h"

#include "Runtime/Objects/ClassRegistry.h"

void NamedObject::SetName(const char* name)
{
    if (!name)
        name = "";
    if (m_Name == name)
        return;
    m_Name = name;
}

void NamedObject::RegisterClass()
{
    RegisterDerivedClass<NamedObject, EditorExtension>("NamedObject", true);
}
