#pragma once

#include "Runtime/GfxDevice/OpenGL/GLLegacyEntryPoints.h"
#include "Runtime/GfxDevice/Tests/Support/GLCallJournal.h"

// The legacy device's table under the shared call journal.
struct GLLegacyCallJournalTraits
{
    using Table = GLLegacyEntryPoints;
    static constexpr int kSlotCount = kGLLegacySlotCount;
    static const char* SlotName(int slot) { return GetGLLegacySlotName(slot); }
    static void* GetSlot(const Table& table, int slot) { return GetGLLegacySlot(table, slot); }
    static void SetSlot(Table& table, int slot, void* address) { SetGLLegacySlot(table, slot, address); }
    template <typename Installer> static void InstallAll(Table& table, const Installer& installer)
    {
#define ORBEL_GL_LEGACY_RECORD_SLOT(name)                                                                              \
    installer.template Install<kGLLegacySlot_##name, std::decay_t<decltype(gl##name)>>(table);
        ORBEL_GL_LEGACY_ENTRY_POINTS(ORBEL_GL_LEGACY_RECORD_SLOT)
#undef ORBEL_GL_LEGACY_RECORD_SLOT
    }
};

using GLLegacyCallJournal = GLCallJournal<GLLegacyCallJournalTraits>;
