#pragma once

#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// What the listeners below received, in order: "<game object>:<message>" plus " 0x<value>" for the change
// bits of "OnTransformChanged".
inline std::vector<std::string> g_TransformLog;

// A component that handles the transform messages, which makes its game object's transform a listener.
class TransformListener : public Component
{
public:
    static constexpr int kClassID = 25;
    TransformListener(int label, ObjectCreationMode mode) : Component(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    void Deactivate(DeactivateOperation operation) override
    {
        if (onDeactivate)
            onDeactivate();
        Component::Deactivate(operation);
    }

    std::function<void()> onDeactivate;

    static void Record(Component* component, int messageID, MessageData& data)
    {
        std::string entry = std::string(component->GetName()) + ":" + GetMessageHandler()->GetMessageName(messageID);
        if (messageID == kOnTransformChanged.messageID) {
            char bits[16];
            std::snprintf(bits, sizeof(bits), " 0x%x", static_cast<unsigned>(data.GetInt()));
            entry += bits;
        }
        g_TransformLog.push_back(entry);
    }
};

// The object model started as the engine starts it, with the listener class and its handlers.
class TransformTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        g_TransformLog.clear();
        RegisterObjectClass(TransformListener::kClassID, Component::kClassID, "Renderer",
                            static_cast<int>(sizeof(TransformListener)), &ProduceInstance<TransformListener>, false,
                            false);
        RegisterAllClasses();
        CreateMessageHandler();
        InitializeAllClasses();
        for (const ComponentMessage* message :
             {&kOnBeforeTransformParentChanged, &kOnTransformParentChanged, &kOnTransformChildrenChanged,
              &kOnRectTransformDimensionsChange, &kOnRectTransformRemoved})
            RegisterMessageCallback(TransformListener::kClassID, *message, &TransformListener::Record, 0);
        RegisterMessageCallback(TransformListener::kClassID, kOnTransformChanged, &TransformListener::Record,
                                kMessageParameterInt);
        FinishMessageRegistration();
    }

    void TearDown() override
    {
        DeleteAllObjects();
        ObjectModelTest::TearDown();
    }

    // A named, active game object with a reset transform (or rect transform) and, unless asked otherwise, a
    // listener; linked under the parent without announcements.
    template <typename T = Transform> T* Make(const char* name, Transform* parent = nullptr, bool listen = true)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        T* transform = Produce<T>();
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        if (listen)
            gameObject->AddComponentInternal(Produce<TransformListener>());
        if (parent)
            transform->SetParent(parent, kParentNoNotification);
        gameObject->Activate();
        return transform;
    }

    static TransformListener* ListenerOf(Transform* transform)
    {
        return static_cast<TransformListener*>(
            transform->GetGameObject().FindComponentExactClass(TransformListener::kClassID));
    }
};

inline void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 0.0001f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Rotations q and -q are the same.
inline void ExpectSameRotation(const Quaternionf& expected, const Quaternionf& actual, float tolerance = 0.0001f)
{
    EXPECT_NEAR(std::fabs(Dot(expected, actual)), 1.0f, tolerance);
}
