#pragma once

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/ColorRGBAf.h"
#include "Runtime/Foundation/Math/Matrix4x4f.h"
#include "Runtime/Foundation/Math/Rectf.h"
#include "Runtime/Foundation/Utilities/IMGUIModuleInterface.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/Mono/MonoTypes.h"

#include <cstddef>
#include <cstdint>

class GUIDisplayState;

// One declared window: where its OnGUI code put it, how it draws and the script function that fills it.
class GUIWindow
{
public:
    explicit GUIWindow(int32_t windowID);
    ~GUIWindow();
    GUIWindow(const GUIWindow&) = delete;
    GUIWindow& operator=(const GUIWindow&) = delete;

    // Runs the window's function in its own coordinates; an exception is logged unless the GUI claims it.
    void DoWindowFunction(GUIDisplayState& state);
    // The function, skin and style references are pinned from a declaration to the end of the pass.
    void TakeScriptReferences(MonoObject* function, MonoObject* skin, MonoObject* style);
    void ReleaseScriptReferences();
    bool HoldsScriptReferences() const { return m_Function.handle != 0 || m_Skin.handle != 0 || m_Style.handle != 0; }

    int32_t id;
    ControlIDList ids;
    Rectf rect;
    int32_t depth = -1;
    GUIContent title;
    // The managed title's stamp when the title was read (0: none); an image-free title with the same stamp is kept.
    int64_t titleStamp = 0;
    bool used = false;
    bool moved = false;
    bool forceRect = false;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    Matrix4x4f matrix;
    // The inverse the clip stack held with matrix (it accepts only invertible matrices).
    Matrix4x4f inverseMatrix;
    bool enabled = true;

private:
    // A pinned object neither moves nor goes while its handle is held, so its address is kept beside the handle.
    struct PinnedReference
    {
        uint32_t handle = 0;
        MonoObject* object = nullptr;
    };
    static void Renew(PinnedReference& reference, MonoObject* object);
    static void Release(PinnedReference& reference);
    static MonoObject* Target(const PinnedReference& reference);

    PinnedReference m_Function;
    PinnedReference m_Skin;
    PinnedReference m_Style;
};

// The windows of one display, front (index 0) to back, and the modal window kept apart.
class GUIWindowList
{
public:
    GUIWindowList();
    ~GUIWindowList();
    GUIWindowList(const GUIWindowList&) = delete;
    GUIWindowList& operator=(const GUIWindowList&) = delete;

    // Records a declaration and answers the rectangle the window has (a dragged one keeps its own).
    static Rectf DoWindow(GUIDisplayState& state, int32_t id, const Rectf& rect, MonoObject* function,
                          const GUIContent& title, MonoObject* style, MonoObject* skin, bool forceRect, bool modal);
    // The same with the title left to the caller: null when the declaration is refused (answer is set either way).
    static GUIWindow* Declare(GUIDisplayState& state, int32_t id, const Rectf& rect, MonoObject* function,
                              MonoObject* style, MonoObject* skin, bool forceRect, bool modal, Rectf& answer);
    // Whether a declared window must read its title again: a new stamp, none, or a title with an image (its texture
    // may have gone since).
    static bool TitleIsStale(const GUIWindow& window, int64_t stamp)
    {
        return stamp == 0 || stamp != window.titleStamp || window.title.image != 0;
    }

    // The array first, then the modal window; null for an unknown ID.
    GUIWindow* FindWindow(int32_t id) const;
    void SortIfFlagged();
    void ReleaseScriptReferences();

    size_t GetCount() const { return windows.size(); }
    GUIWindow* GetWindow(size_t index) const { return windows[index]; }

    dynamic_array<GUIWindow*> windows;
    int32_t focusedWindow = -1;
    bool resort = false;
    GUIWindow* windowBeingCalled = nullptr;
    GUIWindow* modalWindow = nullptr;

private:
    dynamic_array<GUIWindow*> m_SortScratch;
};

// Stands in for the managed window call (fuzzing without the runtime); null puts the managed call back.
using GUIWindowCallFake = void (*)(GUIDisplayState& state, GUIWindow& window);
void SetGUIWindowCallFake(GUIWindowCallFake fake);

// The pass hooks of the event dispatch. ignoreModal is true when the display has no modal window.
void BeginWindows(GUIDisplayState& state, bool setupClip, bool ignoreModal);
void EndWindows(GUIDisplayState& state, bool ignoreModal);
void DrawModalWindow(GUIDisplayState& state);

GUIWindow* FindWindowUnderMouse(GUIDisplayState& state);
GUIWindow* GetFocusedWindow(GUIDisplayState& state);
// Frees the list's windows' pinned references; null does nothing.
void ReleaseScriptReferences(GUIWindowList* list);
// Every window list the GUI keeps lets go of its references (the script domain goes).
void ReleaseAllGUIWindowReferences();
// Pinned references windows hold now, over all displays.
size_t GetHeldGUIWindowReferenceCount();

// What scripts call on the current display's windows.
void FocusWindow(GUIDisplayState& state, int32_t id);
void BringWindowToFront(GUIDisplayState& state, int32_t id);
void BringWindowToBack(GUIDisplayState& state, int32_t id);
void DragWindow(GUIDisplayState& state, const Rectf& rect);
void MoveWindow(GUIDisplayState& state, int32_t id, const Rectf& rect);
Rectf GetWindowRect(GUIDisplayState& state, int32_t id);
Rectf GetWindowsBounds(GUIDisplayState& state);
bool HasModalWindow(const GUIDisplayState& state);
