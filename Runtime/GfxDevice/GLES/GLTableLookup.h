#pragma once

#include <array>
#include <cstddef>
#include <optional>

// The guard every table lookup of the core and ES device goes through: engine values come from descriptions,
// serialized state and game data, so one outside its table is reported (once per table and value) and gives
// nothing instead of reading past the table.
void ReportOutsideGLTable(const char* tableName, int value);

template <typename T, size_t N> bool IsInGLTable(const std::array<T, N>&, int index)
{
    return index >= 0 && static_cast<size_t>(index) < N;
}

template <typename T, size_t N>
std::optional<T> LookupGLTable(const std::array<T, N>& table, int index, const char* tableName)
{
    if (!IsInGLTable(table, index)) {
        ReportOutsideGLTable(tableName, index);
        return std::nullopt;
    }
    return table[index];
}
