#pragma once

#include "Platform/PeerLayer/BitStream.h"
#include "Runtime/Network/NetworkViewID.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Component;

// The kinds of value a script's remote call may carry; kOther stands for every type no call carries.
enum class RPCKind : uint8_t
{
    kOther,
    kBoolean,
    kByte,
    kInt32,
    kSingle,
    kString,
    kNetworkPlayer,
    kNetworkViewID,
    kVector3,
    kQuaternion,
    kArray,
    kMessageInfo,
};

// A declared parameter's or a supplied argument's type as the scripting runtime names it.
struct RPCType
{
    RPCKind kind = RPCKind::kOther;
    // Arrays: the element's kind.
    RPCKind element = RPCKind::kOther;
    // The runtime's type code; two types match when their codes do and, for value types, their classes.
    int typeCode = 0;
    bool valueType = false;
    std::string name;
    // The runtime's class (of the element, for arrays), used to create arriving values.
    void* handle = nullptr;
};

// One argument a script supplied: its value (or an array's elements) as it lies in memory, a string as UTF-8.
struct RPCArgument
{
    RPCType type;
    bool isNull = false;
    const void* data = nullptr;
    uint32_t count = 0;
    std::string text;
};

// How the managed NetworkMessageInfo lies in memory.
struct RPCMessageInfo
{
    double timestamp;
    int32_t sender;
    NetworkViewID viewID;
};
static_assert(sizeof(RPCMessageInfo) == 24, "the managed struct's layout");

enum class RPCLookup
{
    kFound,
    kMissing,
    kNoAttribute,
    kNotLoaded,
};

// A method of one script behaviour found by name.
struct RPCMethod
{
    RPCLookup lookup = RPCLookup::kMissing;
    std::string className;
    std::vector<RPCType> parameters;
    void* method = nullptr;
};

// The scripting side of remote calls: finds methods on behaviours, makes arriving strings and arrays and runs the
// methods. The script bindings install the runtime's; tests, fuzz programs and benchmarks install a double.
class RPCScriptHost
{
public:
    virtual ~RPCScriptHost() = default;
    // The answer stays valid until the next call; arriving calls look methods up once per message.
    virtual const RPCMethod& FindMethod(Component& behaviour, const char* name) = 0;
    virtual void* NewString(const char* utf8) = 0;
    // A new array of `count` elements of the declared array's element type; its element storage, or null.
    virtual void* NewArray(const RPCType& arrayType, uint32_t count, uint8_t*& storage) = 0;
    virtual bool IsThreadAttached() = 0;
    // False when the method raised (the host logs it).
    virtual bool Invoke(Component& behaviour, const RPCMethod& method, void** arguments, size_t count) = 0;
    // Network instantiation: whether a script behaviour has its instance, and its "OnNetworkInstantiate" (when
    // the script has one) run with the info.
    virtual bool HasInstance(Component& behaviour) = 0;
    virtual void SendNetworkInstantiate(Component& behaviour, const RPCMessageInfo& info) = 0;
};

void SetRPCScriptHost(RPCScriptHost* host);
// Remote calls' errors: reported whatever the manager's log level.
void ReportRPCCallError(const char* format, ...) __attribute__((format(printf, 1, 2)));
RPCScriptHost* GetRPCScriptHost();

// Bytes one element takes in an array, 0 for a kind no array carries.
size_t RPCArrayElementSize(RPCKind kind);

// Checks the arguments against one declaration and, with a stream, packs them; false (reported) on a mismatch.
bool CheckAndPackRPCArguments(const char* name, const RPCMethod& method, const std::vector<RPCArgument>& arguments,
                              BitStream* stream);

// Where arriving values are unpacked: blocks of at least 1024 bytes, each value at the next aligned place, all
// freed together.
class RPCArgumentArena
{
public:
    // Inline: an arriving call takes a few places per message.
    void* Allocate(size_t bytes, size_t alignment)
    {
        const size_t at = (m_Used + alignment - 1) & ~(alignment - 1);
        if (at <= m_Size && m_Size - at >= bytes) {
            m_Used = at + bytes;
            return m_Current + at;
        }
        return AllocateInNewBlock(bytes);
    }
    size_t GetBlockCount() const { return m_Blocks.size() + 1; }

private:
    void* AllocateInNewBlock(size_t bytes);

    static constexpr size_t kBlockBytes = 1024;
    alignas(16) uint8_t m_First[kBlockBytes];
    std::vector<std::unique_ptr<uint8_t[]>> m_Blocks;
    uint8_t* m_Current = m_First;
    size_t m_Size = kBlockBytes;
    size_t m_Used = 0;
};

// Unpacks the declared parameters from the stream into the arena (strings and arrays made by the host) and
// fills the message info; `arguments` (one place per declared parameter, from the arena too) receives the
// runtime's argument pointers. False when a type is outside the table or a read fails.
bool UnpackRPCArguments(const RPCMethod& method, BitStream& stream, RPCScriptHost& host, RPCArgumentArena& arena,
                        const RPCMessageInfo& info, void** arguments);
