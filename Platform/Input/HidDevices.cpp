#include "Platform/Input/HidDevices.h"

#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>

struct HidPreparsedData
{
    HidDeviceDescription description;
    std::vector<uint16_t> valueIndices;
    std::vector<uint16_t> buttonIndices;
    uint32_t reportLength = 0;
};

struct DeviceNotification
{
    WindowHandle window = nullptr;
};

namespace {
constexpr size_t kMaxCaps = 256;
constexpr uint32_t kMaxDataIndex = 4096;
constexpr size_t kDefaultQueuedReports = 64;
const GUID kHidGuid{0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

struct FakeDevice
{
    HidPreparsedData layout;
    HANDLE rawHandle = 0;
    std::deque<std::vector<uint8_t>> reports;
    bool removed = false;
};

struct OpenHandle
{
    std::shared_ptr<FakeDevice> device; // null for an event
    void* buffer = nullptr;
    uint32_t size = 0;
    OVERLAPPED* read = nullptr;
};

struct HidTable
{
    std::vector<std::shared_ptr<FakeDevice>> devices;
    std::map<HANDLE, OpenHandle> handles;
    std::vector<std::unique_ptr<DeviceNotification>> notifications;
    HANDLE nextHandle = 0x100;
    HANDLE nextRawHandle = 0x10000;
    size_t queueLimit = kDefaultQueuedReports;
};

// Kept to the end of the process: exit handlers detach devices after static destructors have run.
HidTable& Devices()
{
    static auto* table = new HidTable();
    return *table;
}

std::shared_ptr<FakeDevice> FindDevice(const std::u16string& path)
{
    // The exact path first: the queue of every report looks its device up.
    for (const auto& device : Devices().devices)
        if (!device->removed && device->layout.description.path == path)
            return device;
    for (const auto& device : Devices().devices)
        if (!device->removed && SameDevicePath(device->layout.description.path, path))
            return device;
    return nullptr;
}

std::shared_ptr<FakeDevice> FindRawDevice(HANDLE rawHandle)
{
    for (const auto& device : Devices().devices)
        if (!device->removed && device->rawHandle == rawHandle)
            return device;
    return nullptr;
}

OpenHandle* FindHandle(HANDLE handle)
{
    auto found = Devices().handles.find(handle);
    return found == Devices().handles.end() ? nullptr : &found->second;
}

// Adds the data indices of one cap to the set; false when they are out of the stand-in's limits.
bool CollectIndices(bool isRange, const HidCapRange& range, const HidCapNotRange& single, std::set<uint16_t>& out)
{
    if (!isRange) {
        if (single.DataIndex >= kMaxDataIndex)
            return false;
        out.insert(single.DataIndex);
        return true;
    }
    if (range.DataIndexMin > range.DataIndexMax || range.DataIndexMax >= kMaxDataIndex)
        return false;
    for (uint32_t index = range.DataIndexMin; index <= range.DataIndexMax; ++index)
        out.insert(static_cast<uint16_t>(index));
    return true;
}

bool MakeLayout(const HidDeviceDescription& description, HidPreparsedData& layout)
{
    if (description.buttons.size() > kMaxCaps || description.values.size() > kMaxCaps)
        return false;
    std::set<uint16_t> buttons;
    std::set<uint16_t> values;
    for (const HIDP_BUTTON_CAPS& cap : description.buttons)
        if (!CollectIndices(cap.IsRange, cap.Range, cap.NotRange, buttons))
            return false;
    for (const HIDP_VALUE_CAPS& cap : description.values)
        if (!CollectIndices(cap.IsRange, cap.Range, cap.NotRange, values))
            return false;
    for (uint16_t index : buttons)
        if (values.count(index))
            return false;
    layout.description = description;
    layout.buttonIndices.assign(buttons.begin(), buttons.end());
    layout.valueIndices.assign(values.begin(), values.end());
    layout.reportLength = static_cast<uint32_t>(1 + 4 * values.size() + (buttons.size() + 7) / 8);
    return true;
}

// Completes the handle's pending read with the next queued report, when there is one.
void CompleteRead(OpenHandle& handle)
{
    OVERLAPPED* read = handle.read;
    if (!read || read->Internal != static_cast<uintptr_t>(ERROR_IO_PENDING) || handle.device->reports.empty())
        return;
    const std::vector<uint8_t> report = std::move(handle.device->reports.front());
    handle.device->reports.pop_front();
    if (report.size() > handle.size) {
        read->Internal = static_cast<uintptr_t>(ERROR_MORE_DATA);
        read->InternalHigh = 0;
        return;
    }
    if (!report.empty())
        std::memcpy(handle.buffer, report.data(), report.size());
    read->Internal = 0;
    read->InternalHigh = report.size();
}
} // namespace

bool SameDevicePath(const std::u16string& a, const std::u16string& b)
{
    if (a == b)
        return true;
    const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

bool operator==(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

uint32_t GetRawInputDeviceList(RAWINPUTDEVICELIST* list, uint32_t* count, uint32_t entrySize)
{
    if (!count || entrySize != sizeof(RAWINPUTDEVICELIST)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<uint32_t>(-1);
    }
    std::vector<RAWINPUTDEVICELIST> present;
    for (const auto& device : Devices().devices)
        if (!device->removed)
            present.push_back({device->rawHandle, RIM_TYPEHID});
    if (!list) {
        *count = static_cast<uint32_t>(present.size());
        return 0;
    }
    if (*count < present.size()) {
        *count = static_cast<uint32_t>(present.size());
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return static_cast<uint32_t>(-1);
    }
    std::copy(present.begin(), present.end(), list);
    return static_cast<uint32_t>(present.size());
}

uint32_t GetRawInputDeviceInfoW(HANDLE rawHandle, uint32_t command, void* data, uint32_t* size)
{
    const std::shared_ptr<FakeDevice> device = FindRawDevice(rawHandle);
    if (!device || !size) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<uint32_t>(-1);
    }
    const HidDeviceDescription& description = device->layout.description;
    if (command == RIDI_DEVICEINFO) {
        if (*size < sizeof(RID_DEVICE_INFO) || !data) {
            *size = sizeof(RID_DEVICE_INFO);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return static_cast<uint32_t>(-1);
        }
        RID_DEVICE_INFO info;
        info.dwType = RIM_TYPEHID;
        info.hid.usUsagePage = description.usagePage;
        info.hid.usUsage = description.usage;
        std::memcpy(data, &info, sizeof(info));
        return sizeof(info);
    }
    if (command == RIDI_DEVICENAME) {
        // Raw input names the device in the kernel's form ("\??\" where the interface path has "\\?\").
        std::u16string name = description.path;
        if (name.size() >= 4 && name.compare(0, 4, u"\\\\?\\") == 0)
            name[1] = u'?';
        const uint32_t needed = static_cast<uint32_t>(name.size() + 1);
        if (*size < needed || !data) {
            *size = needed;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return static_cast<uint32_t>(-1);
        }
        std::memcpy(data, name.c_str(), needed * sizeof(char16_t));
        return needed;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<uint32_t>(-1);
}

HANDLE CreateFileW(const char16_t* path, uint32_t, uint32_t, void*, uint32_t, uint32_t, HANDLE)
{
    const std::shared_ptr<FakeDevice> device = path ? FindDevice(path) : nullptr;
    if (!device) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (device->layout.description.openError != 0) {
        SetLastError(device->layout.description.openError);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE handle = Devices().nextHandle++;
    Devices().handles[handle].device = device;
    return handle;
}

bool CloseHandle(HANDLE handle)
{
    if (Devices().handles.erase(handle) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    return true;
}

HANDLE CreateEventW(void*, bool, bool, const char16_t*)
{
    const HANDLE handle = Devices().nextHandle++;
    Devices().handles[handle];
    return handle;
}

bool CancelIo(HANDLE file)
{
    OpenHandle* handle = FindHandle(file);
    if (!handle || !handle->device) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    constexpr uintptr_t kOperationAborted = 995;
    if (handle->read && handle->read->Internal == static_cast<uintptr_t>(ERROR_IO_PENDING))
        handle->read->Internal = kOperationAborted;
    handle->read = nullptr;
    return true;
}

bool ReadFile(HANDLE file, void* buffer, uint32_t size, uint32_t* read, OVERLAPPED* overlapped)
{
    OpenHandle* handle = FindHandle(file);
    if (!handle || !handle->device || !overlapped || (!buffer && size)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (handle->device->removed) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return false;
    }
    handle->buffer = buffer;
    handle->size = size;
    handle->read = overlapped;
    overlapped->Internal = static_cast<uintptr_t>(ERROR_IO_PENDING);
    overlapped->InternalHigh = 0;
    CompleteRead(*handle);
    if (overlapped->Internal == static_cast<uintptr_t>(ERROR_IO_PENDING)) {
        SetLastError(ERROR_IO_PENDING);
        return false;
    }
    if (overlapped->Internal != 0) {
        SetLastError(static_cast<int>(overlapped->Internal));
        return false;
    }
    if (read)
        *read = static_cast<uint32_t>(overlapped->InternalHigh);
    return true;
}

bool GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, uint32_t* transferred, bool)
{
    OpenHandle* handle = FindHandle(file);
    if (!handle || !handle->device || !overlapped) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (handle->device->removed) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return false;
    }
    if (handle->read == overlapped)
        CompleteRead(*handle);
    if (overlapped->Internal == static_cast<uintptr_t>(ERROR_IO_PENDING)) {
        SetLastError(ERROR_IO_INCOMPLETE);
        return false;
    }
    if (overlapped->Internal != 0) {
        SetLastError(static_cast<int>(overlapped->Internal));
        return false;
    }
    if (transferred)
        *transferred = static_cast<uint32_t>(overlapped->InternalHigh);
    return true;
}

void HidD_GetHidGuid(GUID* guid)
{
    if (guid)
        *guid = kHidGuid;
}

bool HidD_GetPreparsedData(HANDLE file, PHIDP_PREPARSED_DATA* data)
{
    OpenHandle* handle = FindHandle(file);
    if (!handle || !handle->device || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (handle->device->layout.description.noPreparsedData) {
        SetLastError(handle->device->layout.description.preparsedError);
        return false;
    }
    *data = new HidPreparsedData(handle->device->layout);
    return true;
}

bool HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data)
{
    delete data;
    return data != nullptr;
}

bool HidD_GetProductString(HANDLE file, void* buffer, uint32_t bufferLength)
{
    OpenHandle* handle = FindHandle(file);
    if (!handle || !handle->device || !buffer || bufferLength < sizeof(char16_t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const WideString product = Utf8ToWide(handle->device->layout.description.product.c_str());
    const size_t room = bufferLength / sizeof(char16_t) - 1;
    const size_t count = std::min(room, static_cast<size_t>(product.size()));
    auto* out = static_cast<char16_t*>(buffer);
    std::copy(product.begin(), product.begin() + static_cast<ptrdiff_t>(count), out);
    out[count] = 0;
    return true;
}

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps)
{
    if (!data || !caps)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (data->description.capsStatus != HIDP_STATUS_SUCCESS)
        return data->description.capsStatus;
    *caps = HIDP_CAPS();
    caps->UsagePage = data->description.usagePage;
    caps->Usage = data->description.usage;
    caps->InputReportByteLength = static_cast<uint16_t>(data->reportLength);
    caps->NumberLinkCollectionNodes = 1;
    caps->NumberInputButtonCaps = static_cast<uint16_t>(data->description.buttons.size());
    caps->NumberInputValueCaps = static_cast<uint16_t>(data->description.values.size());
    caps->NumberInputDataIndices = static_cast<uint16_t>(data->buttonIndices.size() + data->valueIndices.size());
    return HIDP_STATUS_SUCCESS;
}

namespace {
template <typename Cap>
NTSTATUS CopyCaps(HIDP_REPORT_TYPE type, const std::vector<Cap>& from, Cap* caps, uint16_t* length)
{
    if (!length || (!caps && *length))
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (type != HidP_Input) {
        *length = 0;
        return HIDP_STATUS_SUCCESS;
    }
    if (*length < from.size()) {
        *length = static_cast<uint16_t>(from.size());
        return HIDP_STATUS_BUFFER_TOO_SMALL;
    }
    std::copy(from.begin(), from.end(), caps);
    *length = static_cast<uint16_t>(from.size());
    return HIDP_STATUS_SUCCESS;
}
} // namespace

NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* caps, uint16_t* length, PHIDP_PREPARSED_DATA data)
{
    return data ? CopyCaps(type, data->description.buttons, caps, length) : HIDP_STATUS_INVALID_PREPARSED_DATA;
}

NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* caps, uint16_t* length, PHIDP_PREPARSED_DATA data)
{
    return data ? CopyCaps(type, data->description.values, caps, length) : HIDP_STATUS_INVALID_PREPARSED_DATA;
}

uint32_t HidP_MaxDataListLength(HIDP_REPORT_TYPE type, PHIDP_PREPARSED_DATA data)
{
    if (!data || type != HidP_Input)
        return 0;
    return static_cast<uint32_t>(data->buttonIndices.size() + data->valueIndices.size());
}

NTSTATUS HidP_GetData(HIDP_REPORT_TYPE type, HIDP_DATA* list, uint32_t* length, PHIDP_PREPARSED_DATA data,
                      const char* report, uint32_t reportLength)
{
    if (!data || !length || type != HidP_Input)
        return HIDP_STATUS_INVALID_PREPARSED_DATA;
    if (!report || reportLength != data->reportLength)
        return HIDP_STATUS_INVALID_REPORT_LENGTH;
    if (report[0] != 0)
        return HIDP_STATUS_INCOMPATIBLE_REPORT_ID;
    // Both index lists are sorted: one merge gives the entries in data-index order, written only while they fit.
    const auto* bytes = reinterpret_cast<const uint8_t*>(report);
    const uint8_t* bits = bytes + 1 + 4 * data->valueIndices.size();
    const size_t room = list ? *length : 0;
    size_t count = 0;
    size_t value = 0;
    size_t button = 0;
    const size_t values = data->valueIndices.size();
    const size_t buttons = data->buttonIndices.size();
    while (value < values || button < buttons) {
        HIDP_DATA entry;
        if (button >= buttons || (value < values && data->valueIndices[value] < data->buttonIndices[button])) {
            const uint8_t* at = bytes + 1 + 4 * value;
            const uint32_t raw = at[0] | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
            entry.DataIndex = data->valueIndices[value++];
            if (raw == static_cast<uint32_t>(kHidNoValue))
                continue;
            entry.RawValue = raw;
        } else {
            const size_t slot = button++;
            if (!(bits[slot / 8] & (1u << (slot % 8))))
                continue;
            entry.DataIndex = data->buttonIndices[slot];
            entry.On = true;
            entry.RawValue = 1;
        }
        if (count < room)
            list[count] = entry;
        ++count;
    }
    *length = static_cast<uint32_t>(count);
    return count > room ? HIDP_STATUS_BUFFER_TOO_SMALL : HIDP_STATUS_SUCCESS;
}

HDEVNOTIFY RegisterDeviceNotificationW(WindowHandle window, const DEV_BROADCAST_DEVICEINTERFACE_W* filter, uint32_t)
{
    if (!window || !filter || filter->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto notification = std::make_unique<DeviceNotification>();
    notification->window = window;
    Devices().notifications.push_back(std::move(notification));
    return Devices().notifications.back().get();
}

bool UnregisterDeviceNotification(HDEVNOTIFY notification)
{
    auto& list = Devices().notifications;
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.get() == notification; });
    if (found == list.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    list.erase(found);
    return true;
}

bool AttachHidDevice(const HidDeviceDescription& description)
{
    auto device = std::make_shared<FakeDevice>();
    if (description.path.empty() || FindDevice(description.path) || !MakeLayout(description, device->layout))
        return false;
    device->rawHandle = Devices().nextRawHandle++;
    Devices().devices.push_back(std::move(device));
    return true;
}

bool DetachHidDevice(const std::u16string& path)
{
    const std::shared_ptr<FakeDevice> device = FindDevice(path);
    if (!device)
        return false;
    device->removed = true;
    device->reports.clear();
    auto& devices = Devices().devices;
    devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
    return true;
}

bool QueueHidReport(const std::u16string& path, std::vector<uint8_t> report)
{
    const std::shared_ptr<FakeDevice> device = FindDevice(path);
    if (!device)
        return false;
    if (device->reports.size() >= Devices().queueLimit)
        device->reports.pop_front();
    device->reports.push_back(std::move(report));
    return true;
}

uint32_t GetHidReportLength(const HidDeviceDescription& description)
{
    HidPreparsedData layout;
    return MakeLayout(description, layout) ? layout.reportLength : 0;
}

std::vector<uint8_t> MakeHidReport(const HidDeviceDescription& description, const std::vector<int32_t>& values,
                                   const std::vector<uint16_t>& buttonsOn)
{
    HidPreparsedData layout;
    if (!MakeLayout(description, layout))
        return {};
    std::vector<uint8_t> report(layout.reportLength, 0);
    for (size_t slot = 0; slot < layout.valueIndices.size(); ++slot) {
        const uint32_t raw = static_cast<uint32_t>(slot < values.size() ? values[slot] : kHidNoValue);
        for (size_t byte = 0; byte < 4; ++byte)
            report[1 + 4 * slot + byte] = static_cast<uint8_t>(raw >> (8 * byte));
    }
    uint8_t* bits = report.data() + 1 + 4 * layout.valueIndices.size();
    for (uint16_t index : buttonsOn) {
        auto found = std::lower_bound(layout.buttonIndices.begin(), layout.buttonIndices.end(), index);
        if (found != layout.buttonIndices.end() && *found == index) {
            const size_t slot = static_cast<size_t>(found - layout.buttonIndices.begin());
            bits[slot / 8] = static_cast<uint8_t>(bits[slot / 8] | (1u << (slot % 8)));
        }
    }
    return report;
}

void BroadcastHidDeviceChange(const std::u16string& path, bool arrived)
{
    DEV_BROADCAST_DEVICEINTERFACE_W broadcast;
    broadcast.dbcc_classguid = kHidGuid;
    broadcast.dbcc_name = path.c_str();
    // A copy: a window may register or unregister while it handles the message.
    std::vector<WindowHandle> windows;
    for (const auto& notification : Devices().notifications)
        windows.push_back(notification->window);
    for (WindowHandle window : windows)
        SendMessageW(window, WM_DEVICECHANGE, arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                     reinterpret_cast<intptr_t>(&broadcast));
}

void SetHidReportQueueLimit(size_t limit)
{
    Devices().queueLimit = std::max<size_t>(limit, 1);
}

void ResetHidDevices()
{
    Devices() = HidTable();
}
