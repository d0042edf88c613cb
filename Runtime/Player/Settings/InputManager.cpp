#include "Runtime/Player/Settings/InputManager.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
struct DefaultAxis
{
    const char* name;
    int type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
    int axis;
};

const DefaultAxis kDefaultAxes[] = {
    {"Horizontal", 0, "right", "left", "d", "a", 3.0f, 0.001f, 3.0f, true, false, 0},
    {"Vertical", 0, "up", "down", "w", "s", 3.0f, 0.001f, 3.0f, true, false, 0},
    {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire2", 0, "left alt", "", "mouse 1", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire3", 0, "left shift", "", "mouse 2", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Jump", 0, "space", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Mouse X", 1, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 0},
    {"Mouse Y", 1, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 1},
    {"Mouse ScrollWheel", 1, "", "", "", "", 0.0f, 0.0f, 0.1f, false, false, 2},
    {"Horizontal", 2, "", "", "", "", 0.0f, 0.19f, 1.0f, false, false, 0},
    {"Vertical", 2, "", "", "", "", 0.0f, 0.19f, 1.0f, false, true, 1},
    {"Fire1", 0, "joystick button 0", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire2", 0, "joystick button 1", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Fire3", 0, "joystick button 2", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Jump", 0, "joystick button 3", "", "", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Submit", 0, "return", "", "joystick button 0", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Submit", 0, "enter", "", "space", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
    {"Cancel", 0, "escape", "", "joystick button 1", "", 1000.0f, 0.001f, 1000.0f, false, false, 0},
};
constexpr size_t kDefaultAxisCount = sizeof(kDefaultAxes) / sizeof(kDefaultAxes[0]);
constexpr size_t kFirstSubmitAxis = 15;

void AppendDefaultAxes(InputAxisArray& axes, size_t first)
{
    for (size_t index = first; index < kDefaultAxisCount; ++index) {
        const DefaultAxis& row = kDefaultAxes[index];
        InputAxis& axis = axes.emplace_back(row.name);
        axis.type = row.type;
        axis.positiveButton = StringToKey(row.positive);
        axis.negativeButton = StringToKey(row.negative);
        axis.altPositiveButton = StringToKey(row.altPositive);
        axis.altNegativeButton = StringToKey(row.altNegative);
        axis.gravity = row.gravity;
        axis.dead = row.dead;
        axis.sensitivity = row.sensitivity;
        axis.snap = row.snap;
        axis.invert = row.invert;
        axis.axis = row.axis;
    }
}

// The name index's own hash: a word at a time, as queries come many times a frame. Axes keep HashString for their
// stored-name hash.
[[gnu::always_inline]] inline uint32_t HashNameBytes(const char* bytes, size_t length)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
    size_t offset = 0;
    for (; offset + 8 <= length; offset += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + offset, 8);
        h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    // The last 0 to 7 bytes without a byte loop: two overlapping 4-byte reads, or first, middle and last byte.
    const char* rest = bytes + offset;
    const size_t remaining = length - offset;
    uint64_t tail = 0;
    if (remaining >= 4) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, rest, 4);
        std::memcpy(&high, rest + remaining - 4, 4);
        tail = (static_cast<uint64_t>(high) << 32) | low;
    } else if (remaining > 0) {
        tail = (static_cast<uint64_t>(static_cast<uint8_t>(rest[0])) << 16) |
               (static_cast<uint64_t>(static_cast<uint8_t>(rest[remaining / 2])) << 8) |
               static_cast<uint8_t>(rest[remaining - 1]);
    }
    h = (h ^ tail) * 0x94D049BB133111EBull;
    h ^= h >> 29;
    return static_cast<uint32_t>(h);
}

// Equal bytes, eight at a time: names are short and this runs on every query.
[[gnu::always_inline]] inline bool SameBytes(const char* a, const char* b, size_t length)
{
    size_t offset = 0;
    for (; offset + 8 <= length; offset += 8) {
        uint64_t left;
        uint64_t right;
        std::memcpy(&left, a + offset, 8);
        std::memcpy(&right, b + offset, 8);
        if (left != right)
            return false;
    }
    for (; offset < length; ++offset)
        if (a[offset] != b[offset])
            return false;
    return true;
}

template <typename Value>
float LargestMagnitude(const InputAxisArray& axes, const uint32_t* indices, uint32_t count, Value value)
{
    float result = 0.0f;
    for (uint32_t n = 0; n < count; ++n) {
        const float candidate = value(axes[indices[n]]);
        if (std::fabs(candidate) > std::fabs(result))
            result = candidate;
    }
    return result;
}

bool IsPressed(const InputManager& input, int code)
{
    return code > 0 && code < kKeyCodeCount && input.GetKey(code);
}

double MouseAxisSource(const InputManager& input, int axis)
{
    switch (axis) {
    case 0:
        return input.GetMouseDelta().x;
    case 1:
        return input.GetMouseDelta().y;
    case 3:
        return input.GetMouseScrollDelta().x;
    default:
        return input.GetMouseScrollDelta().y;
    }
}

JoystickTable MakeJoystickTable()
{
    return JoystickTable(kJoystickRowCount, JoystickRow(kJoystickAxisCount, 0.0f));
}

constexpr int32_t kClusterBitCount = kKeyCodeCount;
constexpr int32_t kClusterByteCount = KeyBitSet::kWordCount * 4;
} // namespace

uint32_t ComputeAxisNameHash(const EngineString& name)
{
    return HashString(name.c_str());
}

bool KeyBitSet::Any() const
{
    for (uint32_t word : words)
        if (word != 0)
            return true;
    return false;
}

void InputAxis::Update(const InputManager& input, double deltaTime)
{
    double current = invert ? -value : value;
    double raw = rawValue;
    switch (type) {
    case 0: {
        const bool positive = IsPressed(input, positiveButton) || IsPressed(input, altPositiveButton);
        const bool negative = IsPressed(input, negativeButton) || IsPressed(input, altNegativeButton);
        raw = 0.0;
        if (positive && negative)
            break;
        if (positive) {
            if (snap && current < 0.0)
                current = 0.0;
            else
                current += sensitivity * deltaTime;
            if (current < 0.0)
                current += gravity * deltaTime;
            raw = 1.0;
            current = std::min(current, 1.0);
        } else if (negative) {
            if (snap && current > 0.0)
                current = 0.0;
            else
                current -= sensitivity * deltaTime;
            if (current > 0.0)
                current -= gravity * deltaTime;
            raw = -1.0;
            current = std::max(current, -1.0);
        } else if (gravity != 0.0f) {
            if (current > 0.0)
                current = std::max(current - gravity * deltaTime, 0.0);
            else if (current < 0.0)
                current = std::min(current + gravity * deltaTime, 0.0);
        }
        break;
    }
    case 1: {
        const double source = MouseAxisSource(input, axis);
        raw = source;
        current = sensitivity * source;
        break;
    }
    case 2: {
        const double reading = input.GetJoystickPosition(joyNum, axis);
        raw = reading;
        current = sensitivity * reading;
        if (current > 1.0)
            current = 1.0;
        else if (current < -1.0)
            current = -1.0;
        else if (current < dead && current > -dead)
            current = 0.0;
        else if (current > 0.0)
            current = (current - dead) / (1.0 - dead);
        else
            current = -((-current - dead) / (1.0 - dead));
        break;
    }
    default:
        // An axis of no known type keeps its value.
        return;
    }
    value = static_cast<float>(invert ? -current : current);
    rawValue = static_cast<float>(invert ? -raw : raw);
}

EngineString InputAxis::GetDescriptiveName(bool negative) const
{
    if (negative) {
        if (!descriptiveNegativeName.empty())
            return descriptiveNegativeName;
        return (descriptiveName.empty() ? m_Name : descriptiveName) + " (-)";
    }
    const bool marked = negativeButton != 0 && (descriptiveName.empty() || descriptiveNegativeName.empty());
    const EngineString& base = descriptiveName.empty() ? m_Name : descriptiveName;
    return marked ? base + " (+)" : base;
}

void InputAxis::SetName(const char* name)
{
    m_Name = name ? name : "";
    m_NameHash = ComputeAxisNameHash(m_Name);
}

void AddSubmitAndCancelAxes(InputAxisArray& axes)
{
    AppendDefaultAxes(axes, kFirstSubmitAxis);
}

InputManager::InputManager(int label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_JoystickPositions(MakeJoystickTable())
{
    MakeDefaultAxes();
}

void InputManager::RebuildNameIndex() const
{
    // A power of two at least twice the axis count keeps probes short and always leaves an empty slot.
    size_t capacity = 16;
    while (capacity < m_Axes.size() * 2)
        capacity *= 2;
    m_NameIndexMask = capacity - 1;
    m_NameIndexSlots.assign(capacity, AxisNameSlot{});
    m_NameIndexNames.clear();
    std::vector<std::vector<uint32_t>> axesOf(capacity);
    std::vector<std::vector<uint16_t>> buttonsOf(capacity);
    std::vector<std::vector<uint16_t>> keyButtonsOf(capacity);
    for (size_t index = 0; index < m_Axes.size(); ++index) {
        const InputAxis& axis = m_Axes[index];
        const EngineString& name = axis.GetName();
        const uint32_t hash = HashNameBytes(name.data(), name.size());
        size_t slot = hash & m_NameIndexMask;
        // Names are copied into the index so that probes never reach into the axes.
        while (m_NameIndexSlots[slot].count != 0 &&
               !(m_NameIndexSlots[slot].hash == hash && m_NameIndexSlots[slot].length == name.size() &&
                 SameBytes(m_NameIndexNames.data() + m_NameIndexSlots[slot].name, name.data(), name.size())))
            slot = (slot + 1) & m_NameIndexMask;
        AxisNameSlot& entry = m_NameIndexSlots[slot];
        if (entry.count == 0) {
            entry.hash = hash;
            entry.length = static_cast<uint32_t>(name.size());
            entry.name = static_cast<uint32_t>(m_NameIndexNames.size());
            m_NameIndexNames.insert(m_NameIndexNames.end(), name.data(), name.data() + name.size());
        }
        ++entry.count;
        axesOf[slot].push_back(static_cast<uint32_t>(index));
        for (int code : {axis.positiveButton, axis.negativeButton, axis.altPositiveButton, axis.altNegativeButton})
            if (code > 0 && code < kKeyCodeCount) {
                buttonsOf[slot].push_back(static_cast<uint16_t>(code));
                if (axis.type == 0)
                    keyButtonsOf[slot].push_back(static_cast<uint16_t>(code));
            }
    }
    m_NameIndexAxes.clear();
    m_NameIndexButtons.clear();
    for (size_t slot = 0; slot < capacity; ++slot) {
        AxisNameSlot& entry = m_NameIndexSlots[slot];
        entry.first = static_cast<uint32_t>(m_NameIndexAxes.size());
        m_NameIndexAxes.insert(m_NameIndexAxes.end(), axesOf[slot].begin(), axesOf[slot].end());
        entry.buttons = static_cast<uint32_t>(m_NameIndexButtons.size());
        entry.buttonCount = static_cast<uint32_t>(buttonsOf[slot].size());
        m_NameIndexButtons.insert(m_NameIndexButtons.end(), buttonsOf[slot].begin(), buttonsOf[slot].end());
        entry.keyButtons = static_cast<uint32_t>(m_NameIndexButtons.size());
        entry.keyButtonCount = static_cast<uint32_t>(keyButtonsOf[slot].size());
        m_NameIndexButtons.insert(m_NameIndexButtons.end(), keyButtonsOf[slot].begin(), keyButtonsOf[slot].end());
    }
    m_IndexedAxes = m_Axes.data();
    m_IndexedAxesEnd = m_Axes.data() + m_Axes.size();
    m_NameIndexStale = false;
}

const InputManager::AxisNameSlot* InputManager::FindAxesNamed(const char* name) const
{
    const InputAxis* axes = m_Axes.data();
    if (m_NameIndexStale || m_IndexedAxes != axes || m_IndexedAxesEnd != axes + m_Axes.size())
        RebuildNameIndex();
    const size_t length = std::strlen(name);
    const uint32_t hash = HashNameBytes(name, length);
    for (size_t slot = hash & m_NameIndexMask;; slot = (slot + 1) & m_NameIndexMask) {
        const AxisNameSlot& entry = m_NameIndexSlots[slot];
        if (entry.count == 0)
            return nullptr;
        if (entry.hash == hash && entry.length == length &&
            SameBytes(m_NameIndexNames.data() + entry.name, name, length))
            return &entry;
    }
}

bool InputManager::AnyButtonOf(const AxisNameSlot* slot, bool keyAxesOnly, const KeyBitSet& first,
                               const KeyBitSet* second) const
{
    if (!slot)
        return false;
    const uint16_t* codes = m_NameIndexButtons.data() + (keyAxesOnly ? slot->keyButtons : slot->buttons);
    const uint32_t count = keyAxesOnly ? slot->keyButtonCount : slot->buttonCount;
    for (uint32_t n = 0; n < count; ++n)
        if (first.Test(codes[n]) || (second && second->Test(codes[n])))
            return true;
    return false;
}

float InputManager::GetAxis(const char* name) const
{
    const AxisNameSlot* slot = FindAxesNamed(name);
    return slot ? LargestMagnitude(m_Axes, m_NameIndexAxes.data() + slot->first, slot->count,
                                   [](const InputAxis& axis) { return axis.value; })
                : 0.0f;
}

float InputManager::GetAxisRaw(const char* name) const
{
    const AxisNameSlot* slot = FindAxesNamed(name);
    return slot ? LargestMagnitude(m_Axes, m_NameIndexAxes.data() + slot->first, slot->count,
                                   [](const InputAxis& axis) { return axis.GetRawValue(); })
                : 0.0f;
}

bool InputManager::GetButton(const char* name) const
{
    return AnyButtonOf(FindAxesNamed(name), false, m_KeysHeld, &m_KeysDownThisFrame);
}

bool InputManager::GetButtonDown(const char* name) const
{
    return AnyButtonOf(FindAxesNamed(name), true, m_KeysDownThisFrame, nullptr);
}

bool InputManager::GetButtonUp(const char* name) const
{
    return AnyButtonOf(FindAxesNamed(name), true, m_KeysUpThisFrame, nullptr);
}

void InputManager::ProcessInput()
{
    const TimeManager* time = GetTimeManagerObject();
    ProcessInput(time ? time->GetDeltaTime() : 0.0);
}

void InputManager::ProcessInput(double deltaTime)
{
    if (!m_JoystickPositions.empty()) {
        JoystickRow& combined = m_JoystickPositions[0];
        std::fill(combined.begin(), combined.end(), 0.0f);
        for (size_t row = 1; row < m_JoystickPositions.size(); ++row) {
            const JoystickRow& joystick = m_JoystickPositions[row];
            const size_t count = std::min(combined.size(), joystick.size());
            for (size_t index = 0; index < count; ++index)
                if (std::fabs(joystick[index]) > std::fabs(combined[index]))
                    combined[index] = joystick[index];
        }
    }
    for (InputAxis& axis : m_Axes)
        axis.Update(*this, deltaTime);
}

void InputManager::SetKeyState(int code, bool down)
{
    if (down && !m_KeysHeld.Test(code))
        m_KeysDownThisFrame.Set(code, true);
    if (!down && m_KeysHeld.Test(code))
        m_KeysUpThisFrame.Set(code, true);
    m_KeysHeld.Set(code, down);
}

bool InputManager::FindKeyDownThisFrame(int& code) const
{
    constexpr int kFirstAnyJoystickCode = 330;
    constexpr int kFirstOwnJoystickCode = 350;
    for (int candidate = 0; candidate < kKeyCodeCount; ++candidate) {
        if (candidate == kFirstAnyJoystickCode)
            candidate = kFirstOwnJoystickCode;
        if (m_KeysDownThisFrame.Test(candidate)) {
            code = candidate;
            return true;
        }
    }
    return false;
}

float InputManager::GetJoystickPosition(int row, int axis) const
{
    if (row < 0 || axis < 0 || row >= static_cast<int>(m_JoystickPositions.size()))
        return 0.0f;
    const JoystickRow& entries = m_JoystickPositions[row];
    return axis < static_cast<int>(entries.size()) ? entries[axis] : 0.0f;
}

void InputManager::SetJoystickPosition(int row, int axis, float value)
{
    if (row < 0 || axis < 0 || row >= static_cast<int>(m_JoystickPositions.size()))
        return;
    JoystickRow& entries = m_JoystickPositions[row];
    if (axis < static_cast<int>(entries.size()))
        entries[axis] = value;
}

void InputManager::ClearFrameInput()
{
    m_KeysDownThisFrame.Clear();
    m_KeysUpThisFrame.Clear();
    m_MouseDelta = Vector2f();
    m_MouseScrollDelta = Vector2f();
    m_InputString.clear();
}

void InputManager::ResetInputState()
{
    for (InputAxis& axis : m_Axes) {
        axis.value = 0.0f;
        axis.rawValue = 0.0f;
    }
    m_KeysHeld.Clear();
    m_KeysDownThisFrame.Clear();
    m_KeysUpThisFrame.Clear();
    for (JoystickRow& row : m_JoystickPositions)
        std::fill(row.begin(), row.end(), 0.0f);
    m_MouseDelta = Vector2f();
    m_MouseScrollDelta = Vector2f();
}

namespace {
template <typename Transfer> void TransferVector(Transfer& transfer, Vector2f& vector)
{
    transfer.TransferBasicData(vector.x);
    transfer.TransferBasicData(vector.y);
}

void WriteBits(BinaryStreamWriter& writer, KeyBitSet& bits)
{
    int32_t bitCount = kClusterBitCount;
    int32_t byteCount = kClusterByteCount;
    writer.TransferBasicData(bitCount);
    writer.TransferBasicData(byteCount);
    for (uint32_t& word : bits.words)
        writer.TransferBasicData(word);
}

// The error that refuses a snapshot, unless the reader already reported the data as corrupt.
bool RefuseClusterState(BinaryStreamReader& reader, const char* reason)
{
    if (!reader.GetCache().IsOutOfBounds())
        ORBEL_ERROR(FormatString("Input cluster state refused: %s", reason).c_str());
    return false;
}

bool ReadBits(BinaryStreamReader& reader, KeyBitSet& bits)
{
    int32_t bitCount = 0;
    int32_t byteCount = 0;
    reader.TransferBasicData(bitCount);
    reader.TransferBasicData(byteCount);
    if (bitCount != kClusterBitCount || byteCount != kClusterByteCount)
        return RefuseClusterState(reader, "a key set has the wrong size");
    for (uint32_t& word : bits.words)
        reader.TransferBasicData(word);
    // Bits past the last code stay clear whatever came.
    bits.words.back() &= (1u << (kKeyCodeCount % 32)) - 1u;
    return true;
}

bool ReadJoysticks(BinaryStreamReader& reader, JoystickTable& table)
{
    int32_t rowCount = 0;
    reader.TransferBasicData(rowCount);
    if (rowCount < 0 || rowCount > kJoystickRowCount)
        return RefuseClusterState(reader, "too many joystick rows");
    table.assign(static_cast<size_t>(rowCount), JoystickRow());
    for (JoystickRow& row : table) {
        int32_t entryCount = 0;
        reader.TransferBasicData(entryCount);
        if (entryCount < 0 || entryCount > kJoystickAxisCount)
            return RefuseClusterState(reader, "too many joystick axes");
        if (!reader.GetCache().CheckStoredCount(entryCount, sizeof(float)))
            return false;
        row.resize(static_cast<size_t>(entryCount));
        for (float& entry : row)
            reader.TransferBasicData(entry);
    }
    return true;
}
} // namespace

void InputManager::WriteClusterState(BinaryStreamWriter& writer)
{
    writer.Transfer(m_Axes, "m_Axes");
    int32_t rowCount = static_cast<int32_t>(m_JoystickPositions.size());
    writer.TransferBasicData(rowCount);
    for (JoystickRow& row : m_JoystickPositions) {
        int32_t entryCount = static_cast<int32_t>(row.size());
        writer.TransferBasicData(entryCount);
        for (float& entry : row)
            writer.TransferBasicData(entry);
    }
    WriteBits(writer, m_KeysHeld);
    WriteBits(writer, m_KeysDownThisFrame);
    WriteBits(writer, m_KeysUpThisFrame);
    TransferVector(writer, m_MouseDelta);
    TransferVector(writer, m_MouseScrollDelta);
    TransferVector(writer, m_MousePosition);
    writer.TransferBasicData(m_Reserved[0]);
    writer.TransferBasicData(m_Reserved[1]);
}

void InputManager::WriteClusterStateToBuffer(dynamic_array<uint8_t>& bytes)
{
    MemoryCacheWriter cache(bytes);
    BinaryStreamWriter writer(0);
    writer.SetCacheWriter(cache);
    WriteClusterState(writer);
    writer.CompleteWriting();
}

bool InputManager::ReadClusterStateFromBuffer(const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cache(bytes);
    BinaryStreamReader reader(0);
    reader.GetCache().InitRead(cache, 0, bytes.size());
    const bool read = ReadClusterState(reader);
    reader.GetCache().End();
    return read;
}

bool InputManager::ReadClusterState(BinaryStreamReader& reader)
{
    // Everything is read aside first: a refused snapshot leaves the state as it was.
    InputAxisArray axes = m_Axes;
    reader.Transfer(axes, "m_Axes");
    if (reader.GetCache().IsOutOfBounds())
        return false;
    JoystickTable joysticks;
    KeyBitSet held;
    KeyBitSet down;
    KeyBitSet up;
    if (!ReadJoysticks(reader, joysticks) || !ReadBits(reader, held) || !ReadBits(reader, down) ||
        !ReadBits(reader, up))
        return false;
    Vector2f deltas[3];
    for (Vector2f& vector : deltas)
        TransferVector(reader, vector);
    int32_t reserved[2] = {0, 0};
    reader.TransferBasicData(reserved[0]);
    reader.TransferBasicData(reserved[1]);
    if (reader.GetCache().IsOutOfBounds())
        return false;
    m_Axes.swap(axes);
    m_NameIndexStale = true;
    m_JoystickPositions.swap(joysticks);
    m_KeysHeld = held;
    m_KeysDownThisFrame = down;
    m_KeysUpThisFrame = up;
    m_MouseDelta = deltas[0];
    m_MouseScrollDelta = deltas[1];
    m_MousePosition = deltas[2];
    m_Reserved[0] = reserved[0];
    m_Reserved[1] = reserved[1];
    return true;
}

void InputManager::MakeDefaultAxes()
{
    AppendDefaultAxes(m_Axes, 0);
    m_NameIndexStale = true;
}

void InputManager::Reset()
{
    m_Axes.clear();
    m_NameIndexStale = true;
    m_CompositionString.clear();
    MakeDefaultAxes();
}

void InputManager::RegisterClass()
{
    RegisterDerivedClass<InputManager, GlobalGameManager>("InputManager", false);
}

InputManager* GetInputManager()
{
    Object* manager = ManagerContext::Get().GetManager(ManagerContext::kInputManager);
    return manager && IsDerivedFrom(*manager, InputManager::kClassID) ? static_cast<InputManager*>(manager) : nullptr;
}

void SetInputManagerShouldQuit(bool quit)
{
    if (InputManager* input = GetInputManager())
        input->SetShouldQuit(quit);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(InputManager)
