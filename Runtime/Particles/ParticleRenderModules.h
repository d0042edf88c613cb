#pragma once

#include "Runtime/Foundation/Memory/MemoryManager.h"

// The eight modules that rendering reads. They share the lifetime of the system's particle storage: a geometry
// job may still read them after the system is gone, and whoever drops the storage's last reference destroys
// them. Each slot owns its object together with the way to destroy it, so the storage needs no module type.
class ParticleRenderModules
{
public:
    enum Slot : int
    {
        kColorModule,
        kColorBySpeedModule,
        kInitialModule,
        kRotationModule,
        kRotationBySpeedModule,
        kSizeModule,
        kSizeBySpeedModule,
        kUVModule,
        kSlotCount
    };

    ParticleRenderModules() = default;
    ~ParticleRenderModules() { DestroyAll(); }
    ParticleRenderModules(const ParticleRenderModules&) = delete;
    ParticleRenderModules& operator=(const ParticleRenderModules&) = delete;

    // Takes ownership of a module made with NewWithLabel(label); a module already in the slot is destroyed, so
    // only while no geometry job holds the block.
    template <typename T> void Adopt(Slot slot, T* module, int label)
    {
        Set(slot, module, module ? &DestroyWithLabel<T> : nullptr, label);
    }

    template <typename T> T* Get(Slot slot) const { return static_cast<T*>(Find(slot)); }
    void* Find(Slot slot) const;

    // Destroys what the slots hold, in slot order, and empties them.
    void DestroyAll();

private:
    using DestroyFunction = void (*)(void* object, int label);

    template <typename T> static void DestroyWithLabel(void* object, int label)
    {
        DeleteWithLabel(static_cast<T*>(object), label);
    }

    void Set(Slot slot, void* object, DestroyFunction destroy, int label);

    struct Owned
    {
        void* object = nullptr;
        DestroyFunction destroy = nullptr;
        int label = 0;
    };
    Owned m_Slots[kSlotCount];
};
