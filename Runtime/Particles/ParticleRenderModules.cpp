#include "Runtime/Particles/ParticleRenderModules.h"

void* ParticleRenderModules::Find(Slot slot) const
{
    if (slot < 0 || slot >= kSlotCount)
        return nullptr;
    return m_Slots[slot].object;
}

void ParticleRenderModules::Set(Slot slot, void* object, DestroyFunction destroy, int label)
{
    if (slot < 0 || slot >= kSlotCount) {
        // Ownership was handed over either way.
        if (object)
            destroy(object, label);
        return;
    }
    Owned previous = m_Slots[slot];
    m_Slots[slot] = Owned{object, destroy, label};
    if (previous.object && previous.object != object)
        previous.destroy(previous.object, previous.label);
}

void ParticleRenderModules::DestroyAll()
{
    for (Owned& owned : m_Slots) {
        Owned taken = owned;
        owned = Owned{};
        if (taken.object)
            taken.destroy(taken.object, taken.label);
    }
}
