#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector2f.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Settings/KeyNames.h"

#include <array>
#include <cstdint>
#include <vector>

class BinaryStreamReader;
class BinaryStreamWriter;
class InputManager;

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

    // One frame's evaluation from the manager's state; dt in seconds.
    void Update(const InputManager& input, double deltaTime);
    // The raw value of a key axis; mouse and joystick axes report their scaled value.
    float GetRawValue() const { return type == 0 ? rawValue : value; }
    // The label of one direction for the configuration page.
    EngineString GetDescriptiveName(bool negative) const;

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

// One bit per key code, in 32-bit words (bit i in word i / 32); bits past the last code stay clear.
struct KeyBitSet
{
    static constexpr int kWordCount = (kKeyCodeCount + 31) / 32;
    std::array<uint32_t, kWordCount> words{};

    bool Test(int code) const { return (words[code >> 5] >> (code & 31)) & 1u; }
    void Set(int code, bool on)
    {
        const uint32_t bit = 1u << (code & 31);
        words[code >> 5] = on ? (words[code >> 5] | bit) : (words[code >> 5] & ~bit);
    }
    bool Any() const;
    void Clear() { words.fill(0); }
};

constexpr int kJoystickRowCount = 12;
constexpr int kJoystickAxisCount = 28;
using JoystickRow = std::vector<float, stl_allocator<float, kMemInput>>;
using JoystickTable = std::vector<JoystickRow, stl_allocator<JoystickRow, kMemInput>>;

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
    // Edits through this reference may rename, add or drop axes or change their buttons: the next query by name
    // reindexes. Names and buttons edited through a reference kept across a query are not seen: ask again.
    InputAxisArray& GetAxes()
    {
        m_NameIndexStale = true;
        return m_Axes;
    }

    static void RegisterClass();

    // The quit request: set by scripts and the quit sequence, cleared by a script that cancels the quit.
    bool GetShouldQuit() const { return m_ShouldQuit; }
    void SetShouldQuit(bool quit) { m_ShouldQuit = quit; }

    // Axes by name (byte for byte): the value of largest magnitude over the axes of that name, the earlier on a
    // tie; 0 when none has the name. Buttons count when held or gone down this frame.
    float GetAxis(const char* name) const;
    float GetAxisRaw(const char* name) const;
    bool GetButton(const char* name) const;
    bool GetButtonDown(const char* name) const;
    bool GetButtonUp(const char* name) const;

    // The frame's input step: joysticks merged into row 0, then every axis evaluated with the frame's delta time.
    void ProcessInput();
    void ProcessInput(double deltaTime);

    // Keys and buttons, codes 0 to 569 (callers keep to that range).
    void SetKeyState(int code, bool down);
    bool GetKey(int code) const { return m_KeysHeld.Test(code) || m_KeysDownThisFrame.Test(code); }
    bool GetKeyDown(int code) const { return m_KeysDownThisFrame.Test(code); }
    bool GetKeyUp(int code) const { return m_KeysUpThisFrame.Test(code); }
    bool GetAnyKey() const { return m_KeysHeld.Any() || m_KeysDownThisFrame.Any(); }
    bool GetAnyKeyThisFrame() const { return m_KeysDownThisFrame.Any(); }
    // The lowest code gone down this frame, the any-joystick codes 330 to 349 skipped.
    bool FindKeyDownThisFrame(int& code) const;
    const KeyBitSet& GetKeysHeld() const { return m_KeysHeld; }
    const KeyBitSet& GetKeysDownThisFrame() const { return m_KeysDownThisFrame; }
    const KeyBitSet& GetKeysUpThisFrame() const { return m_KeysUpThisFrame; }

    // 0 outside the table; writes outside it are ignored. Row n (1 to 11) is joystick n, row 0 all combined.
    float GetJoystickPosition(int row, int axis) const;
    void SetJoystickPosition(int row, int axis, float value);

    const Vector2f& GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(const Vector2f& delta) { m_MouseDelta = delta; }
    const Vector2f& GetMouseScrollDelta() const { return m_MouseScrollDelta; }
    void SetMouseScrollDelta(const Vector2f& delta) { m_MouseScrollDelta = delta; }
    // Pixels, origin at the bottom left of the window.
    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }

    // Text typed this frame, UTF-8.
    const EngineString& GetInputString() const { return m_InputString; }
    void AppendInputString(const char* text) { m_InputString += text; }
    const EngineString& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(const char* text) { m_CompositionString = text; }
    const Vector2f& GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(const Vector2f& position) { m_CompositionCursorPos = position; }
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool focused) { m_TextFieldInput = focused; }
    bool GetEatKeyPressOnTextFieldFocus() const { return m_EatKeyPressOnTextFieldFocus; }
    void SetEatKeyPressOnTextFieldFocus(bool eat) { m_EatKeyPressOnTextFieldFocus = eat; }
    // Keyboard reports stay out of the key sets while a text field has the keyboard.
    bool IsEatingKeyPresses() const { return m_EatKeyPressOnTextFieldFocus && m_TextFieldInput; }
    int GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int mode) { m_IMECompositionMode = mode; }
    bool GetIMEIsSelected() const { return m_IMEIsSelected; }
    void SetIMEIsSelected(bool selected) { m_IMEIsSelected = selected; }
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool simulate) { m_SimulateMouseWithTouches = simulate; }

    // End of frame: the went-down and went-up sets, the deltas and the typed text.
    void ClearFrameInput();
    // Axes, all key sets, joysticks and deltas to 0; the pointer position, texts and flags stay.
    void ResetInputState();
    // After loading: stale input does not survive into the game.
    void CheckConsistency() override { ResetInputState(); }

    // The whole state for the other machines of a cluster. Reading refuses a snapshot whose counts do not fit
    // (one error, nothing changed).
    void WriteClusterState(BinaryStreamWriter& writer);
    bool ReadClusterState(BinaryStreamReader& reader);
    // The same through a byte buffer.
    void WriteClusterStateToBuffer(dynamic_array<uint8_t>& bytes);
    bool ReadClusterStateFromBuffer(const dynamic_array<uint8_t>& bytes);

private:
    // Queries by name go through an open-addressing table from a name's hash to the axes of that name, in list
    // order, and to their button codes. Built on the first query after the list may have changed.
    struct AxisNameSlot
    {
        uint32_t hash = 0;
        uint32_t length = 0;
        uint32_t name = 0;  // into m_NameIndexNames
        uint32_t first = 0; // into m_NameIndexAxes
        uint32_t count = 0; // 0: empty slot
        // Into m_NameIndexButtons: the in-range codes of all these axes, then those of the key axes (type 0).
        uint32_t buttons = 0;
        uint32_t buttonCount = 0;
        uint32_t keyButtons = 0;
        uint32_t keyButtonCount = 0;
    };
    // The slot of that name, nullptr when no axis has it.
    const AxisNameSlot* FindAxesNamed(const char* name) const;
    void RebuildNameIndex() const;
    // Any button of the named axes (key axes only if asked) set in first or second.
    bool AnyButtonOf(const AxisNameSlot* slot, bool keyAxesOnly, const KeyBitSet& first,
                     const KeyBitSet* second) const;

    InputAxisArray m_Axes;
    mutable std::vector<AxisNameSlot> m_NameIndexSlots;
    mutable std::vector<uint32_t> m_NameIndexAxes;
    mutable std::vector<char> m_NameIndexNames;
    mutable std::vector<uint16_t> m_NameIndexButtons;
    mutable size_t m_NameIndexMask = 0;
    // The list as last indexed: a reallocated or resized list reindexes even without the stale mark.
    mutable const InputAxis* m_IndexedAxes = nullptr;
    mutable const InputAxis* m_IndexedAxesEnd = nullptr;
    mutable bool m_NameIndexStale = true;
    KeyBitSet m_KeysHeld;
    KeyBitSet m_KeysDownThisFrame;
    KeyBitSet m_KeysUpThisFrame;
    Vector2f m_MouseDelta;
    Vector2f m_MouseScrollDelta;
    Vector2f m_MousePosition;
    JoystickTable m_JoystickPositions;
    EngineString m_InputString;
    EngineString m_CompositionString;
    Vector2f m_CompositionCursorPos;
    bool m_TextFieldInput = false;
    bool m_EatKeyPressOnTextFieldFocus = true;
    int32_t m_IMECompositionMode = 0;
    bool m_IMEIsSelected = false;
    int32_t m_Reserved[2] = {0, 0};
    bool m_ShouldQuit = false;
    bool m_SimulateMouseWithTouches = true;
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
    m_NameIndexStale = true;
}
