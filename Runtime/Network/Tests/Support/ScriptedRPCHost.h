#pragma once

#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Network/RPCArguments.h"
#include "Runtime/Objects/Component.h"

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

// A scripting double for remote calls: declarations per behaviour and name, and a text line per run, so tests,
// fuzz programs and benchmarks drive packing and invocation without the managed runtime.
class ScriptedRPCHost : public RPCScriptHost
{
public:
    // The type of a kind as the runtime would name it; arrays take their element kind.
    static RPCType Type(RPCKind kind, RPCKind element = RPCKind::kOther)
    {
        static const char* const names[] = {"System.Double",
                                            "System.Boolean",
                                            "System.Byte",
                                            "System.Int32",
                                            "System.Single",
                                            "System.String",
                                            "OrbelEngine.NetworkPlayer",
                                            "OrbelEngine.NetworkViewID",
                                            "OrbelEngine.Vector3",
                                            "OrbelEngine.Quaternion",
                                            "",
                                            "OrbelEngine.NetworkMessageInfo"};
        RPCType type;
        type.kind = kind;
        type.element = element;
        type.typeCode = kind == RPCKind::kArray ? 0x1d : 0x40 + static_cast<int>(kind);
        type.valueType = kind != RPCKind::kString && kind != RPCKind::kArray;
        type.name = kind == RPCKind::kArray ? std::string(names[static_cast<int>(element)]) + "[]"
                                            : names[static_cast<int>(kind)];
        // Struct kinds share one code, so only their class tells them apart.
        if (kind >= RPCKind::kNetworkPlayer && kind <= RPCKind::kQuaternion)
            type.typeCode = 0x11;
        if (kind == RPCKind::kMessageInfo)
            type.typeCode = 0x11;
        return type;
    }

    void Declare(Component& behaviour, const char* name, std::vector<RPCType> parameters,
                 RPCLookup lookup = RPCLookup::kFound, const char* className = "Courier")
    {
        RPCMethod& method = methods[&behaviour][name];
        method.lookup = lookup;
        method.className = className;
        method.parameters = std::move(parameters);
    }

    const RPCMethod& FindMethod(Component& behaviour, const char* name) override
    {
        static const RPCMethod missing;
        auto scripts = methods.find(&behaviour);
        if (scripts == methods.end())
            return missing;
        auto found = scripts->second.find(name);
        return found == scripts->second.end() ? missing : found->second;
    }
    void* NewString(const char* utf8) override { return &strings.emplace_back(utf8); }
    void* NewArray(const RPCType& arrayType, uint32_t count, uint8_t*& storage) override
    {
        std::vector<uint8_t>& array = arrays.emplace_back(RPCArrayElementSize(arrayType.element) * count);
        storage = array.data();
        return &array;
    }
    bool IsThreadAttached() override { return attached; }
    bool Invoke(Component& behaviour, const RPCMethod& method, void** arguments, size_t count) override
    {
        std::string line = std::to_string(IndexOf(behaviour)) + ":";
        for (size_t i = 0; i < count && i < method.parameters.size(); ++i)
            line += (i ? " " : "") + Text(method.parameters[i], arguments[i]);
        runs.push_back(line);
        ++invocations;
        return !raise;
    }

    bool HasInstance(Component& behaviour) override { return missingInstance != &behaviour; }
    void SendNetworkInstantiate(Component& behaviour, const RPCMessageInfo& info) override
    {
        runs.push_back(std::to_string(IndexOf(behaviour)) + ":OnNetworkInstantiate " + std::to_string(info.sender));
    }

    // Behaviours are numbered in the order they were first declared.
    int IndexOf(Component& behaviour)
    {
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == &behaviour)
                return static_cast<int>(i);
        order.push_back(&behaviour);
        return static_cast<int>(order.size() - 1);
    }

    static std::string Text(const RPCType& type, const void* value)
    {
        switch (type.kind) {
        case RPCKind::kBoolean:
            return *static_cast<const uint8_t*>(value) ? "true" : "false";
        case RPCKind::kInt32:
        case RPCKind::kNetworkPlayer:
            return std::to_string(*static_cast<const int32_t*>(value));
        case RPCKind::kSingle:
            return std::to_string(*static_cast<const float*>(value));
        case RPCKind::kString:
            return value ? "\"" + *static_cast<const std::string*>(value) + "\"" : "null";
        case RPCKind::kNetworkViewID:
            return static_cast<const NetworkViewID*>(value)->ToString();
        case RPCKind::kVector3: {
            const auto* v = static_cast<const Vector3f*>(value);
            return "(" + std::to_string(v->x) + "," + std::to_string(v->y) + "," + std::to_string(v->z) + ")";
        }
        case RPCKind::kArray: {
            const auto& bytes = *static_cast<const std::vector<uint8_t>*>(value);
            std::string text = "[";
            const size_t size = RPCArrayElementSize(type.element);
            for (size_t at = 0; size == 4 && at + 4 <= bytes.size(); at += 4) {
                float f;
                int32_t i;
                std::memcpy(&f, bytes.data() + at, 4);
                std::memcpy(&i, bytes.data() + at, 4);
                text += (at ? "," : "") + (type.element == RPCKind::kSingle ? std::to_string(f) : std::to_string(i));
            }
            return text + "]";
        }
        case RPCKind::kMessageInfo: {
            const auto* info = static_cast<const RPCMessageInfo*>(value);
            return "info(" + std::to_string(info->sender) + "," + info->viewID.ToString() + ")";
        }
        default:
            return "?";
        }
    }

    std::map<Component*, std::map<std::string, RPCMethod>> methods;
    std::vector<Component*> order;
    std::deque<std::string> strings;
    std::deque<std::vector<uint8_t>> arrays;
    std::vector<std::string> runs;
    size_t invocations = 0;
    bool attached = true;
    bool raise = false;
    Component* missingInstance = nullptr;
};

// A supplied argument pointing at the caller's value.
inline RPCArgument Argument(const RPCType& type, const void* data, uint32_t count = 0)
{
    RPCArgument argument;
    argument.type = type;
    argument.data = data;
    argument.count = count;
    return argument;
}

inline RPCArgument StringArgument(const std::string& text)
{
    RPCArgument argument;
    argument.type = ScriptedRPCHost::Type(RPCKind::kString);
    argument.text = text;
    return argument;
}
