#pragma once

#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"

#include <cstdint>
#include <vector>

// Dialogs made from templates: a dialog is a window of the class "#32770" whose controls (buttons, statics, drop-down
// lists, tab controls, list views) are child windows made from the template's items, in dialog units converted
// through the dialog font's base units. Commands and notifications reach the procedure of the control's parent
// dialog. Main thread only.

constexpr uint32_t WM_NOTIFY = 0x004E;
constexpr uint32_t WM_INITDIALOG = 0x0110;
constexpr uint32_t WM_COMMAND = 0x0111;

constexpr uint32_t BM_GETCHECK = 0x00F0;
constexpr uint32_t BM_SETCHECK = 0x00F1;
constexpr uintptr_t BST_UNCHECKED = 0;
constexpr uintptr_t BST_CHECKED = 1;
constexpr uint16_t BN_CLICKED = 0;
constexpr uint32_t STM_SETIMAGE = 0x0172;

constexpr uint32_t CB_ADDSTRING = 0x0143;
constexpr uint32_t CB_GETCOUNT = 0x0146;
constexpr uint32_t CB_GETCURSEL = 0x0147;
constexpr uint32_t CB_RESETCONTENT = 0x014B;
constexpr uint32_t CB_SETCURSEL = 0x014E;
constexpr intptr_t CB_ERR = -1;
constexpr uint16_t CBN_SELCHANGE = 1;

constexpr uint32_t TCM_GETITEMCOUNT = 0x1304;
constexpr uint32_t TCM_INSERTITEMA = 0x1307;
constexpr uint32_t TCM_GETITEMRECT = 0x130A;
constexpr uint32_t TCM_GETCURSEL = 0x130B;
constexpr uint32_t TCM_SETCURSEL = 0x130C;
constexpr uint32_t TCIF_TEXT = 0x0001;
constexpr uint32_t TCIF_IMAGE = 0x0002;
constexpr uint32_t TCS_BOTTOM = 0x0002;
constexpr uint32_t TCS_VERTICAL = 0x0080;
constexpr int32_t TCN_SELCHANGE = -551;

constexpr uint32_t LVM_GETITEMCOUNT = 0x1004;
constexpr uint32_t LVM_DELETEALLITEMS = 0x1009;
constexpr uint32_t LVM_SETEXTENDEDLISTVIEWSTYLE = 0x1036;
constexpr uint32_t LVM_INSERTITEMW = 0x104D;
constexpr uint32_t LVM_INSERTCOLUMNW = 0x1061;
constexpr uint32_t LVM_SETITEMTEXTW = 0x1074;
constexpr uint32_t LVM_SETITEMCOUNT = 0x102F;
constexpr uint32_t LVS_EX_FULLROWSELECT = 0x0020;
constexpr uint32_t LVS_EX_BORDERSELECT = 0x8000;
constexpr int32_t NM_DBLCLK = -3;

// Styles the templates use.
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;
constexpr uint32_t DS_MODALFRAME = 0x0080;
constexpr uint32_t DS_CONTROL = 0x0400;
constexpr uint32_t BS_PUSHBUTTON = 0x0;
constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
constexpr uint32_t BS_GROUPBOX = 0x7;
constexpr uint32_t SS_BITMAP = 0x000E;
constexpr uint32_t SS_CENTERIMAGE = 0x0200;
constexpr uint32_t CBS_DROPDOWNLIST = 0x0003;
constexpr uint32_t LVS_REPORT = 0x0001;
constexpr int IDC_STATIC = -1;

// The dialog font's base units in pixels (horizontal per 4 dialog units, vertical per 8).
constexpr int kDialogBaseUnitX = 6;
constexpr int kDialogBaseUnitY = 13;
// The height of a tab control's row of tabs, in pixels.
constexpr int kTabItemHeight = 20;

using DialogProcedure = intptr_t (*)(WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct DialogItemTemplate
{
    int32_t id;
    const char* className; // "Button", "Static", "ComboBox", "SysTabControl32", "SysListView32"
    const char* text;
    uint32_t style;
    int16_t x, y, width, height; // dialog units
};

struct DialogTemplate
{
    int32_t resource;
    uint32_t style;
    uint32_t extendedStyle;
    const char* caption;
    int16_t width, height; // dialog units
    const DialogItemTemplate* items;
    int32_t itemCount;
};

// The notification record of WM_NOTIFY; list views' activation adds the cell.
struct NotifyHeader
{
    WindowHandle from;
    uintptr_t idFrom;
    int32_t code;
};
struct ListViewActivation
{
    NotifyHeader header;
    int32_t item;
    int32_t subItem;
};
struct TabItem
{
    uint32_t mask;
    const char* text;
    int32_t image;
};
struct ListViewColumn
{
    int32_t width;
    const char16_t* text;
};
struct ListViewItem
{
    int32_t item;
    int32_t subItem;
    const char16_t* text;
};
struct ItemRect
{
    int32_t left, top, right, bottom;
};

constexpr uintptr_t MakeCommandParameter(int id, uint16_t code)
{
    return (static_cast<uintptr_t>(code) << 16) | (static_cast<uintptr_t>(id) & 0xFFFF);
}

// The templates of the executable, by resource number; a later one replaces an earlier one of the same number.
void RegisterDialogTemplate(const DialogTemplate& dialogTemplate);
const DialogTemplate* FindDialogTemplate(int resource);

// Makes the dialog and its controls, then sends WM_INITDIALOG with the parameter; null for an unknown resource.
// The module is ignored: every template belongs to the executable.
WindowHandle CreateDialogParamA(void* module, int resource, WindowHandle parent, DialogProcedure procedure,
                                intptr_t parameter);
// Runs the dialog modally and returns what EndDialog was given; -1 when it cannot be made. The dialog script of
// DialogHost.h answers it when one is installed; without one, and without a host that can draw it, it answers
// IDOK without a command.
intptr_t DialogBoxParamA(void* module, int resource, WindowHandle parent, DialogProcedure procedure,
                         intptr_t parameter);
// One turn of a modeless dialog waiting for the user: the dialog script sees it and may act (an answer other than
// 0 means it gives up); without a script a display shows it in a window of its own (DialogWindow.h). False when the
// script gives up, the user closed its window, or nobody can answer.
bool ServeModelessDialog(WindowHandle dialog);
// Whether a modal dialog would meet anybody: a script, or a display that shows windows.
bool CanAnswerDialogs();
// Marks the dialog ended with the result; a modal dialog is destroyed once its procedure returns.
bool EndDialog(WindowHandle dialog, intptr_t result);
bool IsDialogEnded(WindowHandle dialog);
WindowHandle GetDlgItem(WindowHandle dialog, int id);
int GetDlgCtrlID(WindowHandle control);
// False when the window does not exist; the previous state otherwise is not reported.
bool EnableWindow(WindowHandle window, bool enable);
bool IsWindowEnabled(WindowHandle window);
// The top-level window above a child.
WindowHandle GetRootWindow(WindowHandle window);
// Dialog units to pixels.
void MapDialogRect(ItemRect& rect);
// A child's position in its parent's client area.
void GetChildPosition(WindowHandle window, int& x, int& y);

// What a script or a drawing host sees of a dialog's controls, the tab pages' controls included.
struct DialogControlState
{
    WindowHandle window = nullptr;
    int32_t id = IDC_STATIC;
    EngineString className;
    EngineString text;
    uint32_t style = 0;
    // Drop-down rows, tab titles or the first column of a list view; a list view's cells by row.
    std::vector<EngineString> rows;
    std::vector<std::vector<EngineString>> cells;
    std::vector<EngineString> columns;
    int32_t selection = -1;
    bool checked = false;
    // What STM_SETIMAGE gave a static control (a BitmapImage for the dialogs here).
    intptr_t image = 0;
    bool enabled = true;
    bool visible = true;
    // Pixels, in the client area of the dialog the control sits on.
    int32_t x = 0, y = 0, width = 0, height = 0;
};
std::vector<DialogControlState> ReadDialogControls(WindowHandle dialog);
// The first control with the ID on the dialog or one of its visible or hidden child dialogs; null when none.
WindowHandle FindDialogControl(WindowHandle dialog, int id);

// What a user does. Each reports to the control's dialog as the system would; false when there is no such control
// or it is disabled (or hidden, or the row is outside the list).
bool ClickDialogControl(WindowHandle dialog, int id);
bool SelectDialogRow(WindowHandle dialog, int id, int row);
bool DoubleClickListCell(WindowHandle dialog, int id, int row, int column);
