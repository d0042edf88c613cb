#pragma once

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Objects/Behaviour.h"

// The component that plays a playable graph (class ID 320, abstract): Play binds a root to it and schedules the
// binding with the DirectorManager. Enabling or disabling it neither starts nor stops playback.
class DirectorPlayer : public Behaviour
{
public:
    static constexpr int kClassID = 320;

    DirectorPlayer(int label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~DirectorPlayer() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void PrepareForDeletion() override;
    void Update() override {}
    void FixedUpdate() override {}
    void LateUpdate() override {}
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Director operations, after Behaviour's.
    // Appends (job, phase) pairs; the base player processes in phase 2.
    virtual void GetProcessFrameJobs(dynamic_array<DirectorJobRequest>& jobs);
    // Called by the prepare pass that finds a binding's topology hash changed; may run on a worker.
    virtual void OnGraphTopologyChanged(FrameData& /*frameData*/, Playable* /*root*/, int32_t /*outputPort*/) {}
    virtual void SetTimeUpdateMode(int32_t /*mode*/) {}
    virtual int32_t GetTimeUpdateMode() const { return kDirectorTimeScaledAlt; }
    virtual void SetTime(double time);
    virtual double GetTime() const;
    virtual void Play(Playable* root, MonoObject* userData);
    virtual void Stop();
    // Before the manager releases every node at engine clean-up.
    virtual void OnDirectorCleanup() {}
    virtual void SelectUpdatePhase();

    PlaybackState* GetPlaybackState() const { return m_PlaybackState; }

    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    // Stored form: Behaviour's and alignment; nothing of its own.
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Behaviour::Transfer(transfer);
        transfer.Align();
    }

protected:
    PlaybackState* m_PlaybackState = nullptr;
};
