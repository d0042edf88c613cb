#pragma once

#include <cstdint>
#include <string>

class BitStream;

// Names one network view: a scene view (type 1, with the level prefix it was loaded under) or an allocated one
// (type 0). All zero is the unassigned ID.
struct NetworkViewID
{
    enum Type : uint32_t
    {
        kAllocatedID = 0,
        kSceneID = 1,
    };

    uint32_t m_LevelPrefix = 0;
    uint32_t m_ID = 0;
    uint32_t m_Type = kAllocatedID;

    static NetworkViewID GetUnassignedViewID() { return NetworkViewID(); }
    static NetworkViewID SceneID(uint32_t id, uint32_t levelPrefix) { return NetworkViewID{levelPrefix, id, kSceneID}; }
    static NetworkViewID AllocatedID(uint32_t id) { return NetworkViewID{0, id, kAllocatedID}; }

    bool operator==(const NetworkViewID& other) const
    {
        return m_LevelPrefix == other.m_LevelPrefix && m_ID == other.m_ID && m_Type == other.m_Type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }

    // The shortest wire form that holds the values; nothing at all when they are beyond its limits.
    void Write(BitStream& stream) const;
    // False when too few bits remain; the fields are zeroed first either way.
    bool Read(BitStream& stream);

    std::string ToString() const;

    // Stored as "m_ID" then "m_Type"; the level prefix comes from the level the view is loaded under.
    static const char* GetTypeString() { return "NetworkViewID"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
    }
};

// Wire limits.
constexpr uint32_t kMaxSceneViewID = 16383;
constexpr uint32_t kMaxSceneLevelPrefix = 32767;
constexpr uint32_t kMaxAllocatedViewID = 536870911;
