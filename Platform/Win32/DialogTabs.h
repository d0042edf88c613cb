#pragma once

#include "Platform/Win32/DialogTemplate.h"

#include <cstdint>

// Tab pages of a dialog: each page is a child dialog made from its template, kept in the tab control's page area
// and shown while its tab is selected. Every page forwards its messages to one procedure (the owning dialog's), so
// the pages' controls report there. One set of tabs is active at a time.
struct PageArea
{
    int32_t x, y, width, height;
};

class DialogTabs
{
public:
    // titles and templates have one entry per page; templates end with 0. False when the tab control is missing.
    bool Init(WindowHandle tabs, const char* const* titles, const int* templates, int initialIndex,
              DialogProcedure pageProc);
    // The selector calls this for WM_NOTIFY from the tab control; 1 when the page changed, else 0.
    static intptr_t OnNotify(const NotifyHeader& header);
    intptr_t OnSelectionChange();
    void Destroy();

    WindowHandle GetPage(int index) const;
    WindowHandle GetPageItem(int index, int id) const { return GetDlgItem(GetPage(index), id); }
    int GetCurrentIndex() const { return currentIndex; }

    // The area pages sit in, in the tab control's parent's client coordinates.
    static void GetPageArea(WindowHandle tabs, PageArea& area);
    static void PositionPage(WindowHandle tabs, int index);
    static intptr_t PageDialogProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

private:
    WindowHandle tabControl = nullptr;
    WindowHandle currentPage = nullptr;
    int32_t currentIndex = 0;
    WindowHandle* pages = nullptr;
    const char* const* titles = nullptr;
    const int* templates = nullptr;
    int32_t pageCount = 0;
    DialogProcedure pageProc = nullptr;
};
