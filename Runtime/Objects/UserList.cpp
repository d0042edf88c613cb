#include "Runtime/Objects/UserList.h"

#include "Runtime/Foundation/Logging/Assert.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/MessageHandler.h"

#include <algorithm>

Object* UserList::Link::GetPeerOwner() const
{
    return IsNode() ? node->GetOwner() : list->GetOwner();
}

void UserListNode::Unlink()
{
    if (!m_List)
        return;
    m_List->RemoveLinkAt(static_cast<size_t>(m_Index));
    m_List = nullptr;
    m_Index = -1;
}

bool UserList::MakeRoom()
{
    // Doubling, from 1 when empty.
    if (m_Links.size() == m_Links.capacity())
        m_Links.reserve(std::max<size_t>(m_Links.capacity() * 2, 1));
    return m_Links.size() < m_Links.capacity();
}

bool UserList::Append(const Link& link)
{
    if (!MakeRoom())
        return false;
    m_Links.push_back(link);
    return true;
}

bool UserList::LinkNode(UserListNode& node)
{
    node.Unlink();
    Link link;
    link.node = &node;
    link.backIndex = -1;
    const size_t index = m_Links.size();
    if (!Append(link))
        return false;
    node.m_List = this;
    node.m_Index = static_cast<int>(index);
    return true;
}

bool UserList::LinkList(UserList& other)
{
    ORBEL_ASSERT_MSG(&other != this, "a user list can not be linked with itself");
    if (&other == this)
        return false;
    // Grow both arrays first so that a refused growth leaves no one-sided link behind.
    if (!MakeRoom() || !other.MakeRoom())
        return false;
    Link here;
    here.list = &other;
    here.backIndex = static_cast<int32_t>(other.m_Links.size());
    Link there;
    there.list = this;
    there.backIndex = static_cast<int32_t>(m_Links.size());
    m_Links.push_back(here);
    other.m_Links.push_back(there);
    return true;
}

void UserList::RemoveLinkAt(size_t index)
{
    ORBEL_ASSERT_MSG(index < m_Links.size(), "a user link position beyond the list");
    if (index >= m_Links.size())
        return;
    const size_t last = m_Links.size() - 1;
    if (index != last) {
        const Link moved = m_Links[last];
        m_Links[index] = moved;
        if (moved.IsNode())
            moved.node->m_Index = static_cast<int>(index);
        else
            moved.list->m_Links[static_cast<size_t>(moved.backIndex)].backIndex = static_cast<int32_t>(index);
    }
    m_Links.pop_back();
}

void UserList::Clear()
{
    // The peers' removals only rewrite back indices in this array, never its size, so one pass suffices.
    for (size_t index = 0; index < m_Links.size(); ++index) {
        const Link link = m_Links[index];
        if (link.IsNode()) {
            link.node->m_List = nullptr;
            link.node->m_Index = -1;
        } else {
            link.list->RemoveLinkAt(static_cast<size_t>(link.backIndex));
        }
    }
    m_Links.clear_dealloc();
}

void UserList::Reserve(size_t count)
{
    m_Links.reserve(count);
}

void UserList::SendMessage(const ComponentMessage& message, MessageData& data)
{
    size_t next = m_Links.size();
    while (next > 0) {
        const size_t at = next - 1;
        if (Object* owner = m_Links[at].GetPeerOwner())
            SendMessageToObject(*owner, message, data);
        next = std::min(m_Links.size(), at);
    }
}

void UserList::SendMessageNoData(const ComponentMessage& message)
{
    MessageData empty;
    SendMessage(message, empty);
}

void SendMessageToObject(Object& object, const ComponentMessage& message, MessageData& data)
{
    const MessageHandler* handler = GetMessageHandler();
    const int classID = object.GetClassID();
    if (!handler || !handler->HasHandler(message.messageID, classID))
        return;
    Component* receiver = IsDerivedFrom(object, Component::kClassID) ? static_cast<Component*>(&object)
                                                                      : reinterpret_cast<Component*>(&object);
    handler->Invoke(receiver, classID, message.messageID, data);
}
