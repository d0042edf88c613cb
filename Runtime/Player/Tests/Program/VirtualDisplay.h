#pragma once

// An X server of the test's own (Xvfb, on a display number it picks itself) and what a window manager does with
// the windows on it: finding a window by its title and asking it to close, as a click on its close button does.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

class VirtualDisplay
{
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay()
    {
        if (m_Connection)
            XCloseDisplay(m_Connection);
        if (m_Server > 0) {
            kill(m_Server, SIGTERM);
            waitpid(m_Server, nullptr, 0);
        }
    }

    // Starts the server; false when it does not come up within 30 seconds.
    bool Start()
    {
        int ready[2];
        if (pipe(ready) != 0)
            return false;
        m_Server = fork();
        if (m_Server == 0) {
            close(ready[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // The server writes its display number once it accepts connections.
        std::string number;
        char digit = 0;
        while (read(ready[0], &digit, 1) == 1 && digit != '\n')
            number += digit;
        close(ready[0]);
        if (m_Server <= 0 || number.empty())
            return false;
        m_Name = ":" + number;
        // A window may go between listing and asking about it: such errors are answers, not the end of the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        m_Connection = XOpenDisplay(m_Name.c_str());
        return m_Connection != nullptr;
    }

    const std::string& Name() const { return m_Name; }

    // The first top-level window with the title that is shown (mapped), waiting at most the seconds; 0 for none.
    Window WaitForShownWindow(const std::string& title, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            if (Window window = FindShownWindow(title))
                return window;
            if (std::chrono::steady_clock::now() >= deadline)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // Whether a window with the title is still shown after at most the seconds.
    bool WaitUntilGone(const std::string& title, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (FindShownWindow(title)) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // The client size of the window.
    bool Size(Window window, int& width, int& height)
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_Connection, window, &attributes))
            return false;
        width = attributes.width;
        height = attributes.height;
        return true;
    }

    // What a window manager sends when the user clicks the close button: WM_PROTOCOLS with WM_DELETE_WINDOW.
    bool RequestClose(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_Connection, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_Connection, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        const bool sent = XSendEvent(m_Connection, window, False, NoEventMask, &event) != 0;
        XFlush(m_Connection);
        return sent;
    }

    // A left click (or several in a row: 2 is a double click) at the point of the window's client area: the pointer
    // moves there (the server tells the window, as for a mouse), then each press and release reach the window as a
    // click on it would.
    bool Click(Window window, int x, int y, int clicks = 1)
    {
        XWarpPointer(m_Connection, None, window, 0, 0, 0, 0, x, y);
        XSync(m_Connection, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bool sent = true;
        std::vector<int> types;
        for (int click = 0; click < clicks; ++click)
            types.insert(types.end(), {ButtonPress, ButtonRelease});
        for (int type : types) {
            XEvent event{};
            event.xbutton.type = type;
            event.xbutton.window = window;
            event.xbutton.root = DefaultRootWindow(m_Connection);
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.button = Button1;
            event.xbutton.same_screen = True;
            event.xbutton.time = CurrentTime;
            const long mask = type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
            sent = XSendEvent(m_Connection, window, True, mask, &event) != 0 && sent;
            XSync(m_Connection, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return sent;
    }

    // The window takes the keyboard focus, then a key goes down and up on it, as a press on the keyboard does
    // (without release the key stays held).
    bool PressKey(Window window, KeySym symbol, bool release = true)
    {
        XSetInputFocus(m_Connection, window, RevertToParent, CurrentTime);
        XSync(m_Connection, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bool sent = true;
        for (int type : {KeyPress, KeyRelease}) {
            if (type == KeyRelease && !release)
                break;
            XEvent event{};
            event.xkey.type = type;
            event.xkey.window = window;
            event.xkey.root = DefaultRootWindow(m_Connection);
            event.xkey.keycode = XKeysymToKeycode(m_Connection, symbol);
            event.xkey.same_screen = True;
            event.xkey.time = CurrentTime;
            const long mask = type == KeyPress ? KeyPressMask : KeyReleaseMask;
            sent = XSendEvent(m_Connection, window, True, mask, &event) != 0 && sent;
            XSync(m_Connection, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return sent;
    }

    // The pixels (0xRRGGBB) of a rectangle of the window's client area, row by row; empty when it cannot be read.
    std::vector<unsigned long> Grab(Window window, int x, int y, int width, int height)
    {
        std::vector<unsigned long> pixels;
        XImage* image = XGetImage(m_Connection, window, x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                pixels.push_back(XGetPixel(image, column, row) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }

private:
    Window FindShownWindow(const std::string& title)
    {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_Connection, DefaultRootWindow(m_Connection), &root, &parent, &children, &count))
            return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            // The title's bytes whatever its encoding: SDL2's message boxes store it as UTF-8, which XFetchName
            // does not read.
            XTextProperty name{};
            XWindowAttributes attributes;
            if (XGetWMName(m_Connection, children[i], &name) && name.value && name.format == 8 &&
                title == std::string(reinterpret_cast<const char*>(name.value), name.nitems) &&
                XGetWindowAttributes(m_Connection, children[i], &attributes) && attributes.map_state == IsViewable)
                found = children[i];
            if (name.value)
                XFree(name.value);
        }
        if (children)
            XFree(children);
        return found;
    }

    pid_t m_Server = -1;
    std::string m_Name;
    Display* m_Connection = nullptr;
};
