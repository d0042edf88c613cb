#pragma once

#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// What the listeners below received, in order: "<game object>:<message>" plus " 0x<value>" for the change
// bits of "OnTransformChanged".
inline std::vector<std::string> gTransformLog;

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
        gTransformLog.push_back(entry);
    }
};

// The object model started as the engine starts it, with the listener class and its handlers.
class TransformTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        gTransformLog.clear();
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

// A byte stream in the shape the transfer routines expect: references are 32-bit instance IDs.
class TestStream
{
public:
    explicit TestStream(uint32_t flags = 0) : m_Flags(flags) {}

    uint32_t GetFlags() const { return m_Flags; }
    void Write(const void* data, size_t size)
    {
        const char* bytes = static_cast<const char*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
    }
    void WritePPtr(int instanceID) { Write(&instanceID, sizeof(instanceID)); }
    void Align()
    {
        while (m_Position % 4 != 0 && m_Position < m_Bytes.size())
            ++m_Position;
    }
    bool Read(void* data, size_t size)
    {
        if (size > GetBytesLeft())
            return false;
        std::memcpy(data, m_Bytes.data() + m_Position, size);
        m_Position += size;
        return true;
    }
    bool ReadPPtr(int& instanceID)
    {
        int32_t value = 0;
        if (!Read(&value, sizeof(value)))
            return false;
        instanceID = value;
        return true;
    }
    size_t GetBytesLeft() const { return m_Bytes.size() - m_Position; }

    std::vector<char> m_Bytes;

private:
    uint32_t m_Flags;
    size_t m_Position = 0;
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
