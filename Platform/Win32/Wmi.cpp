#include "Platform/Win32/Wmi.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {
constexpr const char* kCimNamespace = "root\\cimv2";
constexpr const char* kComputerSystemClass = "Win32_ComputerSystem";
constexpr const char* kDmiFolder = "/sys/class/dmi/id/";
constexpr size_t kLongestDmiText = 256;

std::unique_ptr<WmiScript> g_Script;

// The first line of a DMI text file, at most kLongestDmiText bytes; empty when it cannot be read.
EngineString ReadDmiText(const char* name)
{
    const EngineString path = EngineString(kDmiFolder) + name;
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return EngineString();
    char buffer[kLongestDmiText + 1] = {};
    const size_t read = std::fread(buffer, 1, kLongestDmiText, file);
    std::fclose(file);
    EngineString text(buffer, read);
    const size_t end = text.find('\n');
    return end == EngineString::npos ? text : text.substr(0, end);
}

WmiInstance MachineComputerSystem()
{
    WmiInstance instance;
    const EngineString vendor = ReadDmiText("sys_vendor");
    const EngineString product = ReadDmiText("product_name");
    if (!vendor.empty())
        instance.properties.emplace_back("Manufacturer", vendor);
    if (!product.empty())
        instance.properties.emplace_back("Model", product);
    return instance;
}
} // namespace

bool WmiInstance::Get(const char* property, EngineString& value) const
{
    for (const auto& [name, text] : properties) {
        if (name == property) {
            value = text;
            return true;
        }
    }
    return false;
}

bool WmiConnectServer(const char* nameSpace)
{
    if (g_Script && !g_Script->available)
        return false;
    return nameSpace && std::strcmp(nameSpace, kCimNamespace) == 0;
}

bool WmiEnumerateInstances(const char* className, std::vector<WmiInstance>& instances)
{
    instances.clear();
    if (!className)
        return false;
    if (g_Script) {
        if (g_Script->failEnumeration)
            return false;
        if (std::strcmp(className, g_Script->className) == 0)
            instances = g_Script->instances;
        return true;
    }
    if (std::strcmp(className, kComputerSystemClass) == 0)
        instances.push_back(MachineComputerSystem());
    return true;
}

void SetWmiScript(const WmiScript& script)
{
    g_Script = std::make_unique<WmiScript>(script);
}

void ClearWmiScript()
{
    g_Script.reset();
}
