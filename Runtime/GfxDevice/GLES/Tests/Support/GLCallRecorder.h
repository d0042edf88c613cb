#pragma once

#include "Runtime/GfxDevice/GLES/GLEntryPoints.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

// Counts GL calls on the real driver: while a recorder lives, every filled slot of the table holds a wrapper that
// logs the slot's name and its arguments (as integers) and forwards to the entry point it replaced.
struct GLCall
{
    const char* name;
    std::vector<int64_t> args;
};

namespace GLCallRecording {
inline std::vector<GLCall>* g_Log = nullptr;
inline void* g_Originals[kGLSlotCount] = {};

template <typename T> int64_t AsInteger(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(value));
    else
        return static_cast<int64_t>(value);
}

template <int Slot, typename F> struct Wrapper;

template <int Slot, typename R, typename... A> struct Wrapper<Slot, R (*)(A...)>
{
    static R Call(A... args)
    {
        if (g_Log != nullptr)
            g_Log->push_back(GLCall{GetGLEntrySlotInfo(Slot).name, {AsInteger(args)...}});
        R (*original)(A...) = nullptr;
        std::memcpy(&original, &g_Originals[Slot], sizeof(original));
        return original(args...);
    }
};

template <int Slot, typename F> void Install(GLEntryPoints& table)
{
    void* original = GetGLEntrySlot(table, Slot);
    if (original == nullptr)
        return;
    g_Originals[Slot] = original;
    F wrapper = &Wrapper<Slot, F>::Call;
    void* address = nullptr;
    std::memcpy(&address, &wrapper, sizeof(address));
    SetGLEntrySlot(table, Slot, address);
}
} // namespace GLCallRecording

class GLCallRecorder
{
public:
    explicit GLCallRecorder(GLEntryPoints& table) : m_Table(table), m_Saved(table)
    {
#define ORBEL_GL_RECORD_SLOT(name, type, requirement) GLCallRecording::Install<kGLSlot_##name, type>(table);
        ORBEL_GL_ENTRY_POINTS(ORBEL_GL_RECORD_SLOT)
#undef ORBEL_GL_RECORD_SLOT
        GLCallRecording::g_Log = &m_Calls;
    }
    ~GLCallRecorder()
    {
        GLCallRecording::g_Log = nullptr;
        m_Table = m_Saved;
    }
    GLCallRecorder(const GLCallRecorder&) = delete;
    GLCallRecorder& operator=(const GLCallRecorder&) = delete;

    void Clear()
    {
        m_Calls.clear();
    }
    const std::vector<GLCall>& Calls() const
    {
        return m_Calls;
    }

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

    GLEntryPoints& m_Table;
    GLEntryPoints m_Saved;
    std::vector<GLCall> m_Calls;
};
