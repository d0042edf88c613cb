#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Settings/KeyNames.h"

#include <cstdint>
#include <vector>

// One named virtual control fed by keys and buttons (type 0), mouse movement (1) or a joystick axis (2). Key codes
// in memory, key names when stored.
class InputAxis
{
public:
    static constexpr int kStoredVersion = 3;

    InputAxis() = default;
    explicit InputAxis(const char* name) { SetName(name); }
    virtual ~InputAxis() = default;

    const EngineString& GetName() const { return m_Name; }
    void SetName(const char* name);
    uint32_t GetNameHash() const { return m_NameHash; }

    static const char* GetTypeString() { return "InputAxis"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    EngineString descriptiveName;
    EngineString descriptiveNegativeName;
    int32_t positiveButton = 0;
    int32_t negativeButton = 0;
    int32_t altPositiveButton = 0;
    int32_t altNegativeButton = 0;
    int32_t joyNum = 0;
    int32_t type = 0;
    float value = 0.0f;
    float rawValue = 0.0f;
    int32_t axis = 0;
    float gravity = 0.0f;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;

private:
    EngineString m_Name;
    uint32_t m_NameHash = 0;

    template <typename TransferFunction>
    static void TransferKey(TransferFunction& transfer, int32_t& code, const char* name);
};

// The same hash for the same name within one run; compared before the names themselves.
uint32_t ComputeAxisNameHash(const EngineString& name);

using InputAxisArray = std::vector<InputAxis, stl_allocator<InputAxis, kMemBaseObject>>;

// The game's input axes (class ID 13, manager slot 1).
class InputManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 13;
    static constexpr int kStoredVersion = 2;

    InputManager(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // Appends the 18 default axes.
    void MakeDefaultAxes();
    const InputAxisArray& GetAxes() const { return m_Axes; }
    InputAxisArray& GetAxes() { return m_Axes; }

    static void RegisterClass();

    // The quit request: set by scripts and the quit sequence, cleared by a script that cancels the quit.
    bool GetShouldQuit() const { return m_ShouldQuit; }
    void SetShouldQuit(bool quit) { m_ShouldQuit = quit; }

private:
    InputAxisArray m_Axes;
    bool m_ShouldQuit = false;
};

// Appends "Submit", "Submit" and "Cancel", the last three default axes (also the upgrade of old stored lists).
void AddSubmitAndCancelAxes(InputAxisArray& axes);

InputManager* GetInputManager();
// Sets the quit request of the input manager when there is one (the scripts' quit calls end here).
void SetInputManagerShouldQuit(bool quit);

template <typename TransferFunction>
void InputAxis::TransferKey(TransferFunction& transfer, int32_t& code, const char* name)
{
    EngineString keyName(KeyToString(code));
    transfer.Transfer(keyName, name, 0x800);
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        code = StringToKey(keyName);
}

template <typename TransferFunction> void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kStoredVersion);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        m_NameHash = ComputeAxisNameHash(m_Name);
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Align();
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    transfer.Align();
    TransferKey(transfer, negativeButton, "negativeButton");
    TransferKey(transfer, positiveButton, "positiveButton");
    TransferKey(transfer, altNegativeButton, "altNegativeButton");
    TransferKey(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity", 0x800);
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type", 0x800);
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

template <typename TransferFunction> void InputManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    transfer.Transfer(m_Axes, "m_Axes", 0x800);
    if (transfer.IsStoredVersionAtMost(1))
        AddSubmitAndCancelAxes(m_Axes);
}
