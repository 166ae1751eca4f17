/*
 * Reads the Caps, Num and Scroll Lock states through the API of the platform it is built for.
 * ForPlatform hands out the matching probe, and its owner then calls Read whenever it wants fresh
 * states. On Windows a read succeeds each time, while on X11 it can fail, so callers must handle
 * both a null probe and an empty result.
 */
#include "app/KeyStates.h"

#include <QGuiApplication>

#if defined(_WIN32)
#include <windows.h>
#elif defined(PELMATIC_HAVE_X11)
#include <QtGui/qguiapplication_platform.h>
#include <X11/XKBlib.h>
#endif

namespace pelmatic::app {

#if defined(_WIN32)
namespace {

/// Reads the toggle states Windows keeps for the lock keys.
class WindowsKeyStateProbe final : public KeyStateProbe {
public:
    std::optional<LockKeys> Read() override
    {
        LockKeys keys;
        // The low bit of GetKeyState is the toggle state; the high bit, which says whether the key
        // is held down, is masked out.
        keys.caps = (::GetKeyState(VK_CAPITAL) & 1) != 0;
        keys.num = (::GetKeyState(VK_NUMLOCK) & 1) != 0;
        keys.scroll = (::GetKeyState(VK_SCROLL) & 1) != 0;
        return keys;
    }
};

} // namespace
#elif defined(PELMATIC_HAVE_X11)
namespace {

/// Reads the keyboard indicators of the X server by name.
class X11KeyStateProbe final : public KeyStateProbe {
public:
    explicit X11KeyStateProbe(Display* display) : m_display(display)
    {
        m_caps = XInternAtom(m_display, "Caps Lock", False);
        m_num = XInternAtom(m_display, "Num Lock", False);
        m_scroll = XInternAtom(m_display, "Scroll Lock", False);
    }

    std::optional<LockKeys> Read() override
    {
        LockKeys keys;
        // The result is all or nothing: one indicator that cannot be read discards the other two.
        if (!Indicator(m_caps, keys.caps) || !Indicator(m_num, keys.num) || !Indicator(m_scroll, keys.scroll))
            return std::nullopt;
        return keys;
    }

private:
    bool Indicator(Atom name, bool& on) const
    {
        Bool state = False;
        if (!XkbGetNamedIndicator(m_display, name, nullptr, &state, nullptr, nullptr))
            return false;
        on = state != False;
        return true;
    }

    Display* m_display;
    Atom m_caps = 0;
    Atom m_num = 0;
    Atom m_scroll = 0;
};

} // namespace
#endif

std::unique_ptr<KeyStateProbe> KeyStateProbe::ForPlatform()
{
#if defined(_WIN32)
    return std::make_unique<WindowsKeyStateProbe>();
#elif defined(PELMATIC_HAVE_X11)
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (Display* display = x11->display()) {
            auto probe = std::make_unique<X11KeyStateProbe>(display);
            // A trial read: a display that does not give the indicators yields no probe at all
            // instead of one that keeps failing.
            if (probe->Read())
                return probe;
        }
    }
#endif
#if !defined(_WIN32)
    return nullptr;
#endif
}

} // namespace pelmatic::app
