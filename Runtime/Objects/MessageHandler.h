#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/ComponentMessage.h"

#include <cstdint>
#include <map>
#include <vector>

class Component;

using MessageHandlerFunction = void (*)(Component* component, int messageID, MessageData& data);
// Asked whether one component handles a message through its class's catch-all handler.
using MessageQueryFunction = bool (*)(Component* component, int messageID, MessageData& data);

// The handlers one class registered, indexed by message ID, and its optional catch-all handler.
class ClassMessageTable
{
public:
    // Grows both arrays to hold the ID; the handler and its parameter type go into the ID's slot.
    void SetHandler(int messageID, MessageHandlerFunction handler, int parameterType);
    void SetCatchAll(MessageHandlerFunction catchAll, MessageQueryFunction query);
    // Empty slots take the base's handler; a missing catch-all takes the base's catch-all and query.
    void InheritFrom(const ClassMessageTable& base);

    // The class's own handler for the ID, else its catch-all handler.
    void Invoke(Component* component, int messageID, MessageData& data) const;
    bool WillHandle(Component* component, const ComponentMessage& message) const;

    MessageHandlerFunction GetHandler(int messageID) const;
    // 0 for a slot beyond the array.
    int GetParameterType(int messageID) const;
    MessageHandlerFunction GetCatchAll() const { return m_CatchAll; }
    size_t GetHandlerCount() const { return m_Handlers.size(); }

private:
    std::vector<MessageHandlerFunction, stl_allocator<MessageHandlerFunction, kMemNewDelete>> m_Handlers;
    std::vector<int, stl_allocator<int, kMemNewDelete>> m_ParameterTypes;
    MessageHandlerFunction m_CatchAll = nullptr;
    MessageQueryFunction m_Query = nullptr;
};

using ClassMessageTables = std::vector<ClassMessageTable, stl_allocator<ClassMessageTable, kMemNewDelete>>;

// Numbers the messages, keeps one record of each, and answers through a message x class bit matrix which
// class handles which message.
class MessageHandler
{
public:
    // Numbers the messages of the list in ascending byte order of their names; those that must stay out
    // of the numbering keep -1. Conflicting definitions of one name are reported; the first one stays.
    void Initialize(const MessageRegistrationList& messages = GetMessageRegistrationList());
    // Copies the class tables and sets the bit of every (message, class) the class handles; a handler
    // registered with a parameter type other than the message's is reported and does not count.
    void BuildHandlerMatrix(const ClassMessageTables& registrationTable);

    // Inline: every message send asks it once per component.
    bool HasHandler(int messageID, int classID) const
    {
        if (messageID < 0 || messageID >= m_MessageCount || classID < 0 || classID >= m_ClassCount)
            return false;
        const size_t bit = static_cast<size_t>(classID) + static_cast<size_t>(messageID) * m_ClassCount;
        return (m_HandlerMatrix[bit / 32] >> (bit % 32) & 1u) != 0;
    }
    // Switches one (message, class) bit; a sender that delivers a change itself masks the class's own handler
    // meanwhile. Outside the matrix nothing happens.
    void SetHandlerBit(int messageID, int classID, bool enabled);
    void Invoke(Component* component, int classID, int messageID, MessageData& data) const;
    bool WillHandle(Component* component, int classID, int messageID) const;

    int GetMessageCount() const { return m_MessageCount; }
    int GetClassCount() const { return m_ClassCount; }
    // -1 for an unknown name.
    int GetMessageID(const char* name) const;
    // Null for an ID outside the numbering.
    const char* GetMessageName(int messageID) const;
    int GetParameterType(int messageID) const;
    // False and an unchanged record for an ID outside the numbering.
    bool GetMessage(int messageID, ComponentMessage& message) const;

private:
    struct TextLess
    {
        bool operator()(const char* a, const char* b) const;
    };
    using NameMap =
        std::map<const char*, int, TextLess, stl_allocator<std::pair<const char* const, int>, kMemNewDelete>>;

    std::vector<uint32_t, stl_allocator<uint32_t, kMemPermanent>> m_HandlerMatrix;
    ClassMessageTables m_ClassTables;
    int m_ClassCount = 0;
    int m_MessageCount = 0;
    std::vector<ComponentMessage, stl_allocator<ComponentMessage, kMemNewDelete>> m_Messages;
    NameMap m_NameMap;
};

// Start-up entry points, in this order: CreateMessageHandler numbers the messages; component classes then
// register their handlers; FinishMessageRegistration inherits handlers down the class tree and builds the
// matrix. Messages can be sent from then until DestroyMessageHandler.
void CreateMessageHandler();
void RegisterMessageCallback(int classID, const ComponentMessage& message, MessageHandlerFunction handler,
                             int parameterType);
void RegisterAllMessagesHandler(int classID, MessageHandlerFunction catchAll, MessageQueryFunction query);
void InheritMessageCallbacks();
void FinishMessageRegistration();
void DestroyMessageHandler();
// Null outside CreateMessageHandler .. DestroyMessageHandler.
MessageHandler* GetMessageHandler();
