#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Objects/Behaviour.h"

#include <cstdint>

// A spherical reverb in the scene (class ID 167): a kit 3D reverb at the game object's position, full inside the
// min distance and fading out at the max, with the properties of one of the 27 presets or of its own fields (the
// user preset, 27 and above, and any negative number). While enabled and active it is in the audio manager's
// zone registry, which moves it with its game object each update.
class AudioReverbZone : public Behaviour
{
public:
    static constexpr int kClassID = 167;

    AudioReverbZone(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Update() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void PrepareForDeletion() override;

    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // The preset's properties (0 to 26), or for any other number the fields'.
    AudioKit::ReverbProperties GetReverbProperties(int preset) const;
    // The preset's properties into the fields (a user preset leaves them), the rolloff factor to 0.
    void CopyPresetToFields(int preset);
    // Position, distances and properties to the kit reverb, when it exists.
    void ApplyToKit();
    // Stores a different preset and copies it into the fields; the kit hears of it at the next ApplyToKit.
    void SetReverbPreset(int preset);
    // The kit reverb: made, active, the manager's reverb units re-routed, applied; nothing with audio disabled.
    void CreateReverb();
    void ReleaseReverb();
    AudioKit::Reverb* GetKitReverb() const { return m_KitReverb; }

    int GetReverbPreset() const { return m_ReverbPreset; }
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);

    // The properties: each setter stores, checks consistency and applies to the kit.
#define REVERB_ZONE_PROPERTY(Type, Name, field)                                                                        \
    Type Get##Name() const                                                                                             \
    {                                                                                                                  \
        return field;                                                                                                  \
    }                                                                                                                  \
    void Set##Name(Type value)                                                                                         \
    {                                                                                                                  \
        SetProperty(field, value);                                                                                     \
    }
    REVERB_ZONE_PROPERTY(int32_t, Room, m_Room)
    REVERB_ZONE_PROPERTY(int32_t, RoomHF, m_RoomHF)
    REVERB_ZONE_PROPERTY(int32_t, RoomLF, m_RoomLF)
    REVERB_ZONE_PROPERTY(float, DecayTime, m_DecayTime)
    REVERB_ZONE_PROPERTY(float, DecayHFRatio, m_DecayHFRatio)
    REVERB_ZONE_PROPERTY(int32_t, Reflections, m_Reflections)
    REVERB_ZONE_PROPERTY(float, ReflectionsDelay, m_ReflectionsDelay)
    REVERB_ZONE_PROPERTY(int32_t, Reverb, m_Reverb)
    REVERB_ZONE_PROPERTY(float, ReverbDelay, m_ReverbDelay)
    REVERB_ZONE_PROPERTY(float, HFReference, m_HFReference)
    REVERB_ZONE_PROPERTY(float, LFReference, m_LFReference)
    REVERB_ZONE_PROPERTY(float, RoomRolloffFactor, m_RoomRolloffFactor)
    REVERB_ZONE_PROPERTY(float, Diffusion, m_Diffusion)
    REVERB_ZONE_PROPERTY(float, Density, m_Density)
#undef REVERB_ZONE_PROPERTY

private:
    template <typename T> void SetProperty(T& field, T value)
    {
        field = value;
        CheckConsistency();
        ApplyToKit();
    }
    void Set3DAttributes();

    float m_MinDistance = 10.0f;
    float m_MaxDistance = 15.0f;
    int32_t m_ReverbPreset = 1;
    int32_t m_Room = 0;
    int32_t m_RoomHF = 0;
    float m_DecayTime = 1.0f;
    float m_DecayHFRatio = 0.5f;
    int32_t m_Reflections = 0;
    float m_ReflectionsDelay = 0.0f;
    int32_t m_Reverb = 0;
    float m_ReverbDelay = 0.0f;
    float m_HFReference = 5000.0f;
    float m_RoomRolloffFactor = 0.0f;
    float m_Diffusion = 100.0f;
    float m_Density = 100.0f;
    float m_LFReference = 250.0f;
    int32_t m_RoomLF = 0;

    AudioKit::Reverb* m_KitReverb = nullptr;
};

// Stored form after Behaviour's: every field 4 bytes, no padding.
template <typename TransferFunction> void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_Reflections, "m_Reflections");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_Reverb, "m_Reverb");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomRolloffFactor, "m_RoomRolloffFactor");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
}
