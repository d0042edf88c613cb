#include "Platform/Win32/DialogTemplate.h"

#include "Platform/Win32/DialogHost.h"
#include "Platform/Win32/DialogWindow.h"
#include "Runtime/Foundation/Utilities/UnicodeConversion.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {
enum class ControlKind
{
    kButton,
    kStatic,
    kComboBox,
    kTabControl,
    kListView,
};

struct ControlRecord
{
    ControlKind kind = ControlKind::kStatic;
    int32_t id = IDC_STATIC;
    EngineString className;
    std::vector<EngineString> rows;
    std::vector<std::vector<EngineString>> cells;
    std::vector<EngineString> columns;
    int32_t selection = -1;
    bool checked = false;
    intptr_t image = 0;
    uint32_t extendedListStyle = 0;
};

struct DialogRecord
{
    int32_t resource = 0;
    DialogProcedure procedure = nullptr;
    WindowHandle parent = nullptr;
    std::vector<WindowHandle> controls;
    std::vector<WindowHandle> childDialogs;
    intptr_t result = 0;
    bool ended = false;
};

std::map<int, DialogTemplate>& Templates()
{
    static std::map<int, DialogTemplate> templates;
    return templates;
}
std::map<WindowHandle, DialogRecord>& Dialogs()
{
    static std::map<WindowHandle, DialogRecord> dialogs;
    return dialogs;
}
std::map<WindowHandle, ControlRecord>& Controls()
{
    static std::map<WindowHandle, ControlRecord> controls;
    return controls;
}

DialogRecord* FindDialog(WindowHandle window)
{
    auto found = Dialogs().find(window);
    return found == Dialogs().end() || !IsWindow(window) ? nullptr : &found->second;
}
ControlRecord* FindControl(WindowHandle window)
{
    auto found = Controls().find(window);
    return found == Controls().end() || !IsWindow(window) ? nullptr : &found->second;
}

WideString Wide(const char* text)
{
    WideString wide;
    ConvertUTF8ToWide(text ? text : "", wide);
    return wide;
}

EngineString WindowText(WindowHandle window)
{
    const int length = GetWindowTextLengthW(window);
    std::vector<char16_t> buffer(static_cast<size_t>(length) + 1, 0);
    GetWindowTextW(window, buffer.data(), length + 1);
    return WideToUtf8(buffer.data());
}

void ReportCommand(WindowHandle control, const ControlRecord& record, uint16_t code)
{
    SendMessageW(GetParent(control), WM_COMMAND, MakeCommandParameter(record.id, code),
                 reinterpret_cast<intptr_t>(control));
}

void ReportNotify(WindowHandle control, const ControlRecord& record, int32_t code, ListViewActivation* activation)
{
    ListViewActivation local{};
    ListViewActivation& notify = activation ? *activation : local;
    notify.header = NotifyHeader{control, static_cast<uintptr_t>(record.id), code};
    SendMessageW(GetParent(control), WM_NOTIFY, static_cast<uintptr_t>(record.id), reinterpret_cast<intptr_t>(&notify));
}

intptr_t ComboBoxMessage(ControlRecord& record, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    const intptr_t count = static_cast<intptr_t>(record.rows.size());
    switch (message) {
    case CB_ADDSTRING:
        record.rows.push_back(lParam ? reinterpret_cast<const char*>(lParam) : "");
        return count;
    case CB_GETCOUNT:
        return count;
    case CB_GETCURSEL:
        return record.selection;
    case CB_RESETCONTENT:
        record.rows.clear();
        record.selection = -1;
        return 0;
    case CB_SETCURSEL: {
        const intptr_t row = static_cast<intptr_t>(wParam);
        record.selection = row >= 0 && row < count ? static_cast<int32_t>(row) : -1;
        return record.selection >= 0 ? record.selection : CB_ERR;
    }
    default:
        return 0;
    }
}

ItemRect TabItemRect(const ControlRecord& record, size_t index)
{
    int32_t left = 2;
    for (size_t i = 0; i < index; ++i)
        left += static_cast<int32_t>(record.rows[i].size()) * kDialogBaseUnitX + 16;
    const int32_t width = static_cast<int32_t>(record.rows[index].size()) * kDialogBaseUnitX + 16;
    return ItemRect{left, 2, left + width, 2 + kTabItemHeight};
}

intptr_t TabControlMessage(ControlRecord& record, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    const size_t count = record.rows.size();
    switch (message) {
    case TCM_GETITEMCOUNT:
        return static_cast<intptr_t>(count);
    case TCM_INSERTITEMA: {
        const TabItem* item = reinterpret_cast<const TabItem*>(lParam);
        const size_t at = std::min<size_t>(wParam, count);
        record.rows.insert(record.rows.begin() + static_cast<ptrdiff_t>(at),
                           item && (item->mask & TCIF_TEXT) && item->text ? item->text : "");
        if (record.selection < 0)
            record.selection = 0;
        return static_cast<intptr_t>(at);
    }
    case TCM_GETITEMRECT:
        if (wParam >= count || !lParam)
            return 0;
        *reinterpret_cast<ItemRect*>(lParam) = TabItemRect(record, wParam);
        return 1;
    case TCM_GETCURSEL:
        return record.selection;
    case TCM_SETCURSEL: {
        const int32_t previous = record.selection;
        if (wParam < count)
            record.selection = static_cast<int32_t>(wParam);
        return wParam < count ? previous : -1;
    }
    default:
        return 0;
    }
}

intptr_t ListViewMessage(ControlRecord& record, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    const size_t count = record.cells.size();
    switch (message) {
    case LVM_GETITEMCOUNT:
        return static_cast<intptr_t>(count);
    case LVM_SETITEMCOUNT:
        return 1;
    case LVM_DELETEALLITEMS:
        record.cells.clear();
        record.rows.clear();
        record.selection = -1;
        return 1;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const uint32_t previous = record.extendedListStyle;
        record.extendedListStyle = static_cast<uint32_t>(lParam);
        return previous;
    }
    case LVM_INSERTCOLUMNW: {
        const ListViewColumn* column = reinterpret_cast<const ListViewColumn*>(lParam);
        const size_t at = std::min<size_t>(wParam, record.columns.size());
        record.columns.insert(record.columns.begin() + static_cast<ptrdiff_t>(at),
                              column && column->text ? WideToUtf8(column->text) : EngineString());
        return static_cast<intptr_t>(at);
    }
    case LVM_INSERTITEMW: {
        const ListViewItem* item = reinterpret_cast<const ListViewItem*>(lParam);
        if (!item || item->item < 0)
            return -1;
        const size_t at = std::min<size_t>(static_cast<size_t>(item->item), count);
        std::vector<EngineString> row(std::max<size_t>(record.columns.size(), 1));
        row[0] = item->text ? WideToUtf8(item->text) : EngineString();
        record.cells.insert(record.cells.begin() + static_cast<ptrdiff_t>(at), row);
        record.rows.insert(record.rows.begin() + static_cast<ptrdiff_t>(at), row[0]);
        return static_cast<intptr_t>(at);
    }
    case LVM_SETITEMTEXTW: {
        const ListViewItem* item = reinterpret_cast<const ListViewItem*>(lParam);
        if (!item || wParam >= count || item->subItem < 0 || item->subItem > 63)
            return 0;
        std::vector<EngineString>& row = record.cells[wParam];
        if (static_cast<size_t>(item->subItem) >= row.size())
            row.resize(static_cast<size_t>(item->subItem) + 1);
        row[static_cast<size_t>(item->subItem)] = item->text ? WideToUtf8(item->text) : EngineString();
        if (item->subItem == 0)
            record.rows[wParam] = row[0];
        return 1;
    }
    default:
        return 0;
    }
}

intptr_t ControlWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_DESTROY) {
        Controls().erase(window);
        return 0;
    }
    ControlRecord* record = FindControl(window);
    if (!record)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (record->kind) {
    case ControlKind::kButton:
        if (message == BM_GETCHECK)
            return record->checked ? BST_CHECKED : BST_UNCHECKED;
        if (message == BM_SETCHECK) {
            record->checked = wParam == BST_CHECKED;
            return 0;
        }
        break;
    case ControlKind::kStatic:
        if (message == STM_SETIMAGE) {
            const intptr_t previous = record->image;
            record->image = lParam;
            return previous;
        }
        break;
    case ControlKind::kComboBox:
        return ComboBoxMessage(*record, message, wParam, lParam);
    case ControlKind::kTabControl:
        return TabControlMessage(*record, message, wParam, lParam);
    case ControlKind::kListView:
        return ListViewMessage(*record, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void DestroyIfAlive(WindowHandle window)
{
    if (IsWindow(window))
        DestroyWindow(window);
}

intptr_t DialogWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    DialogRecord* record = FindDialog(window);
    if (!record)
        return DefWindowProcW(window, message, wParam, lParam);
    const intptr_t result = record->procedure ? record->procedure(window, message, wParam, lParam) : 0;
    if (message == WM_DESTROY) {
        // Children go with their dialog; the records may move while they do, so copy the lists first.
        const std::vector<WindowHandle> children = record->childDialogs;
        const std::vector<WindowHandle> controls = record->controls;
        const WindowHandle parent = record->parent;
        for (WindowHandle child : children)
            DestroyIfAlive(child);
        for (WindowHandle control : controls)
            DestroyIfAlive(control);
        if (DialogRecord* parentRecord = FindDialog(parent)) {
            std::vector<WindowHandle>& siblings = parentRecord->childDialogs;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
        }
        CloseDialogWindow(window);
        Dialogs().erase(window);
    }
    return result;
}

constexpr char16_t kDialogClass[] = u"#32770";
constexpr char16_t kControlClass[] = u"Orbel.DialogControl";

void RegisterDialogClasses()
{
    if (!FindWindowClass(kDialogClass))
        RegisterWindowClass(kDialogClass, &DialogWindowProc, 0);
    if (!FindWindowClass(kControlClass))
        RegisterWindowClass(kControlClass, &ControlWindowProc, 0);
}

bool KindOfClass(const char* className, ControlKind& kind)
{
    static const std::pair<const char*, ControlKind> kKinds[] = {
        {"Button", ControlKind::kButton},          {"Static", ControlKind::kStatic},
        {"ComboBox", ControlKind::kComboBox},      {"SysTabControl32", ControlKind::kTabControl},
        {"SysListView32", ControlKind::kListView},
    };
    for (const auto& [name, value] : kKinds)
        if (className && std::strcmp(className, name) == 0) {
            kind = value;
            return true;
        }
    return false;
}

ItemRect ToPixels(int x, int y, int width, int height)
{
    ItemRect rect{x, y, x + width, y + height};
    MapDialogRect(rect);
    return rect;
}

WindowHandle CreateControl(WindowHandle dialog, const DialogItemTemplate& item)
{
    ControlKind kind;
    if (!KindOfClass(item.className, kind))
        return nullptr;
    const ItemRect rect = ToPixels(item.x, item.y, item.width, item.height);
    const uint32_t style = item.style | WS_CHILD;
    WindowHandle control = CreateWindowExW(0, kControlClass, Wide(item.text).c_str(), style, 0, 0,
                                           rect.right - rect.left, rect.bottom - rect.top, dialog, nullptr);
    if (!control)
        return nullptr;
    SetWindowPos(control, nullptr, rect.left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ControlRecord& record = Controls()[control];
    record.kind = kind;
    record.id = item.id;
    record.className = item.className;
    return control;
}

// The control and the dialogs it sits in are shown.
bool IsShownOnScreen(WindowHandle window)
{
    for (WindowHandle at = window; at; at = GetParent(at))
        if (!IsWindowVisible(at))
            return false;
    return true;
}

WindowHandle FindUsableControl(WindowHandle dialog, int id, ControlRecord*& record)
{
    WindowHandle control = FindDialogControl(dialog, id);
    record = FindControl(control);
    if (!record || !IsWindowEnabled(control) || !IsShownOnScreen(control))
        return nullptr;
    return control;
}

void AppendControls(WindowHandle dialog, std::vector<DialogControlState>& states)
{
    DialogRecord* record = FindDialog(dialog);
    if (!record)
        return;
    for (WindowHandle control : record->controls) {
        const ControlRecord* controlRecord = FindControl(control);
        if (!controlRecord)
            continue;
        DialogControlState state;
        state.window = control;
        state.id = controlRecord->id;
        state.className = controlRecord->className;
        state.text = WindowText(control);
        state.style = GetWindowStyle(control);
        state.rows = controlRecord->rows;
        state.cells = controlRecord->cells;
        state.columns = controlRecord->columns;
        state.selection = controlRecord->selection;
        state.checked = controlRecord->checked;
        state.image = controlRecord->image;
        state.enabled = IsWindowEnabled(control);
        state.visible = IsShownOnScreen(control);
        WindowRect rect;
        GetWindowRect(control, rect);
        state.x = rect.left;
        state.y = rect.top;
        state.width = rect.right - rect.left;
        state.height = rect.bottom - rect.top;
        states.push_back(std::move(state));
    }
    const std::vector<WindowHandle> children = record->childDialogs;
    for (WindowHandle child : children)
        AppendControls(child, states);
}
} // namespace

void RegisterDialogTemplate(const DialogTemplate& dialogTemplate)
{
    Templates()[dialogTemplate.resource] = dialogTemplate;
}

const DialogTemplate* FindDialogTemplate(int resource)
{
    auto found = Templates().find(resource);
    return found == Templates().end() ? nullptr : &found->second;
}

void MapDialogRect(ItemRect& rect)
{
    rect.left = rect.left * kDialogBaseUnitX / 4;
    rect.right = rect.right * kDialogBaseUnitX / 4;
    rect.top = rect.top * kDialogBaseUnitY / 8;
    rect.bottom = rect.bottom * kDialogBaseUnitY / 8;
}

WindowHandle CreateDialogParamA(void*, int resource, WindowHandle parent, DialogProcedure procedure, intptr_t parameter)
{
    const DialogTemplate* found = FindDialogTemplate(resource);
    if (!found)
        return nullptr;
    const DialogTemplate dialogTemplate = *found;
    RegisterDialogClasses();
    const ItemRect size = ToPixels(0, 0, dialogTemplate.width, dialogTemplate.height);
    // The template's visibility comes with the last step, once the procedure has initialised the dialog.
    const uint32_t style = dialogTemplate.style & ~WS_VISIBLE;
    WindowHandle dialog =
        CreateWindowExW(dialogTemplate.extendedStyle, kDialogClass, Wide(dialogTemplate.caption).c_str(), style, 0, 0,
                        size.right, size.bottom, parent, nullptr);
    if (!dialog)
        return nullptr;
    DialogRecord& record = Dialogs()[dialog];
    record.resource = resource;
    record.parent = parent;
    for (int i = 0; i < dialogTemplate.itemCount; ++i)
        if (WindowHandle control = CreateControl(dialog, dialogTemplate.items[i]))
            Dialogs()[dialog].controls.push_back(control);
    if (DialogRecord* parentRecord = FindDialog(parent))
        parentRecord->childDialogs.push_back(dialog);
    Dialogs()[dialog].procedure = procedure;
    SendMessageW(dialog, WM_INITDIALOG, 0, parameter);
    if (IsWindow(dialog) && (dialogTemplate.style & WS_VISIBLE) != 0)
        ShowWindow(dialog, SW_SHOW);
    return IsWindow(dialog) ? dialog : nullptr;
}

intptr_t DialogBoxParamA(void* module, int resource, WindowHandle parent, DialogProcedure procedure, intptr_t parameter)
{
    WindowHandle dialog = CreateDialogParamA(module, resource, parent, procedure, parameter);
    if (!dialog)
        return -1;
    if (!IsDialogEnded(dialog)) {
        ShowWindow(dialog, SW_SHOW);
        DialogShown shown;
        shown.resource = resource;
        shown.style = GetWindowStyle(dialog);
        shown.caption = WindowText(dialog);
        shown.window = dialog;
        int answer = IDOK;
        if (RunDialogScript(shown, answer)) {
            if (IsWindow(dialog) && !IsDialogEnded(dialog))
                ClickDialogControl(dialog, answer);
        } else if (CanShowSystemDialogs()) {
            RunDialogInWindow(dialog);
        }
        if (IsWindow(dialog) && !IsDialogEnded(dialog))
            EndDialog(dialog, answer);
    }
    const DialogRecord* record = FindDialog(dialog);
    const intptr_t result = record ? record->result : IDCANCEL;
    DestroyIfAlive(dialog);
    return result;
}

bool CanAnswerDialogs()
{
    return HasDialogScript() || CanShowSystemDialogs();
}

bool ServeModelessDialog(WindowHandle dialog)
{
    const DialogRecord* record = FindDialog(dialog);
    if (!record)
        return false;
    DialogShown shown;
    shown.resource = record->resource;
    shown.style = GetWindowStyle(dialog);
    shown.caption = WindowText(dialog);
    shown.window = dialog;
    int answer = 0;
    if (RunDialogScript(shown, answer))
        return answer == 0;
    return CanShowSystemDialogs() && ServeDialogWindow(dialog);
}

bool EndDialog(WindowHandle dialog, intptr_t result)
{
    DialogRecord* record = FindDialog(dialog);
    if (!record)
        return false;
    record->ended = true;
    record->result = result;
    ShowWindow(dialog, SW_HIDE);
    return true;
}

bool IsDialogEnded(WindowHandle dialog)
{
    const DialogRecord* record = FindDialog(dialog);
    return !record || record->ended;
}

WindowHandle GetDlgItem(WindowHandle dialog, int id)
{
    const DialogRecord* record = FindDialog(dialog);
    if (!record)
        return nullptr;
    for (WindowHandle control : record->controls)
        if (const ControlRecord* controlRecord = FindControl(control); controlRecord && controlRecord->id == id)
            return control;
    return nullptr;
}

int GetDlgCtrlID(WindowHandle control)
{
    const ControlRecord* record = FindControl(control);
    return record ? record->id : 0;
}

bool EnableWindow(WindowHandle window, bool enable)
{
    if (!IsWindow(window))
        return false;
    const uint32_t style = GetWindowStyle(window);
    SetWindowLongA(window, GWL_STYLE, static_cast<int32_t>(enable ? style & ~WS_DISABLED : style | WS_DISABLED));
    return true;
}

bool IsWindowEnabled(WindowHandle window)
{
    return IsWindow(window) && (GetWindowStyle(window) & WS_DISABLED) == 0;
}

WindowHandle GetRootWindow(WindowHandle window)
{
    if (!IsWindow(window))
        return nullptr;
    WindowHandle root = window;
    while (WindowHandle parent = GetParent(root))
        root = parent;
    return root;
}

void GetChildPosition(WindowHandle window, int& x, int& y)
{
    WindowRect rect;
    GetWindowRect(window, rect);
    x = rect.left;
    y = rect.top;
}

std::vector<DialogControlState> ReadDialogControls(WindowHandle dialog)
{
    std::vector<DialogControlState> states;
    AppendControls(dialog, states);
    return states;
}

WindowHandle FindDialogControl(WindowHandle dialog, int id)
{
    if (WindowHandle control = GetDlgItem(dialog, id))
        return control;
    const DialogRecord* record = FindDialog(dialog);
    if (!record)
        return nullptr;
    for (WindowHandle child : record->childDialogs)
        if (WindowHandle control = FindDialogControl(child, id))
            return control;
    return nullptr;
}

bool ClickDialogControl(WindowHandle dialog, int id)
{
    ControlRecord* record = nullptr;
    WindowHandle control = FindUsableControl(dialog, id, record);
    if (!control || record->kind != ControlKind::kButton)
        return false;
    if ((GetWindowStyle(control) & 0xF) == BS_AUTOCHECKBOX)
        record->checked = !record->checked;
    ReportCommand(control, *record, BN_CLICKED);
    return true;
}

bool SelectDialogRow(WindowHandle dialog, int id, int row)
{
    ControlRecord* record = nullptr;
    WindowHandle control = FindUsableControl(dialog, id, record);
    if (!control || row < 0 || static_cast<size_t>(row) >= record->rows.size())
        return false;
    switch (record->kind) {
    case ControlKind::kComboBox:
        record->selection = row;
        ReportCommand(control, *record, CBN_SELCHANGE);
        return true;
    case ControlKind::kTabControl:
        record->selection = row;
        ReportNotify(control, *record, TCN_SELCHANGE, nullptr);
        return true;
    case ControlKind::kListView:
        record->selection = row;
        return true;
    default:
        return false;
    }
}

bool DoubleClickListCell(WindowHandle dialog, int id, int row, int column)
{
    ControlRecord* record = nullptr;
    WindowHandle control = FindUsableControl(dialog, id, record);
    if (!control || record->kind != ControlKind::kListView || row < 0 ||
        static_cast<size_t>(row) >= record->cells.size() || column < 0 ||
        static_cast<size_t>(column) >= std::max<size_t>(record->columns.size(), 1))
        return false;
    record->selection = row;
    ListViewActivation activation{};
    activation.item = row;
    activation.subItem = column;
    ReportNotify(control, *record, NM_DBLCLK, &activation);
    return true;
}
