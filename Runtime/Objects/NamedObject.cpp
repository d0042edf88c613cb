#include "Runtime/Objects/NamedObject.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferSlots.h"

#include <cstring>

void NamedObject::SetName(const char* name)
{
    if (!name)
        name = "";
    if (std::strcmp(m_Name.c_str(), name) == 0)
        return;
    m_Name.Set(name, GetMemoryLabel());
}

void NamedObject::RegisterClass()
{
    RegisterDerivedClass<NamedObject, EditorExtension>("NamedObject", true);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(NamedObject)
