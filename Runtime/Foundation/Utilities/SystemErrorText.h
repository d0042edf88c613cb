#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"

#include <cstdint>
#include <initializer_list>
#include <type_traits>

// Texts of system error codes. The error code the platform layer records is errno.

// The system's text for the code followed by "\n", or "Unknown error [<code>]" when the system has none.
EngineString GetWindowsErrorText(int code);

// One argument of FormatMessageString: a number or a zero-terminated wide text.
struct MessageInsert
{
    bool isText = false;
    uint64_t number = 0;
    const char16_t* text = nullptr;

    MessageInsert(const char16_t* value) : isText(true), text(value) {}
    MessageInsert(const WideString& value) : isText(true), text(value.c_str()) {}
    template <typename Integer, typename = std::enable_if_t<std::is_integral_v<Integer>>>
    MessageInsert(Integer value) : number(static_cast<uint64_t>(value))
    {
    }
};

// Fills a message in the system's message syntax: "%1" to "%99" insert the arguments, optionally with a printf
// conversion between '!' ("%1!#x!", "%2!s!"; without one the insert is a text), "%n" is "\r\n", "%0" ends the
// message, "%t", "%r", "%%", "%!", "%." and "% " give the character. An insert without an argument is empty.
WideString FormatMessageString(const char16_t* format, std::initializer_list<MessageInsert> inserts);

// "Operation has failed with error 0x<code>: <system text>" in UTF-8.
EngineString FormatWindowsError(int code);
