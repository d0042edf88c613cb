#pragma once

#include "Runtime/Foundation/Strings/FastPropertyName.h"

// The property-name table while a test (or fixture) lives: made when there is none and dropped at the end. A table
// that already exists, such as the start-up table an earlier test of the process made, stays for the values
// interned in it. A name made while there is no table waits in the start-up queue by its address, which a local
// value would leave behind.
class PropertyNameTableScope
{
public:
    PropertyNameTableScope() : m_Made(!HasPropertyNameTable()) { InitializeFastPropertyNames(); }
    ~PropertyNameTableScope()
    {
        if (m_Made)
            CleanupFastPropertyNames();
    }
    PropertyNameTableScope(const PropertyNameTableScope&) = delete;
    PropertyNameTableScope& operator=(const PropertyNameTableScope&) = delete;

private:
    bool m_Made;
};
