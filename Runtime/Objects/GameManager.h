#pragma once

#include "Runtime/Objects/Object.h"

// Base of the settings and services that exist once per game or once per scene (class ID 9, abstract).
// The manager context holds the current instance of each in a fixed slot.
class GameManager : public Object
{
public:
    static constexpr int kClassID = 9;

    GameManager(int label, ObjectCreationMode mode) : Object(label, mode) {}

    // A manager leaving the registry leaves every context slot that holds it.
    void PrepareForDeletion() override { ClearManagerContextSlots(); }
    int GetClassIDVirtual() const override { return kClassID; }

    virtual bool ManagerFlagQuery() const { return true; }
    // Called by the quit sequence on the networking managers.
    virtual void ApplicationQuitHook() {}
    // Called every frame by the player loop on the networking managers.
    virtual void Update() {}

    void ClearManagerContextSlots();

    static void RegisterClass();
};

// One manager per game (class ID 6, abstract); its name is its class's registered name.
class GlobalGameManager : public GameManager
{
public:
    static constexpr int kClassID = 6;

    GlobalGameManager(int label, ObjectCreationMode mode) : GameManager(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    const char* GetName() const override;
    // No fields: the stored layout is the root node alone, typed by the class name.
    DECLARE_OBJECT_TRANSFER_SLOTS

    static void RegisterClass();
};

// One manager per scene (class ID 3, abstract); its name is its class's registered name.
class LevelGameManager : public GameManager
{
public:
    static constexpr int kClassID = 3;

    LevelGameManager(int label, ObjectCreationMode mode) : GameManager(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    const char* GetName() const override;
    // No fields: the stored layout is the root node alone, typed by the class name.
    DECLARE_OBJECT_TRANSFER_SLOTS

    static void RegisterClass();
};
