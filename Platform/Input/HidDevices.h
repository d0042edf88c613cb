#pragma once

#include "Platform/Win32/ErrorCodes.h"
#include "Platform/Win32/WindowMessage.h"

#include <cstdint>
#include <string>
#include <vector>

// Raw input's device list, HID devices opened by their interface paths, their report descriptors and overlapped
// reads of input reports, and device-change notifications, as the joystick layer calls them. Behind them is a
// table of devices: SDL2's joysticks (SDLJoysticks.h) or devices a test or fuzz program describes. Each device
// has a descriptor (top-level usage, button and value caps) and a queue of input reports (at most 64, the oldest
// dropped). The stand-in's report layout: byte 0 the report ID (0), then every value in data-index order as a
// little-endian int32 (INT32_MIN: no data in this report), then one bit per button in data-index order. Calls
// that fail set the last error (GetLastError). Main thread only.

using HANDLE = intptr_t;
constexpr HANDLE INVALID_HANDLE_VALUE = -1;

// Raw input device list.
constexpr uint32_t RIM_TYPEMOUSE = 0;
constexpr uint32_t RIM_TYPEKEYBOARD = 1;
constexpr uint32_t RIM_TYPEHID = 2;
constexpr uint32_t RIDI_DEVICENAME = 0x20000007;
constexpr uint32_t RIDI_DEVICEINFO = 0x2000000b;

struct RAWINPUTDEVICELIST
{
    HANDLE hDevice = 0;
    uint32_t dwType = 0;
};

struct RID_DEVICE_INFO_HID
{
    uint32_t dwVendorId = 0;
    uint32_t dwProductId = 0;
    uint32_t dwVersionNumber = 0;
    uint16_t usUsagePage = 0;
    uint16_t usUsage = 0;
};

struct RID_DEVICE_INFO
{
    uint32_t cbSize = 32;
    uint32_t dwType = 0;
    RID_DEVICE_INFO_HID hid;
};

// With a null list, count gets the number of devices and the answer is 0; a count too small answers
// (uint32_t)-1 with ERROR_INSUFFICIENT_BUFFER and the number needed; otherwise the number written.
uint32_t GetRawInputDeviceList(RAWINPUTDEVICELIST* list, uint32_t* count, uint32_t entrySize);
// RIDI_DEVICEINFO fills an RID_DEVICE_INFO (size 32); RIDI_DEVICENAME writes the zero-terminated path as
// char16_t units, size counting characters. The bytes or characters written, or (uint32_t)-1 with the last error
// (ERROR_INSUFFICIENT_BUFFER with the size needed, ERROR_INVALID_HANDLE for a device that is gone).
uint32_t GetRawInputDeviceInfoW(HANDLE device, uint32_t command, void* data, uint32_t* size);

// Files and events.
constexpr uint32_t GENERIC_READ = 0x80000000u;
constexpr uint32_t FILE_SHARE_READ = 1;
constexpr uint32_t FILE_SHARE_WRITE = 2;
constexpr uint32_t FILE_SHARE_DELETE = 4;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t FILE_FLAG_OVERLAPPED = 0x40000000u;

struct OVERLAPPED
{
    uintptr_t Internal = 0;     // the status of the read (0 done, ERROR_IO_PENDING under way)
    uintptr_t InternalHigh = 0; // the bytes transferred
    uint32_t Offset = 0;
    uint32_t OffsetHigh = 0;
    HANDLE hEvent = 0;
};

// Opens a device by its path (compared without case); INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND for no such
// device, or the error the device is set to refuse opens with.
HANDLE CreateFileW(const char16_t* path, uint32_t access, uint32_t share, void* security, uint32_t disposition,
                   uint32_t flags, HANDLE pattern);
bool CloseHandle(HANDLE handle);
HANDLE CreateEventW(void* security, bool manualReset, bool initialState, const char16_t* name);
// Ends the handle's pending read.
bool CancelIo(HANDLE handle);
// Starts reading one report into the buffer: true when a queued report completed it at once, otherwise false with
// ERROR_IO_PENDING (the read completes with the next report), ERROR_DEVICE_NOT_CONNECTED for a removed device or
// ERROR_INVALID_HANDLE. A handle has one read at a time.
bool ReadFile(HANDLE file, void* buffer, uint32_t size, uint32_t* read, OVERLAPPED* overlapped);
// The read's result without waiting: true with the bytes transferred, false with ERROR_IO_INCOMPLETE while it is
// pending or ERROR_DEVICE_NOT_CONNECTED once the device is gone.
bool GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, uint32_t* transferred, bool wait);

// HID.
struct GUID
{
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
};
bool operator==(const GUID& a, const GUID& b);

using PHIDP_PREPARSED_DATA = struct HidPreparsedData*;
using NTSTATUS = int32_t;
constexpr NTSTATUS HIDP_STATUS_SUCCESS = 0x00110000;
constexpr NTSTATUS HIDP_STATUS_INVALID_PREPARSED_DATA = static_cast<NTSTATUS>(0xC0110001u);
constexpr NTSTATUS HIDP_STATUS_INVALID_REPORT_LENGTH = static_cast<NTSTATUS>(0xC0110003u);
constexpr NTSTATUS HIDP_STATUS_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0110007u);
constexpr NTSTATUS HIDP_STATUS_INCOMPATIBLE_REPORT_ID = static_cast<NTSTATUS>(0xC0110010u);

enum HIDP_REPORT_TYPE
{
    HidP_Input = 0,
    HidP_Output = 1,
    HidP_Feature = 2,
};

struct HIDP_CAPS
{
    uint16_t Usage = 0;
    uint16_t UsagePage = 0;
    uint16_t InputReportByteLength = 0;
    uint16_t OutputReportByteLength = 0;
    uint16_t FeatureReportByteLength = 0;
    uint16_t NumberLinkCollectionNodes = 0;
    uint16_t NumberInputButtonCaps = 0;
    uint16_t NumberInputValueCaps = 0;
    uint16_t NumberInputDataIndices = 0;
};

struct HidCapRange
{
    uint16_t UsageMin = 0;
    uint16_t UsageMax = 0;
    uint16_t DataIndexMin = 0;
    uint16_t DataIndexMax = 0;
};

struct HidCapNotRange
{
    uint16_t Usage = 0;
    uint16_t DataIndex = 0;
};

struct HIDP_BUTTON_CAPS
{
    uint16_t UsagePage = 0;
    uint8_t ReportID = 0;
    bool IsRange = false;
    HidCapRange Range;
    HidCapNotRange NotRange;
};

struct HIDP_VALUE_CAPS
{
    uint16_t UsagePage = 0;
    uint8_t ReportID = 0;
    bool IsRange = false;
    bool HasNull = false;
    uint16_t BitSize = 32;
    int32_t LogicalMin = 0;
    int32_t LogicalMax = 0;
    HidCapRange Range;
    HidCapNotRange NotRange;
};

// A button entry has On set, a value entry its RawValue (the system overlays the two).
struct HIDP_DATA
{
    uint16_t DataIndex = 0;
    uint16_t Reserved = 0;
    uint32_t RawValue = 0;
    bool On = false;
};

void HidD_GetHidGuid(GUID* guid);
bool HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* data);
bool HidD_FreePreparsedData(PHIDP_PREPARSED_DATA data);
// The product name as zero-terminated char16_t units, cut to the buffer's length in bytes.
bool HidD_GetProductString(HANDLE device, void* buffer, uint32_t bufferLength);
NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA data, HIDP_CAPS* caps);
// length in: room of the array, out: entries written.
NTSTATUS HidP_GetButtonCaps(HIDP_REPORT_TYPE type, HIDP_BUTTON_CAPS* caps, uint16_t* length, PHIDP_PREPARSED_DATA data);
NTSTATUS HidP_GetValueCaps(HIDP_REPORT_TYPE type, HIDP_VALUE_CAPS* caps, uint16_t* length, PHIDP_PREPARSED_DATA data);
uint32_t HidP_MaxDataListLength(HIDP_REPORT_TYPE type, PHIDP_PREPARSED_DATA data);
// The report's buttons that are on and its values, in data-index order; never more than length entries are
// written (HIDP_STATUS_BUFFER_TOO_SMALL when they do not fit). length in: room of the list, out: the report's
// entries.
NTSTATUS HidP_GetData(HIDP_REPORT_TYPE type, HIDP_DATA* list, uint32_t* length, PHIDP_PREPARSED_DATA data,
                      const char* report, uint32_t reportLength);

// Device notifications: the window that registered gets WM_DEVICECHANGE sent with DBT_DEVICEARRIVAL or
// DBT_DEVICEREMOVECOMPLETE and a DEV_BROADCAST_DEVICEINTERFACE_W of the device's interface path in lParam.
constexpr uint32_t WM_DEVICECHANGE = 0x0219;
constexpr uintptr_t DBT_DEVICEARRIVAL = 0x8000;
constexpr uintptr_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;
constexpr uint32_t DEVICE_NOTIFY_WINDOW_HANDLE = 0;
constexpr uint32_t DEVICE_NOTIFY_ALL_INTERFACE_CLASSES = 4;

struct DEV_BROADCAST_DEVICEINTERFACE_W
{
    uint32_t dbcc_size = 32;
    uint32_t dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    uint32_t dbcc_reserved = 0;
    GUID dbcc_classguid;
    const char16_t* dbcc_name = nullptr; // the path, zero-terminated
};

using HDEVNOTIFY = struct DeviceNotification*;
HDEVNOTIFY RegisterDeviceNotificationW(WindowHandle window, const DEV_BROADCAST_DEVICEINTERFACE_W* filter,
                                       uint32_t flags);
bool UnregisterDeviceNotification(HDEVNOTIFY notification);

// The device table behind the calls above.
struct HidDeviceDescription
{
    std::u16string path;
    std::string product; // UTF-8
    uint16_t usagePage = 1;
    uint16_t usage = 5;
    std::vector<HIDP_BUTTON_CAPS> buttons;
    std::vector<HIDP_VALUE_CAPS> values;
    // Scripted failures: the error CreateFileW answers (0 none), whether the descriptor cannot be read, and the
    // status of the caps call.
    int32_t openError = 0;
    bool noPreparsedData = false;
    int32_t preparsedError = ERROR_INVALID_FUNCTION;
    NTSTATUS capsStatus = HIDP_STATUS_SUCCESS;
};

// Caps are taken as they are described, within limits: at most 256 caps of each kind and data indices below 4096;
// an out-of-limit description is refused (false).
bool AttachHidDevice(const HidDeviceDescription& description);
// The device is gone: its reads fail with ERROR_DEVICE_NOT_CONNECTED and it leaves the device list.
bool DetachHidDevice(const std::u16string& path);
// Queues one input report; false for no such device.
bool QueueHidReport(const std::u16string& path, std::vector<uint8_t> report);
// The report length of a description (1 + 4 per value + one bit per button), 0 when it is refused.
uint32_t GetHidReportLength(const HidDeviceDescription& description);
// A report of the description from values in data-index order and the data indices of the buttons held.
std::vector<uint8_t> MakeHidReport(const HidDeviceDescription& description, const std::vector<int32_t>& values,
                                   const std::vector<uint16_t>& buttonsOn);
constexpr int32_t kHidNoValue = INT32_MIN;
// Device paths compare without case (ASCII), as the system's do.
bool SameDevicePath(const std::u16string& a, const std::u16string& b);
// Sends the device-change message of the path to the registered windows.
void BroadcastHidDeviceChange(const std::u16string& path, bool arrived);
// How many reports a device queues before the oldest is dropped (64; tests may raise it).
void SetHidReportQueueLimit(size_t limit);
// No devices, handles or registrations, and the queue limit back to 64 (tests).
void ResetHidDevices();
