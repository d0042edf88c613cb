// Internal calls of the managed transport: the configuration wrappers own their native object through their first
// field, m_Ptr; the NetworkTransport calls convert their arguments and forward to the shared library.
#include "Runtime/Network/Scripting/TransportScriptBindings.h"

#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Network/Transport/HostEngine.h"
#include "Runtime/Network/Transport/TransportLibrary.h"

#include <algorithm>
#include <cstdint>

namespace {
using onet::ConnectionConfig;
using onet::HostTopology;
using onet::TransportLibrary;

void* PeekHandle(MonoObject* self)
{
    if (!self)
        return nullptr;
    MonoClassField* field = Mono().mono_class_get_field_from_name(Mono().mono_object_get_class(self), "m_Ptr");
    void* pointer = nullptr;
    if (field)
        Mono().mono_field_get_value(self, field, &pointer);
    return pointer;
}

void StoreHandle(MonoObject* self, void* pointer)
{
    if (!self)
        return;
    if (MonoClassField* field = Mono().mono_class_get_field_from_name(Mono().mono_object_get_class(self), "m_Ptr"))
        Mono().mono_field_set_value(self, field, &pointer);
}

template <typename T> T& HandleOf(MonoObject* self)
{
    return ScriptingHandleRef(static_cast<T*>(PeekHandle(self)));
}

TransportLibrary& Library()
{
    TransportLibrary* library = onet::GetTransportLibrary();
    if (!library)
        RaiseEngineException(
            "Before using the library you should call Init() and do not forget to call Shutdown() afterwards");
    return *library;
}

// --- ConnectionConfigInternal ---

void ConnectionConfig_InitWrapper(MonoObject* self)
{
    StoreHandle(self, new ConnectionConfig());
}

void ConnectionConfig_Dispose(MonoObject* self)
{
    delete static_cast<ConnectionConfig*>(PeekHandle(self));
    StoreHandle(self, nullptr);
}

uint8_t ConnectionConfig_AddChannel(MonoObject* self, int32_t qos)
{
    return HandleOf<ConnectionConfig>(self).AddChannel(static_cast<uint8_t>(qos));
}

int32_t ConnectionConfig_InitPacketSize(MonoObject* self, uint16_t size)
{
    ConnectionConfig& config = HandleOf<ConnectionConfig>(self);
    if (!config.InitPacketSize(size))
        RaiseIndexOutOfRangeException("PacketSize is too small");
    return ScriptingBool(true);
}

void ConnectionConfig_InitMaxConnectionAttempt(MonoObject* self, uint8_t attempts)
{
    HandleOf<ConnectionConfig>(self).MaxConnectionAttempt = attempts;
}

void ConnectionConfig_InitFragmentSize(MonoObject* self, uint16_t size)
{
    HandleOf<ConnectionConfig>(self).FragmentSize = size;
}

// --- HostTopologyInternal ---

void HostTopology_InitWrapper(MonoObject* self, MonoObject* defaultConfig, int32_t maxDefaultConnections)
{
    const ConnectionConfig* config = static_cast<const ConnectionConfig*>(PeekHandle(defaultConfig));
    StoreHandle(self,
                new HostTopology(config ? *config : ConnectionConfig(), static_cast<uint16_t>(maxDefaultConnections)));
}

void HostTopology_Dispose(MonoObject* self)
{
    delete static_cast<HostTopology*>(PeekHandle(self));
    StoreHandle(self, nullptr);
}

// --- NetworkTransport ---

void Transport_InitWithNoParameters()
{
    onet::InitTransport(nullptr);
}

void Transport_Shutdown()
{
    onet::ShutdownTransport();
}

int32_t AddHost(MonoObject* topology, MonoString* address, int32_t port, int32_t minTimeout, int32_t maxTimeout)
{
    TransportLibrary& library = Library();
    const HostTopology& native = HandleOf<HostTopology>(topology);
    const EngineString text = address ? ScriptingStringArg(address).ToUTF8() : EngineString();
    return library.AddHost(native, address ? text.c_str() : nullptr, static_cast<uint16_t>(port), minTimeout,
                           maxTimeout);
}

int32_t Transport_AddHostWrapper(MonoObject* topology, MonoString* address, int32_t port, int32_t minTimeout,
                                 int32_t maxTimeout)
{
    return AddHost(topology, address, port, minTimeout, maxTimeout);
}

int32_t Transport_AddHostWrapperWithoutIp(MonoObject* topology, int32_t port, int32_t minTimeout, int32_t maxTimeout)
{
    return AddHost(topology, nullptr, port, minTimeout, maxTimeout);
}

int32_t Transport_RemoveHost(int32_t hostId)
{
    return ScriptingBool(Library().RemoveHost(hostId));
}

int32_t Transport_Connect(int32_t hostId, MonoString* address, int32_t port, int32_t exceptionId, uint8_t* error)
{
    TransportLibrary& library = Library();
    const EngineString text = ScriptingStringArg(address).ToUTF8();
    return library.Connect(hostId, text.c_str(), static_cast<uint16_t>(port), static_cast<uint16_t>(exceptionId),
                           *error);
}

int32_t Transport_Disconnect(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return ScriptingBool(Library().Disconnect(hostId, connectionId, *error));
}

// The script's buffer with the size it gives, never past the array's own length.
int32_t BufferRoom(MonoArray* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return 0;
    const size_t length = ScriptingArrayLength(buffer);
    return static_cast<int32_t>(std::min<size_t>(length, static_cast<size_t>(size)));
}

// The script's length is taken only as far as its array goes.
int32_t Transport_SendWrapper(int32_t hostId, int32_t connectionId, int32_t channelId, MonoArray* buffer, int32_t size,
                              uint8_t* error)
{
    TransportLibrary& library = Library();
    const size_t length = buffer ? ScriptingArrayLength(buffer) : 0;
    const int32_t clamped = size > 0 ? static_cast<int32_t>(std::min<size_t>(length, static_cast<size_t>(size))) : size;
    const uint8_t* data = buffer ? static_cast<const uint8_t*>(ScriptingArrayElements(buffer)) : nullptr;
    return ScriptingBool(library.Send(hostId, connectionId, channelId, data, buffer ? clamped : size, *error));
}

int32_t WriteReceived(const onet::ReceivedEvent& event, int32_t type, int32_t* connectionId, int32_t* channelId,
                      int32_t* receivedSize)
{
    *connectionId = event.connectionId;
    *channelId = event.channelId;
    *receivedSize = event.receivedSize;
    return type;
}

int32_t Transport_Receive(int32_t* hostId, int32_t* connectionId, int32_t* channelId, MonoArray* buffer,
                          int32_t bufferSize, int32_t* receivedSize, uint8_t* error)
{
    TransportLibrary& library = Library();
    onet::ReceivedEvent event;
    const int32_t room = BufferRoom(buffer, bufferSize);
    const int32_t type = library.Receive(event, room ? ScriptingArrayElements(buffer) : nullptr, room, *error);
    *hostId = event.hostId;
    return WriteReceived(event, type, connectionId, channelId, receivedSize);
}

int32_t Transport_ReceiveFromHost(int32_t hostId, int32_t* connectionId, int32_t* channelId, MonoArray* buffer,
                                  int32_t bufferSize, int32_t* receivedSize, uint8_t* error)
{
    TransportLibrary& library = Library();
    onet::ReceivedEvent event;
    const int32_t room = BufferRoom(buffer, bufferSize);
    const int32_t type =
        library.ReceiveFromHost(hostId, event, room ? ScriptingArrayElements(buffer) : nullptr, room, *error);
    return WriteReceived(event, type, connectionId, channelId, receivedSize);
}

#define ONET_CALL(name) "OrbelEngine.Networking." name

const char* const kTransportScriptNames[] = {
    ONET_CALL("ConnectionConfigInternal::InitWrapper"),
    ONET_CALL("ConnectionConfigInternal::Dispose"),
    ONET_CALL("ConnectionConfigInternal::AddChannel"),
    ONET_CALL("ConnectionConfigInternal::InitPacketSize"),
    ONET_CALL("ConnectionConfigInternal::InitMaxConnectionAttempt"),
    ONET_CALL("ConnectionConfigInternal::InitFragmentSize"),
    ONET_CALL("HostTopologyInternal::InitWrapper"),
    ONET_CALL("HostTopologyInternal::Dispose"),
    ONET_CALL("NetworkTransport::InitWithNoParameters"),
    ONET_CALL("NetworkTransport::Shutdown"),
    ONET_CALL("NetworkTransport::AddHostWrapper"),
    ONET_CALL("NetworkTransport::AddHostWrapperWithoutIp"),
    ONET_CALL("NetworkTransport::RemoveHost"),
    ONET_CALL("NetworkTransport::Connect"),
    ONET_CALL("NetworkTransport::Disconnect"),
    ONET_CALL("NetworkTransport::SendWrapper"),
    ONET_CALL("NetworkTransport::Receive"),
    ONET_CALL("NetworkTransport::ReceiveFromHost"),
    nullptr,
};

#undef ONET_CALL

const void* const kTransportScriptFunctions[] = {
    InternalCallEntry(&ConnectionConfig_InitWrapper),
    InternalCallEntry(&ConnectionConfig_Dispose),
    InternalCallEntry(&ConnectionConfig_AddChannel),
    InternalCallEntry(&ConnectionConfig_InitPacketSize),
    InternalCallEntry(&ConnectionConfig_InitMaxConnectionAttempt),
    InternalCallEntry(&ConnectionConfig_InitFragmentSize),
    InternalCallEntry(&HostTopology_InitWrapper),
    InternalCallEntry(&HostTopology_Dispose),
    InternalCallEntry(&Transport_InitWithNoParameters),
    InternalCallEntry(&Transport_Shutdown),
    InternalCallEntry(&Transport_AddHostWrapper),
    InternalCallEntry(&Transport_AddHostWrapperWithoutIp),
    InternalCallEntry(&Transport_RemoveHost),
    InternalCallEntry(&Transport_Connect),
    InternalCallEntry(&Transport_Disconnect),
    InternalCallEntry(&Transport_SendWrapper),
    InternalCallEntry(&Transport_Receive),
    InternalCallEntry(&Transport_ReceiveFromHost),
};
static_assert(sizeof(kTransportScriptNames) / sizeof(kTransportScriptNames[0]) ==
                  sizeof(kTransportScriptFunctions) / sizeof(kTransportScriptFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterTransportScriptBindings()
{
    RegisterInternalCallFamily(kTransportScriptNames, kTransportScriptFunctions);
}
