#include "Runtime/Foundation/Startup/StartupRegistration.h"

#include "Runtime/Foundation/Utilities/DebuggerAttached.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace {
constinit StartupRegistrationTable g_StartupTable;

[[noreturn]] void EndProcessOnFullTable()
{
    if (IsDebuggerAttached())
        std::raise(SIGTRAP);
    std::exit(-1);
}
} // namespace

void StartupRegistrationTable::Register(StartupCallback create, StartupCallback destroy, int order, void* object)
{
    if (m_Count >= kMaxStartupRegistrations)
        EndProcessOnFullTable();
    m_Entries[m_Count++] = StartupRegistration{order, object, create, destroy, false};
}

void StartupRegistrationTable::RunCreateCallbacks()
{
    // Stable, so entries of equal order keep their registration order.
    std::stable_sort(m_Entries, m_Entries + m_Count,
                     [](const StartupRegistration& a, const StartupRegistration& b) { return a.order < b.order; });
    // The count is read again after every call: a create callback may register more entries, which are then
    // visited in the same walk.
    for (int index = 0; index < m_Count; ++index) {
        StartupRegistration& entry = m_Entries[index];
        if (!entry.create || entry.done)
            continue;
        entry.create(entry.object);
        entry.done = true;
    }
}

void StartupRegistrationTable::RunDestroyCallbacks()
{
    // Also for entries never created: every destroy callback copes with an object that does not exist. A
    // destroyed entry counts as not created, so that a later create run makes its object again; one without a
    // destroy callback keeps what its create did and is not run twice.
    for (int index = m_Count - 1; index >= 0; --index) {
        StartupRegistration& entry = m_Entries[index];
        if (!entry.destroy)
            continue;
        entry.destroy(entry.object);
        entry.done = false;
    }
}

void RegisterStartupCallbacks(StartupCallback create, StartupCallback destroy, int order, void* object)
{
    g_StartupTable.Register(create, destroy, order, object);
}

void RunStartupCreateCallbacks()
{
    g_StartupTable.RunCreateCallbacks();
}

void RunStartupDestroyCallbacks()
{
    g_StartupTable.RunDestroyCallbacks();
}

const StartupRegistrationTable& GetStartupRegistrationTable()
{
    return g_StartupTable;
}
