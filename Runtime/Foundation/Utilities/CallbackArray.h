#pragma once

#include <utility>

// Upper bound of functions one engine event registry holds.
constexpr int kMaxCallback = 64;

// Reports that a registry is full (shared by every CallbackArray shape).
void ReportCallbackRegistrationFailed();

// One registry of plain function pointers, fired in registration order. Plain data so that registries can
// live in constant-initialised globals and be filled by static initialisers. Registration, removal and firing
// are not synchronised: modules change registries on the main thread only.
template <typename Function> class CallbackArray
{
public:
    constexpr CallbackArray() = default;

    // Appends the function; the same function registered twice is called twice. A full registry reports and
    // drops the function.
    bool Register(Function function)
    {
        if (m_Count >= kMaxCallback) {
            ReportCallbackRegistrationFailed();
            return false;
        }
        m_Callbacks[m_Count++] = function;
        return true;
    }

    // Removes the first entry equal to the function, keeping the order of the others.
    void Unregister(Function function)
    {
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
        for (int index = 0; index < m_Count; ++index)
            m_Callbacks[index](args...);
    }

    int GetCount() const { return m_Count; }
    Function operator[](int index) const { return m_Callbacks[index]; }

private:
    Function m_Callbacks[kMaxCallback] = {};
    int m_Count = 0;
};
