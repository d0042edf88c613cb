#pragma once

#include <cstdint>

// The Windows result codes the stand-ins answer with, shared so that every interface speaks the same numbers.

constexpr int32_t ERROR_SUCCESS = 0;
constexpr int32_t ERROR_INVALID_FUNCTION = 1;
constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
constexpr int32_t ERROR_ACCESS_DENIED = 5;
constexpr int32_t ERROR_INVALID_HANDLE = 6;
constexpr int32_t ERROR_WRITE_FAULT = 29;
constexpr int32_t ERROR_INVALID_PARAMETER = 87;
constexpr int32_t ERROR_INSUFFICIENT_BUFFER = 122;
constexpr int32_t ERROR_MORE_DATA = 234;
constexpr int32_t ERROR_IO_INCOMPLETE = 996;
constexpr int32_t ERROR_IO_PENDING = 997;
constexpr int32_t ERROR_DEVICE_NOT_CONNECTED = 1167;
