#pragma once

// The start-up registration table: modules enter (create, destroy, order, object) from static initialisers;
// the player runs every create callback once in ascending order and, at the end, the destroy callbacks
// backwards. A create run after a destroy run makes the destroyed objects again. Plain static data, so
// registering works before anything else exists.

using StartupCallback = void (*)(void* object);

struct StartupRegistration
{
    int order = 0;
    void* object = nullptr;
    StartupCallback create = nullptr;
    StartupCallback destroy = nullptr;
    bool done = false;
};

constexpr int kMaxStartupRegistrations = 350;

class StartupRegistrationTable
{
public:
    constexpr StartupRegistrationTable() = default;

    // A full table ends the process with exit status -1 (after a debugger break when one is attached): the
    // capacity must exceed every registration of the program.
    void Register(StartupCallback create, StartupCallback destroy, int order, void* object);
    void RunCreateCallbacks();
    void RunDestroyCallbacks();

    int GetCount() const { return m_Count; }
    const StartupRegistration& operator[](int index) const { return m_Entries[index]; }

private:
    StartupRegistration m_Entries[kMaxStartupRegistrations] = {};
    int m_Count = 0;
};

// The process-wide table.
void RegisterStartupCallbacks(StartupCallback create, StartupCallback destroy, int order, void* object);
void RunStartupCreateCallbacks();
void RunStartupDestroyCallbacks();
// Read access to the process-wide table, for start-up diagnostics and tests.
const StartupRegistrationTable& GetStartupRegistrationTable();

// Declared as a static object, one per registration.
class StartupRegistrar
{
public:
    StartupRegistrar(StartupCallback create, StartupCallback destroy, int order = 0, void* object = nullptr)
    {
        RegisterStartupCallbacks(create, destroy, order, object);
    }
};
