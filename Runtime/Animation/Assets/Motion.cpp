#include "Runtime/Animation/Assets/Motion.h"

#include "Runtime/Objects/ClassRegistry.h"

Motion::Motion(int label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this, kMemDynamicArray)
{
}

Motion::~Motion() = default;

void Motion::PrepareForDeletion()
{
    NamedObject::PrepareForDeletion();
    m_Users.Clear();
}

bool Motion::AddUser(UserList& users)
{
    return m_Users.LinkList(users);
}

void Motion::NotifyUsers(const ComponentMessage& message)
{
    m_Users.SendMessageNoData(message);
}

void Motion::RegisterClass()
{
    if (!FindClassInfo(NamedObject::kClassID))
        NamedObject::RegisterClass();
    // Abstract with pure operations: there is no factory to instantiate.
    RegisterObjectClass(kClassID, NamedObject::kClassID, "Motion", static_cast<int>(sizeof(Motion)), &ProduceNothing,
                        true, false);
}
