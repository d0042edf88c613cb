#include "Platform/Registry/ProcessorDescription.h"

#include "Platform/Registry/Registry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr const char* kProcessorSubkey = "CentralProcessor\\0";
constexpr size_t kLongestCpuInfo = 1024 * 1024;
constexpr double kLargestMHz = 4294967295.0;

std::string_view Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

RegistryRecord Value(const char* name, uint32_t type, std::vector<uint8_t> data)
{
    RegistryRecord record;
    record.subkey = kProcessorSubkey;
    record.name = name;
    record.type = type;
    record.data = std::move(data);
    return record;
}
} // namespace

RegistryRecords ParseProcessorDescription(std::string_view cpuinfo)
{
    std::string_view name;
    std::string_view mhz;
    // Only the first processor's block: it ends at the first empty line.
    while (!cpuinfo.empty()) {
        const size_t end = cpuinfo.find('\n');
        const std::string_view line = cpuinfo.substr(0, end);
        cpuinfo = end == std::string_view::npos ? std::string_view() : cpuinfo.substr(end + 1);
        if (Trimmed(line).empty())
            break;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = Trimmed(line.substr(0, colon));
        const std::string_view value = Trimmed(line.substr(colon + 1));
        if (key == "model name" && name.empty())
            name = value;
        else if (key == "cpu MHz" && mhz.empty())
            mhz = value;
    }
    RegistryRecords records;
    RegistryRecord key;
    key.subkey = kProcessorSubkey;
    key.keyOnly = true;
    records.push_back(key);
    if (!name.empty()) {
        std::vector<uint8_t> text(name.begin(), name.end());
        text.push_back(0);
        records.push_back(Value("ProcessorNameString", REG_SZ, std::move(text)));
    }
    const std::string number(mhz);
    char* parsed = nullptr;
    const double value = number.empty() ? 0.0 : std::strtod(number.c_str(), &parsed);
    if (parsed && parsed != number.c_str() && value >= 0.0 && value <= kLargestMHz) {
        const auto dword = static_cast<uint32_t>(std::lround(value));
        records.push_back(Value("~MHz", REG_DWORD,
                                {uint8_t(dword), uint8_t(dword >> 8), uint8_t(dword >> 16), uint8_t(dword >> 24)}));
    }
    return records;
}

RegistryRecords ReadProcessorDescription()
{
    FILE* file = std::fopen("/proc/cpuinfo", "r");
    if (!file)
        return RegistryRecords();
    std::string text;
    char buffer[4096];
    size_t read = 0;
    while (text.size() < kLongestCpuInfo && (read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, read);
    std::fclose(file);
    return ParseProcessorDescription(text);
}
