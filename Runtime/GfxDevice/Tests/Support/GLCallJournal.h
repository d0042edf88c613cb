#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

// Counts GL calls on the real driver for any table of GL entry points: while a journal lives, every filled slot
// of the table holds a wrapper that logs the slot's name and its arguments (as integers) and forwards to the
// entry point it replaced. Traits give the table type, its slot count, each slot's name and raw access, and
// InstallAll, which calls Install<Slot, Signature> once per slot.
struct GLCall
{
    const char* name;
    std::vector<int64_t> args;
};

namespace GLCallJournalDetail {
template <typename Traits> struct State
{
    static inline std::vector<GLCall>* log = nullptr;
    static inline void* originals[Traits::kSlotCount] = {};
};

template <typename T> int64_t AsInteger(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
    else
        return static_cast<int64_t>(value);
}

template <typename Traits, int Slot, typename F> struct Wrapper;

template <typename Traits, int Slot, typename R, typename... A> struct Wrapper<Traits, Slot, R (*)(A...)>
{
    static R Call(A... args)
    {
        if (State<Traits>::log != nullptr)
            State<Traits>::log->push_back(GLCall{Traits::SlotName(Slot), {AsInteger(args)...}});
        R (*original)(A...) = nullptr;
        std::memcpy(&original, &State<Traits>::originals[Slot], sizeof(original));
        return original(args...);
    }
};
} // namespace GLCallJournalDetail

template <typename Traits> class GLCallJournal
{
public:
    using Table = typename Traits::Table;

    explicit GLCallJournal(Table& table) : m_Table(table), m_Saved(table)
    {
        Traits::InstallAll(table, Installer{});
        GLCallJournalDetail::State<Traits>::log = &m_Calls;
    }
    ~GLCallJournal()
    {
        GLCallJournalDetail::State<Traits>::log = nullptr;
        m_Table = m_Saved;
    }
    GLCallJournal(const GLCallJournal&) = delete;
    GLCallJournal& operator=(const GLCallJournal&) = delete;

    void Clear() { m_Calls.clear(); }
    const std::vector<GLCall>& Calls() const { return m_Calls; }

    // Calls of the slot whose arguments begin with the given ones.
    size_t Count(const char* name, std::initializer_list<int64_t> leading = {}) const
    {
        size_t count = 0;
        for (const GLCall& call : m_Calls)
            if (std::strcmp(call.name, name) == 0 && Begins(call, leading))
                ++count;
        return count;
    }

    // The names of the calls in order, for comparing sequences.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const GLCall& call : m_Calls)
            names.emplace_back(call.name);
        return names;
    }

    // What InstallAll calls for each slot: the slot gets its wrapper when it is filled.
    struct Installer
    {
        template <int Slot, typename F> void Install(Table& table) const
        {
            void* original = Traits::GetSlot(table, Slot);
            if (original == nullptr)
                return;
            GLCallJournalDetail::State<Traits>::originals[Slot] = original;
            F wrapper = &GLCallJournalDetail::Wrapper<Traits, Slot, F>::Call;
            void* address = nullptr;
            std::memcpy(&address, &wrapper, sizeof(address));
            Traits::SetSlot(table, Slot, address);
        }
    };

private:
    static bool Begins(const GLCall& call, std::initializer_list<int64_t> leading)
    {
        if (call.args.size() < leading.size())
            return false;
        size_t index = 0;
        for (int64_t value : leading)
            if (call.args[index++] != value)
                return false;
        return true;
    }

    Table& m_Table;
    Table m_Saved;
    std::vector<GLCall> m_Calls;
};
