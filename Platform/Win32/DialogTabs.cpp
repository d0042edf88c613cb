#include "Platform/Win32/DialogTabs.h"

#include <new>

namespace {
// The record the page procedure forwards through.
DialogTabs* g_ActiveTabs = nullptr;

DialogTabs* TabsOf(WindowHandle tabControl)
{
    return reinterpret_cast<DialogTabs*>(GetWindowUserData(tabControl));
}
} // namespace

bool DialogTabs::Init(WindowHandle tabs, const char* const* pageTitles, const int* pageTemplates, int initialIndex,
                      DialogProcedure procedure)
{
    if (!IsWindow(tabs) || !pageTitles || !pageTemplates)
        return false;
    SetWindowUserData(tabs, reinterpret_cast<intptr_t>(this));
    g_ActiveTabs = this;
    tabControl = tabs;
    titles = pageTitles;
    templates = pageTemplates;
    pageProc = procedure;
    pageCount = 0;
    while (templates[pageCount] != 0)
        ++pageCount;
    pages = new (std::nothrow) WindowHandle[static_cast<size_t>(pageCount)]();
    if (!pages)
        pageCount = 0;
    // The themed tab background needs a theme library, which this system never has: pages keep the plain one.
    for (int j = 0; j < pageCount; ++j) {
        TabItem item{TCIF_TEXT | TCIF_IMAGE, titles[j], -1};
        SendMessageW(tabControl, TCM_INSERTITEMA, static_cast<uintptr_t>(j), reinterpret_cast<intptr_t>(&item));
        pages[j] = CreateDialogParamA(nullptr, templates[j], GetParent(tabControl), &DialogTabs::PageDialogProc, 0);
        PositionPage(tabControl, j);
    }
    if (initialIndex < 0 || initialIndex >= pageCount)
        initialIndex = 0;
    SendMessageW(tabControl, TCM_SETCURSEL, static_cast<uintptr_t>(initialIndex), 0);
    currentIndex = initialIndex;
    currentPage = GetPage(initialIndex);
    if (currentPage)
        ShowWindow(currentPage, SW_SHOW);
    return true;
}

intptr_t DialogTabs::PageDialogProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_INITDIALOG)
        return DefWindowProcW(window, message, wParam, lParam);
    if (!g_ActiveTabs || !g_ActiveTabs->pageProc)
        return 0;
    return g_ActiveTabs->pageProc(window, message, wParam, lParam);
}

intptr_t DialogTabs::OnNotify(const NotifyHeader& header)
{
    DialogTabs* tabs = TabsOf(header.from);
    if (!tabs || header.code != TCN_SELCHANGE)
        return 0;
    return tabs->OnSelectionChange();
}

intptr_t DialogTabs::OnSelectionChange()
{
    const intptr_t index = SendMessageW(tabControl, TCM_GETCURSEL, 0, 0);
    if (index < 0 || index >= pageCount)
        return 0;
    if (currentPage)
        ShowWindow(currentPage, SW_HIDE);
    currentIndex = static_cast<int32_t>(index);
    currentPage = pages[index];
    if (currentPage)
        ShowWindow(currentPage, SW_SHOWNORMAL);
    return 1;
}

void DialogTabs::Destroy()
{
    for (int j = 0; j < pageCount; ++j)
        if (pages[j] && IsWindow(pages[j]))
            DestroyWindow(pages[j]);
    delete[] pages;
    pages = nullptr;
    pageCount = 0;
    currentPage = nullptr;
    if (IsWindow(tabControl))
        SetWindowUserData(tabControl, 0);
    if (g_ActiveTabs == this)
        g_ActiveTabs = nullptr;
}

WindowHandle DialogTabs::GetPage(int index) const
{
    return pages && index >= 0 && index < pageCount ? pages[index] : nullptr;
}

void DialogTabs::GetPageArea(WindowHandle tabs, PageArea& area)
{
    int x = 0, y = 0;
    GetChildPosition(tabs, x, y);
    ClientRect client;
    GetClientRect(tabs, client);
    int width = client.right - client.left;
    int height = client.bottom - client.top;
    ItemRect item{0, 0, 0, 0};
    SendMessageW(tabs, TCM_GETITEMRECT, 0, reinterpret_cast<intptr_t>(&item));
    const int itemHeight = item.bottom - item.top;
    const int itemWidth = item.right - item.left;
    const uint32_t style = GetWindowStyle(tabs);
    const bool bottom = (style & TCS_BOTTOM) != 0;
    if ((style & TCS_VERTICAL) == 0) {
        x += 4;
        y += bottom ? 6 : itemHeight + 6;
        width -= 12;
        height -= itemHeight + 16;
    } else {
        x += bottom ? 4 : itemWidth + 4;
        y += 6;
        width -= itemWidth + 12;
        height -= 12;
    }
    area = PageArea{x, y, width, height};
}

void DialogTabs::PositionPage(WindowHandle tabs, int index)
{
    const DialogTabs* record = TabsOf(tabs);
    WindowHandle page = record ? record->GetPage(index) : nullptr;
    if (!page)
        return;
    PageArea area;
    GetPageArea(tabs, area);
    ClientRect client;
    GetClientRect(page, client);
    const int pageWidth = client.right - client.left;
    const int pageHeight = client.bottom - client.top;
    int x = area.x;
    int y = area.y;
    if (pageWidth < area.width)
        x += (area.width - pageWidth) / 2;
    if (pageHeight < area.height)
        y += (area.height - pageHeight) / 2;
    SetWindowPos(page, nullptr, x, y, pageWidth, pageHeight, 0);
}
