#pragma once

#include "Runtime/GfxDevice/GLES/GLEntryPoints.h"
#include "Runtime/GfxDevice/Tests/Support/GLCallJournal.h"

// The core and ES device's table under the shared call journal.
struct GLESCallJournalTraits
{
    using Table = GLEntryPoints;
    static constexpr int kSlotCount = kGLSlotCount;
    static const char* SlotName(int slot) { return GetGLEntrySlotInfo(slot).name; }
    static void* GetSlot(const Table& table, int slot) { return GetGLEntrySlot(table, slot); }
    static void SetSlot(Table& table, int slot, void* address) { SetGLEntrySlot(table, slot, address); }
    template <typename Installer> static void InstallAll(Table& table, const Installer& installer)
    {
#define ORBEL_GL_RECORD_SLOT(name, type, requirement) installer.template Install<kGLSlot_##name, type>(table);
        ORBEL_GL_ENTRY_POINTS(ORBEL_GL_RECORD_SLOT)
#undef ORBEL_GL_RECORD_SLOT
    }
};

using GLCallRecorder = GLCallJournal<GLESCallJournalTraits>;
