#pragma once

#include <atomic>
#include <utility>

// Upper bound of functions one engine event registry holds.
constexpr int kMaxCallback = 64;

// Reports that a registry is full (shared by every CallbackArray shape).
void ReportCallbackRegistrationFailed();

// One registry of plain function pointers, fired in registration order. Constant-initialised, so that
// registries can live in globals and be filled by static initialisers. Modules change registries on the main
// thread, but some are fired from any thread (log messages come from every thread that reports): a short spin
// lock guards the entries, and firing calls a copy taken under it, so that a callback may change the registry
// and a removal never leaves a firing thread with a cleared slot.
template <typename Function> class CallbackArray
{
public:
    constexpr CallbackArray() = default;

    // Appends the function; the same function registered twice is called twice. A full registry reports and
    // drops the function.
    bool Register(Function function)
    {
        bool full;
        {
            Guard guard(m_Lock);
            full = m_Count >= kMaxCallback;
            if (!full)
                m_Callbacks[m_Count++] = function;
        }
        if (full)
            ReportCallbackRegistrationFailed();
        return !full;
    }

    // Removes the first entry equal to the function, keeping the order of the others.
    void Unregister(Function function)
    {
        Guard guard(m_Lock);
        for (int index = 0; index < m_Count; ++index) {
            if (m_Callbacks[index] != function)
                continue;
            for (int later = index + 1; later < m_Count; ++later)
                m_Callbacks[later - 1] = m_Callbacks[later];
            m_Callbacks[--m_Count] = nullptr;
            return;
        }
    }

    template <typename... Args> void Invoke(Args&&... args) const
    {
        Function callbacks[kMaxCallback];
        int count;
        {
            Guard guard(m_Lock);
            count = m_Count;
            for (int index = 0; index < count; ++index)
                callbacks[index] = m_Callbacks[index];
        }
        for (int index = 0; index < count; ++index)
            callbacks[index](args...);
    }

    int GetCount() const
    {
        Guard guard(m_Lock);
        return m_Count;
    }
    Function operator[](int index) const
    {
        Guard guard(m_Lock);
        return m_Callbacks[index];
    }

private:
    class Guard
    {
    public:
        explicit Guard(std::atomic_flag& lock) : m_Flag(lock)
        {
            while (m_Flag.test_and_set(std::memory_order_acquire)) {
            }
        }
        ~Guard() { m_Flag.clear(std::memory_order_release); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        std::atomic_flag& m_Flag;
    };

    Function m_Callbacks[kMaxCallback] = {};
    int m_Count = 0;
    mutable std::atomic_flag m_Lock;
};
