#ifndef PELMATIC_APP_KEYSTATES_H
#define PELMATIC_APP_KEYSTATES_H

#include <memory>
#include <optional>

namespace pelmatic::app {

/// The states of the three lock keys.
struct LockKeys {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

/// Reads the lock keys' states from the windowing system.
class KeyStateProbe {
public:
    virtual ~KeyStateProbe() = default;
    /// Returns the current states, or nothing when they cannot be read just now.
    virtual std::optional<LockKeys> Read() = 0;
    /// Returns the probe of the running platform, or null where the platform cannot tell
    /// (offscreen, or a display server that keeps the keyboard to itself).
    static std::unique_ptr<KeyStateProbe> ForPlatform();
};

} // namespace pelmatic::app

#endif
