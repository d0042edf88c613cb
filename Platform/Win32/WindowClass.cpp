#include "Platform/Win32/WindowClass.h"

#include "Platform/Win32/Window.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/SystemErrorText.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"

#include <cerrno>
#include <map>
#include <string>

namespace {
// Class atoms live in the range the system gives to registered classes.
constexpr uint16_t kFirstClassAtom = 0xC000;

struct ClassTable
{
    std::map<std::u16string, WindowClassRecord> classes;
    uint16_t nextAtom = kFirstClassAtom;
};

ClassTable& GetClassTable()
{
    static ClassTable table;
    return table;
}

uint16_t FailRegistration(const char16_t* name, int error)
{
    errno = error;
    SetLastError(error);
    PrintToLog("Failed to register window class %s: %s\n", WideToUtf8(name).c_str(),
               GetWindowsErrorText(error).c_str());
    return 0;
}
} // namespace

uint16_t RegisterWindowClass(const char16_t* name, WindowProcedure procedure, uint32_t style)
{
    if (!name || name[0] == 0)
        return FailRegistration(name, EINVAL);
    ClassTable& table = GetClassTable();
    if (table.classes.count(name) != 0)
        return FailRegistration(name, EEXIST);
    if (table.nextAtom == 0)
        return FailRegistration(name, ENOSPC); // every atom is taken
    WindowClassRecord record{table.nextAtom++, style, procedure, kPlayerIconResource};
    table.classes.emplace(name, record);
    return record.atom;
}

bool UnregisterWindowClass(const char16_t* name)
{
    return name && GetClassTable().classes.erase(name) != 0;
}

const WindowClassRecord* FindWindowClass(const char16_t* name)
{
    if (!name)
        return nullptr;
    ClassTable& table = GetClassTable();
    auto found = table.classes.find(name);
    return found == table.classes.end() ? nullptr : &found->second;
}
