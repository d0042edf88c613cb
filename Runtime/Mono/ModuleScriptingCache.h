#pragma once

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"

// A module's record of managed classes and methods, looked up in the engine assembly. Built on first use, which
// also registers the fill and clear routines with the script domain once: the record is dropped before a domain
// unloads and made anew after the next one loads. `Record` is a plain struct with
// `static void FillEntries(Record&)`. Main thread only.
template <typename Record> class ModuleScriptingCache
{
public:
    static const Record& Get()
    {
        if (!s_Record) {
            Fill();
            if (!s_Registered)
                RegisterScriptingCache(&Fill, &Clear);
            s_Registered = true;
        }
        return *s_Record;
    }
    // Null between a clear and the next use or fill.
    static const Record* Peek() { return s_Record; }

    // A record made by a first use between a clear and the next fill is replaced, not leaked.
    static void Fill()
    {
        Clear();
        Record* record = NewWithLabel<Record>(kMemScriptManager);
        Record::FillEntries(*record);
        s_Record = record;
    }
    static void Clear()
    {
        DeleteWithLabel(s_Record, kMemScriptManager);
        s_Record = nullptr;
    }

private:
    static inline Record* s_Record = nullptr;
    static inline bool s_Registered = false;
};
