#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <utility>
#include <vector>

// The management-instrumentation queries the engine makes: connect to a namespace, then walk the instances of
// a class and read one property of each. Only "root\\cimv2" and "Win32_ComputerSystem" are known: its one
// instance carries "Manufacturer" and "Model" from /sys/class/dmi/id (vendor and product names; serial numbers
// are never read). Tests replace the instances or make the service unavailable.

// One instance: (property, value) pairs; a property that is not listed reads as a null value.
struct WmiInstance
{
    std::vector<std::pair<EngineString, EngineString>> properties;
    // The value of a listed property; false for a null one.
    bool Get(const char* property, EngineString& value) const;
};

// False when the service is unavailable or the namespace unknown.
bool WmiConnectServer(const char* nameSpace);
// The instances of the class (none for an unknown class); false when the enumeration fails.
bool WmiEnumerateInstances(const char* className, std::vector<WmiInstance>& instances);

// Tests: the service's answers instead of the machine's.
struct WmiScript
{
    bool available = true;
    bool failEnumeration = false;
    const char* className = "Win32_ComputerSystem";
    std::vector<WmiInstance> instances;
};
void SetWmiScript(const WmiScript& script);
void ClearWmiScript();
