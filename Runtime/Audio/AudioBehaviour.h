#pragma once

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Objects/Behaviour.h"

// The common base of the audio components that live in the audio manager's registries (class ID 180, abstract):
// sources and listeners. Adds nothing to Behaviour, and its stored form is Behaviour's.
class AudioBehaviour : public Behaviour
{
public:
    static constexpr int kClassID = 180;

    AudioBehaviour(int label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void AddToManager() override {}
    void RemoveFromManager() override {}

    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer) { Behaviour::Transfer(transfer); }
};
