#pragma once

// The rotation, colour, size, texture-sheet, collision and sub-emitter modules held by one asset, as the particle
// system stores them, so tests and the fuzz program read them through the engine's transfer modes.
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Particles/Modules/CollisionModule.h"
#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/RotationBySpeedModule.h"
#include "Runtime/Particles/Modules/RotationModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/Modules/UVModule.h"

// The nine modules in the order the particle system stores them, each followed by its consistency check as the
// system runs it after every transfer.
struct LookCollisionModules
{
    SizeModule size;
    RotationModule rotation;
    ColorModule color;
    UVModule uv;
    SizeBySpeedModule sizeBySpeed;
    RotationBySpeedModule rotationBySpeed;
    ColorBySpeedModule colorBySpeed;
    CollisionModule collision;
    SubModule sub;

    template <typename Module, typename TransferFunction> static void One(Module& module, TransferFunction& transfer)
    {
        transfer.Transfer(module, Module::GetTypeString());
        module.CheckConsistency();
    }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        One(size, transfer);
        One(rotation, transfer);
        One(color, transfer);
        One(uv, transfer);
        One(sizeBySpeed, transfer);
        One(rotationBySpeed, transfer);
        One(colorBySpeed, transfer);
        One(collision, transfer);
        One(sub, transfer);
    }
};

class LookCollisionModulesAsset : public NamedObject
{
public:
    static constexpr int kClassID = 325; // unused by the engine
    LookCollisionModulesAsset(int label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    static void RegisterClass()
    {
        RegisterDerivedClass<LookCollisionModulesAsset, NamedObject>("LookCollisionModulesAsset", false);
    }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        modules.Transfer(transfer);
    }

    LookCollisionModules modules;
};
IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(LookCollisionModulesAsset)

// The collision module as data of its older layout stores it: version 1, and after the current fields the plain
// floats that older data gave the dampen and bounce curves.
struct OlderLayoutCollisionModule : CollisionModule
{
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        CollisionModule::Transfer(transfer);
        transfer.SetVersion(1);
        transfer.Transfer(dampen, "dampen");
        transfer.Transfer(bounce, "bounce");
    }
    float dampen = 0.0f;
    float bounce = 0.0f;
};

// An asset of that collision module alone, whose stored layout reads into LookCollisionModulesAsset.
class OlderLayoutCollisionAsset : public NamedObject
{
public:
    static constexpr int kClassID = 326; // unused by the engine
    OlderLayoutCollisionAsset(int label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    static void RegisterClass()
    {
        RegisterDerivedClass<OlderLayoutCollisionAsset, NamedObject>("OlderLayoutCollisionAsset", false);
    }

    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(module, "CollisionModule");
    }

    OlderLayoutCollisionModule module;
};
IMPLEMENT_INLINE_OBJECT_TRANSFER_SLOTS(OlderLayoutCollisionAsset)
