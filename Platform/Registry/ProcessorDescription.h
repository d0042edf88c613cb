#pragma once

#include "Platform/Registry/RegistryFile.h"

#include <string_view>

// The machine's read-only key "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0" of the local machine hive, made
// from /proc/cpuinfo: "ProcessorNameString" (text, the first processor's "model name") and "~MHz" (DWORD, its
// "cpu MHz" rounded to whole megahertz). A value the text lacks is absent.

// The records of the store "HARDWARE\\DESCRIPTION\\System" from the text of /proc/cpuinfo.
RegistryRecords ParseProcessorDescription(std::string_view cpuinfo);
// The same from the machine's file (at most 1 MB is read); none when it cannot be read.
RegistryRecords ReadProcessorDescription();
