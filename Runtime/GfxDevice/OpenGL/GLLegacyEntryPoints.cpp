#include "Runtime/GfxDevice/OpenGL/GLLegacyEntryPoints.h"

#include "Platform/Win32/WGL.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <cstring>

namespace {
const char* const kSlotNames[kGLLegacySlotCount] = {
#define ORBEL_GL_LEGACY_SLOT_NAME(name) "gl" #name,
    ORBEL_GL_LEGACY_ENTRY_POINTS(ORBEL_GL_LEGACY_SLOT_NAME)
#undef ORBEL_GL_LEGACY_SLOT_NAME
};

static_assert(sizeof(GLLegacyEntryPoints) == kGLLegacySlotCount * sizeof(void*), "every slot is one pointer");

template <typename Pointer> bool FillSlot(Pointer& slot, Pointer fromGlew, const char* name, bool required)
{
    slot = fromGlew;
    if (!slot)
        slot = reinterpret_cast<Pointer>(GetGLProcAddress(name));
    if (!slot && required)
        PrintToLog("GL: entry point %s is missing\n", name);
    return slot != nullptr;
}
} // namespace

GLLegacyEntryPoints& GetGLLegacyEntryPoints()
{
    static GLLegacyEntryPoints table;
    return table;
}

bool FillGLLegacyEntryPoints(GLLegacyEntryPoints& table)
{
    bool complete = true;
#define ORBEL_GL_LEGACY_FILL_SLOT(name) complete &= FillSlot(table.name, gl##name, "gl" #name, true);
    ORBEL_GL_LEGACY_REQUIRED_ENTRY_POINTS(ORBEL_GL_LEGACY_FILL_SLOT)
#undef ORBEL_GL_LEGACY_FILL_SLOT
#define ORBEL_GL_LEGACY_FILL_OPTIONAL_SLOT(name) FillSlot(table.name, gl##name, "gl" #name, false);
    ORBEL_GL_LEGACY_OPTIONAL_ENTRY_POINTS(ORBEL_GL_LEGACY_FILL_OPTIONAL_SLOT)
#undef ORBEL_GL_LEGACY_FILL_OPTIONAL_SLOT
    return complete;
}

const char* GetGLLegacySlotName(int slot)
{
    return slot >= 0 && slot < kGLLegacySlotCount ? kSlotNames[slot] : "";
}

void* GetGLLegacySlot(const GLLegacyEntryPoints& table, int slot)
{
    void* address = nullptr;
    std::memcpy(&address, reinterpret_cast<const char*>(&table) + slot * sizeof(void*), sizeof(address));
    return address;
}

void SetGLLegacySlot(GLLegacyEntryPoints& table, int slot, void* address)
{
    std::memcpy(reinterpret_cast<char*>(&table) + slot * sizeof(void*), &address, sizeof(address));
}
