// The arguments of scripts' remote calls: checked against the method's declaration, packed plainly in declaration
// order, and unpacked on arrival into a chain of scratch blocks before the method runs.
#include "Runtime/Network/RPCArguments.h"

#include "Platform/PeerLayer/StringCompressor.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Math/Quaternionf.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Network/StatePacker.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
RPCScriptHost* g_Host = nullptr;

bool IsSupportedScalar(RPCKind kind)
{
    switch (kind) {
    case RPCKind::kBoolean:
    case RPCKind::kInt32:
    case RPCKind::kSingle:
    case RPCKind::kString:
    case RPCKind::kNetworkPlayer:
    case RPCKind::kNetworkViewID:
    case RPCKind::kVector3:
    case RPCKind::kQuaternion:
        return true;
    default:
        return false;
    }
}

// Arrays travel as raw element bytes, which carry no text: string arrays (and any other reference element) are
// refused.
bool IsSupported(const RPCType& type)
{
    if (type.kind == RPCKind::kArray)
        return RPCArrayElementSize(type.element) != 0;
    return IsSupportedScalar(type.kind);
}

template <typename T> T Load(const void* data)
{
    T value{};
    if (data != nullptr)
        std::memcpy(&value, data, sizeof(T));
    return value;
}

void PackArgument(const char* name, const RPCArgument& argument, BitStream& stream)
{
    StatePacker packer(stream, false);
    switch (argument.type.kind) {
    case RPCKind::kBoolean: {
        bool value = Load<uint8_t>(argument.data) != 0;
        packer.Serialize(value);
        break;
    }
    case RPCKind::kInt32:
    case RPCKind::kNetworkPlayer: {
        int32_t value = Load<int32_t>(argument.data);
        packer.Serialize(value);
        break;
    }
    case RPCKind::kSingle: {
        float value = Load<float>(argument.data);
        packer.Serialize(value, 0.0f);
        break;
    }
    case RPCKind::kString: {
        if (argument.text.size() > static_cast<size_t>(StatePacker::kMaxStringLength - 1))
            ReportRPCCallError("Strings sent via RPC calls may not be larger than 4096 UTF8 characters");
        std::string value = argument.text;
        packer.Serialize(value);
        break;
    }
    case RPCKind::kNetworkViewID: {
        NetworkViewID value = Load<NetworkViewID>(argument.data);
        packer.Serialize(value);
        break;
    }
    case RPCKind::kVector3: {
        Vector3f value = Load<Vector3f>(argument.data);
        packer.Serialize(value, 0.0f);
        break;
    }
    case RPCKind::kQuaternion: {
        Quaternionf value = Load<Quaternionf>(argument.data);
        packer.Serialize(value, 0.0f);
        break;
    }
    case RPCKind::kArray: {
        int32_t count = static_cast<int32_t>(argument.count);
        packer.Serialize(count);
        const size_t bytes = RPCArrayElementSize(argument.type.element) * argument.count;
        if (bytes != 0)
            packer.Serialize(static_cast<uint8_t*>(const_cast<void*>(argument.data)), bytes);
        break;
    }
    default:
        (void)name;
        break;
    }
}
} // namespace

void ReportRPCCallError(const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    ReportMessage(text, 0, "", 0, kReportError);
}

void SetRPCScriptHost(RPCScriptHost* host)
{
    g_Host = host;
}

RPCScriptHost* GetRPCScriptHost()
{
    return g_Host;
}

size_t RPCArrayElementSize(RPCKind kind)
{
    switch (kind) {
    case RPCKind::kBoolean:
    case RPCKind::kByte:
        return 1;
    case RPCKind::kInt32:
    case RPCKind::kSingle:
    case RPCKind::kNetworkPlayer:
        return 4;
    case RPCKind::kNetworkViewID:
    case RPCKind::kVector3:
        return 12;
    case RPCKind::kQuaternion:
        return 16;
    default:
        return 0;
    }
}

bool CheckAndPackRPCArguments(const char* name, const RPCMethod& method, const std::vector<RPCArgument>& arguments,
                              BitStream* stream)
{
    const size_t declared = method.parameters.size();
    const size_t supplied = arguments.size();
    if (declared != supplied && declared != supplied + 1) {
        ReportRPCCallError("Sending RPC '%s' failed because the number of supplied parameters doesn't match the rpc "
                           "declaration. Expected %d but got %zd parameters.",
                           name, static_cast<int>(declared), static_cast<ssize_t>(supplied));
        return false;
    }
    for (size_t i = 0; i < declared; ++i) {
        const RPCType& parameter = method.parameters[i];
        if (i == supplied) {
            if (parameter.kind == RPCKind::kMessageInfo)
                return true;
            ReportRPCCallError(
                "Sending RPC '%s' failed because the number of supplied parameters doesn't match the RPC "
                "declaration. Expected %d but got %zd parameters.",
                name, static_cast<int>(declared), static_cast<ssize_t>(supplied));
            return false;
        }
        const RPCArgument& argument = arguments[i];
        if (argument.isNull) {
            ReportRPCCallError("Sending RPC failed because '%s' parameter %d was null", name, static_cast<int>(i));
            return false;
        }
        if (argument.type.typeCode != parameter.typeCode ||
            (argument.type.valueType && argument.type.name != parameter.name)) {
            ReportRPCCallError(
                "Sending RPC failed because '%s' parameter %d didn't match the RPC declaration. Expected "
                "'%s' but got '%s'",
                name, static_cast<int>(i), parameter.name.c_str(), argument.type.name.c_str());
            return false;
        }
        if (!IsSupported(argument.type)) {
            ReportRPCCallError("Sending RPC failed because '%s' parameter %d (%s) is not supported.", name,
                               static_cast<int>(i), argument.type.name.c_str());
            return false;
        }
        if (stream != nullptr)
            PackArgument(name, argument, *stream);
    }
    return true;
}

void* RPCArgumentArena::AllocateInNewBlock(size_t bytes)
{
    const size_t size = bytes > kBlockBytes ? bytes : kBlockBytes;
    // Left uninitialised: every value is written before it is read.
    m_Blocks.push_back(std::unique_ptr<uint8_t[]>(new uint8_t[size]));
    m_Current = m_Blocks.back().get();
    m_Size = size;
    m_Used = bytes;
    return m_Current;
}

bool UnpackRPCArguments(const RPCMethod& method, BitStream& stream, RPCScriptHost& host, RPCArgumentArena& arena,
                        const RPCMessageInfo& info, void** arguments)
{
    StatePacker packer(stream, true);
    size_t next = 0;
    for (const RPCType& parameter : method.parameters) {
        switch (parameter.kind) {
        case RPCKind::kBoolean: {
            bool value = false;
            packer.Serialize(value);
            auto* slot = static_cast<uint8_t*>(arena.Allocate(1, 4));
            *slot = value ? 1 : 0;
            arguments[next++] = slot;
            break;
        }
        case RPCKind::kInt32:
        case RPCKind::kNetworkPlayer: {
            auto* slot = static_cast<int32_t*>(arena.Allocate(sizeof(int32_t), 4));
            *slot = 0;
            packer.Serialize(*slot);
            arguments[next++] = slot;
            break;
        }
        case RPCKind::kSingle: {
            auto* slot = static_cast<float*>(arena.Allocate(sizeof(float), 4));
            *slot = 0.0f;
            packer.Serialize(*slot, 0.0f);
            arguments[next++] = slot;
            break;
        }
        case RPCKind::kNetworkViewID: {
            auto* slot = new (arena.Allocate(sizeof(NetworkViewID), 4)) NetworkViewID();
            packer.Serialize(*slot);
            arguments[next++] = slot;
            break;
        }
        case RPCKind::kVector3: {
            auto* slot = new (arena.Allocate(sizeof(Vector3f), 4)) Vector3f();
            packer.Serialize(*slot, 0.0f);
            arguments[next++] = slot;
            break;
        }
        case RPCKind::kQuaternion: {
            auto* slot = new (arena.Allocate(sizeof(Quaternionf), 4)) Quaternionf();
            packer.Serialize(*slot, 0.0f);
            arguments[next++] = slot;
            break;
        }
        case RPCKind::kString: {
            // A string that does not decode arrives as null; the reads after it fail on their own.
            char text[StatePacker::kMaxStringLength];
            const bool decoded =
                StringCompressor::Instance().DecodeString(text, StatePacker::kMaxStringLength, &stream, 0);
            arguments[next++] = decoded ? host.NewString(text) : nullptr;
            break;
        }
        case RPCKind::kArray: {
            int32_t count = 0;
            packer.Serialize(count);
            const size_t size = RPCArrayElementSize(parameter.element);
            // The count is checked against the bits present before anything of that size is made.
            if (!packer.IsOK() || count < 0 || size == 0 ||
                static_cast<uint64_t>(count) * size > stream.GetNumberOfUnreadBits() / 8)
                return false;
            uint8_t* storage = nullptr;
            void* array = host.NewArray(parameter, static_cast<uint32_t>(count), storage);
            if (array == nullptr || (count != 0 && storage == nullptr))
                return false;
            if (count != 0)
                packer.Serialize(storage, static_cast<size_t>(count) * size);
            arguments[next++] = array;
            break;
        }
        case RPCKind::kMessageInfo: {
            auto* slot = static_cast<RPCMessageInfo*>(arena.Allocate(sizeof(RPCMessageInfo), alignof(RPCMessageInfo)));
            *slot = info;
            arguments[next++] = slot;
            break;
        }
        default:
            return false;
        }
        if (!packer.IsOK())
            return false;
    }
    return true;
}
