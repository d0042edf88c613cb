#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/UserList.h"

// Anything a state machine or a legacy animation can play (class 207, abstract). Objects that depend on a
// motion (controllers, override controllers, animators, playables) link their own user list to the motion's,
// and hear "OnDidModifyMotion" and "OnDidDeleteMotion" through it.
class Motion : public NamedObject
{
public:
    static constexpr int kClassID = 207;

    Motion(int label, ObjectCreationMode mode);
    ~Motion() override;

    int GetClassIDVirtual() const override { return kClassID; }
    // Drops every link, so no user keeps a link into a deleted motion.
    void PrepareForDeletion() override;

    virtual float GetAverageDuration() = 0;
    virtual float GetAverageAngularSpeed() = 0;
    virtual Vector3f GetAverageSpeed() = 0;
    virtual float GetApparentSpeed() = 0;
    virtual bool IsHumanMotion() = 0;
    virtual bool IsLooping() = 0;
    virtual bool IsLegacy() = 0;
    // Links users both ways; false when a link array cannot grow.
    virtual bool AddUser(UserList& users);

    // Sends the message without data to the owners of every linked list.
    void NotifyUsers(const ComponentMessage& message);

    UserList& GetUserList() { return m_Users; }

    // Registers NamedObject first when it is missing.
    static void RegisterClass();

private:
    UserList m_Users;
};
