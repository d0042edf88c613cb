#pragma once

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

// Old names are looked up under the concrete class of the object, so a base class's rename is registered under
// every registered non-abstract class derived from it, the class itself included.
inline void RegisterRenamedFieldForDerived(const char* className, const char* currentName, const char* oldName)
{
    const int classID = ClassNameToClassID(className);
    if (classID < 0)
        return;
    ClassIDArray derived;
    FindAllDerivedClasses(classID, derived, true);
    for (int derivedID : derived)
        RegisterRenamedField(ClassIDToName(derivedID), currentName, oldName);
}
