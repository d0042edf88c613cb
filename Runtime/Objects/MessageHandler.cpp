#include "Runtime/Objects/MessageHandler.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/ClassRegistry.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr int kComponentClassID = 2;

MessageHandler* g_MessageHandler = nullptr;
// Handlers registered by the component classes, by class ID; emptied once the matrix is built.
ClassMessageTables* g_RegistrationTable = nullptr;
int g_LargestComponentClassID = -1;

void ReportMessageError(const std::string& text)
{
    ReportMessage(text.c_str(), 0, "", __LINE__, kReportError);
}

int FindLargestRegisteredClassID(int baseClassID)
{
    for (int classID = MaxClassCount - 1; classID >= 0; --classID)
        if (FindClassInfo(classID) && IsDerivedFromClassID(classID, baseClassID))
            return classID;
    return -1;
}

int FindLargestRegisteredClassID()
{
    for (int classID = MaxClassCount - 1; classID >= 0; --classID)
        if (FindClassInfo(classID))
            return classID;
    return -1;
}

void GrowRegistrationTable(size_t count)
{
    if (g_RegistrationTable->size() < count)
        g_RegistrationTable->resize(count);
}

// The table entry of a class, grown to cover every component class; null (reported) when it cannot exist.
ClassMessageTable* PrepareRegistrationEntry(int classID)
{
    if (!g_RegistrationTable) {
        ORBEL_ERROR("Message handlers can only be registered between CreateMessageHandler and "
                    "FinishMessageRegistration");
        return nullptr;
    }
    if (classID < 0 || classID >= MaxClassCount) {
        ORBEL_ERROR("Message handler refused: the class ID is out of range");
        return nullptr;
    }
    if (g_LargestComponentClassID < 0)
        g_LargestComponentClassID = FindLargestRegisteredClassID(kComponentClassID);
    GrowRegistrationTable(static_cast<size_t>(std::max(classID, g_LargestComponentClassID)) + 1);
    return &(*g_RegistrationTable)[static_cast<size_t>(classID)];
}

bool IsSameText(const char* a, const char* b)
{
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}

bool IsNumbered(const ComponentMessage* message)
{
    return message && message->name && (message->options & kMessageNotNumbered) == 0;
}

struct NameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
using MessageDefinitionMap = std::map<const char*, ComponentMessage, NameLess,
                                      stl_allocator<std::pair<const char* const, ComponentMessage>, kMemTempAlloc>>;

// Name -> first definition, over the messages that take part in the numbering; every later definition of a
// name must agree with the first.
void BuildMessageMap(const MessageRegistrationList& messages, MessageDefinitionMap& definitions)
{
    for (const ComponentMessage* message : messages) {
        if (!IsNumbered(message))
            continue;
        auto [entry, added] = definitions.emplace(message->name, *message);
        if (added)
            continue;
        const ComponentMessage& first = entry->second;
        if (first.parameterType != message->parameterType ||
            !IsSameText(first.scriptParameterClass, message->scriptParameterClass))
            ReportMessageError(std::string("There are conflicting definitions of the message: ") + message->name +
                               ". The parameter of one message has to be the same across all definitions of that "
                               "message.");
        else if (first.options != message->options)
            ReportMessageError(std::string("There are conflicting options of the message: ") + message->name);
    }
}
} // namespace

void ClassMessageTable::SetHandler(int messageID, MessageHandlerFunction handler, int parameterType)
{
    if (messageID < 0)
        return;
    const size_t slot = static_cast<size_t>(messageID);
    if (slot >= m_Handlers.size()) {
        m_Handlers.resize(slot + 1, nullptr);
        m_ParameterTypes.resize(slot + 1, 0);
    }
    m_Handlers[slot] = handler;
    m_ParameterTypes[slot] = parameterType;
}

void ClassMessageTable::SetCatchAll(MessageHandlerFunction catchAll, MessageQueryFunction query)
{
    m_CatchAll = catchAll;
    m_Query = query;
}

void ClassMessageTable::InheritFrom(const ClassMessageTable& base)
{
    if (base.m_Handlers.size() > m_Handlers.size()) {
        m_Handlers.resize(base.m_Handlers.size(), nullptr);
        m_ParameterTypes.resize(base.m_Handlers.size(), 0);
    }
    for (size_t slot = 0; slot < base.m_Handlers.size(); ++slot) {
        if (m_Handlers[slot])
            continue;
        m_Handlers[slot] = base.m_Handlers[slot];
        m_ParameterTypes[slot] = base.m_ParameterTypes[slot];
    }
    if (!m_CatchAll) {
        m_CatchAll = base.m_CatchAll;
        m_Query = base.m_Query;
    }
}

MessageHandlerFunction ClassMessageTable::GetHandler(int messageID) const
{
    if (messageID < 0 || static_cast<size_t>(messageID) >= m_Handlers.size())
        return nullptr;
    return m_Handlers[static_cast<size_t>(messageID)];
}

int ClassMessageTable::GetParameterType(int messageID) const
{
    if (messageID < 0 || static_cast<size_t>(messageID) >= m_ParameterTypes.size())
        return 0;
    return m_ParameterTypes[static_cast<size_t>(messageID)];
}

void ClassMessageTable::Invoke(Component* component, int messageID, MessageData& data) const
{
    if (MessageHandlerFunction handler = GetHandler(messageID))
        handler(component, messageID, data);
    else if (m_CatchAll)
        m_CatchAll(component, messageID, data);
}

bool ClassMessageTable::WillHandle(Component* component, const ComponentMessage& message) const
{
    if (GetHandler(message.messageID))
        return true;
    if (!m_CatchAll || (message.options & kMessageScriptsMayHandle) == 0)
        return false;
    if (!m_Query)
        return false;
    MessageData empty;
    return m_Query(component, message.messageID, empty);
}

bool MessageHandler::TextLess::operator()(const char* a, const char* b) const
{
    return std::strcmp(a, b) < 0;
}

void MessageHandler::Initialize(const MessageRegistrationList& messages)
{
    MessageDefinitionMap definitions;
    BuildMessageMap(messages, definitions);

    m_Messages.clear();
    m_NameMap.clear();
    m_Messages.reserve(definitions.size());
    for (auto& [name, record] : definitions) {
        const int messageID = static_cast<int>(m_Messages.size());
        record.messageID = messageID;
        m_Messages.push_back(record);
        m_NameMap.emplace(m_Messages.back().name, messageID);
    }
    m_MessageCount = static_cast<int>(m_Messages.size());

    for (ComponentMessage* message : messages)
        if (IsNumbered(message))
            message->messageID = GetMessageID(message->name);
}

void MessageHandler::BuildHandlerMatrix(const ClassMessageTables& registrationTable)
{
    m_ClassTables = registrationTable;
    m_ClassCount = static_cast<int>(m_ClassTables.size());
    m_MessageCount = static_cast<int>(m_Messages.size());
    const size_t bitCount = static_cast<size_t>(m_ClassCount) * static_cast<size_t>(m_MessageCount);
    m_HandlerMatrix.assign((bitCount + 31) / 32, 0u);

    for (int classID = 0; classID < m_ClassCount; ++classID) {
        const ClassMessageTable& table = m_ClassTables[static_cast<size_t>(classID)];
        for (int messageID = 0; messageID < m_MessageCount; ++messageID) {
            const ComponentMessage& message = m_Messages[static_cast<size_t>(messageID)];
            const bool handles = table.GetHandler(messageID) ||
                                 (table.GetCatchAll() && (message.options & kMessageScriptsMayHandle) != 0);
            if (!handles)
                continue;
            const int registeredType = table.GetParameterType(messageID);
            if (registeredType != 0 && registeredType != message.parameterType) {
                char text[4096];
                std::snprintf(text, sizeof(text),
                              "The message: %s in the class with classID: %d uses a parameter type that is different "
                              "from the message's parameter type: %d != %d.",
                              message.name, classID, registeredType, message.parameterType);
                ReportMessage(text, 0, "", __LINE__, kReportError);
                continue;
            }
            const size_t bit = static_cast<size_t>(classID) + static_cast<size_t>(messageID) * m_ClassCount;
            m_HandlerMatrix[bit / 32] |= 1u << (bit % 32);
        }
    }
}

void MessageHandler::SetHandlerBit(int messageID, int classID, bool enabled)
{
    if (messageID < 0 || messageID >= m_MessageCount || classID < 0 || classID >= m_ClassCount)
        return;
    const size_t bit = static_cast<size_t>(classID) + static_cast<size_t>(messageID) * m_ClassCount;
    if (enabled)
        m_HandlerMatrix[bit / 32] |= 1u << (bit % 32);
    else
        m_HandlerMatrix[bit / 32] &= ~(1u << (bit % 32));
}

void MessageHandler::Invoke(Component* component, int classID, int messageID, MessageData& data) const
{
    if (classID < 0 || classID >= m_ClassCount)
        return;
    m_ClassTables[static_cast<size_t>(classID)].Invoke(component, messageID, data);
}

bool MessageHandler::WillHandle(Component* component, int classID, int messageID) const
{
    if (classID < 0 || classID >= m_ClassCount || messageID < 0 || messageID >= m_MessageCount)
        return false;
    return m_ClassTables[static_cast<size_t>(classID)].WillHandle(component,
                                                                  m_Messages[static_cast<size_t>(messageID)]);
}

int MessageHandler::GetMessageID(const char* name) const
{
    if (!name)
        return -1;
    NameMap::const_iterator found = m_NameMap.find(name);
    return found == m_NameMap.end() ? -1 : found->second;
}

const char* MessageHandler::GetMessageName(int messageID) const
{
    if (messageID < 0 || messageID >= static_cast<int>(m_Messages.size()))
        return nullptr;
    return m_Messages[static_cast<size_t>(messageID)].name;
}

int MessageHandler::GetParameterType(int messageID) const
{
    if (messageID < 0 || messageID >= static_cast<int>(m_Messages.size()))
        return 0;
    return m_Messages[static_cast<size_t>(messageID)].parameterType;
}

bool MessageHandler::GetMessage(int messageID, ComponentMessage& message) const
{
    if (messageID < 0 || messageID >= static_cast<int>(m_Messages.size()))
        return false;
    message = m_Messages[static_cast<size_t>(messageID)];
    return true;
}

void CreateMessageHandler()
{
    if (!g_MessageHandler)
        g_MessageHandler = NewWithLabel<MessageHandler>(kMemNewDelete);
    if (!g_RegistrationTable)
        g_RegistrationTable = NewWithLabel<ClassMessageTables>(kMemNewDelete);
    g_LargestComponentClassID = -1;
    g_MessageHandler->Initialize();
}

void RegisterMessageCallback(int classID, const ComponentMessage& message, MessageHandlerFunction handler,
                             int parameterType)
{
    if (message.messageID < 0) {
        ReportMessageError(std::string("A handler can only be registered for a numbered message: ") +
                           (message.name ? message.name : ""));
        return;
    }
    if (ClassMessageTable* table = PrepareRegistrationEntry(classID))
        table->SetHandler(message.messageID, handler, parameterType);
}

void RegisterAllMessagesHandler(int classID, MessageHandlerFunction catchAll, MessageQueryFunction query)
{
    if (ClassMessageTable* table = PrepareRegistrationEntry(classID))
        table->SetCatchAll(catchAll, query);
}

void InheritMessageCallbacks()
{
    if (!g_RegistrationTable)
        return;
    GrowRegistrationTable(static_cast<size_t>(FindLargestRegisteredClassID() + 1));
    for (size_t classID = 0; classID < g_RegistrationTable->size(); ++classID) {
        if (!FindClassInfo(static_cast<int>(classID)))
            continue;
        ClassMessageTable& table = (*g_RegistrationTable)[classID];
        for (int base = GetSuperClassID(static_cast<int>(classID)); base != 0; base = GetSuperClassID(base))
            table.InheritFrom((*g_RegistrationTable)[static_cast<size_t>(base)]);
    }
}

void FinishMessageRegistration()
{
    if (!g_MessageHandler || !g_RegistrationTable) {
        ORBEL_ERROR("FinishMessageRegistration needs CreateMessageHandler first");
        return;
    }
    InheritMessageCallbacks();
    g_MessageHandler->BuildHandlerMatrix(*g_RegistrationTable);
    g_RegistrationTable->clear();
}

void DestroyMessageHandler()
{
    DeleteWithLabel(g_MessageHandler, kMemNewDelete);
    DeleteWithLabel(g_RegistrationTable, kMemNewDelete);
    g_MessageHandler = nullptr;
    g_RegistrationTable = nullptr;
    g_LargestComponentClassID = -1;
}

MessageHandler* GetMessageHandler()
{
    return g_MessageHandler;
}
