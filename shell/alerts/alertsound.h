#pragma once

#include <memory>

// The sound of an incoming message. Playing never blocks and never fails
// loudly: a machine without a sound device or sound server plays nothing.
class AlertSound
{
public:
    virtual ~AlertSound() = default;
    // True when the sound was handed to the system.
    virtual bool play() = 0;

    // The desktop's event sound: the freedesktop sound theme through
    // libcanberra ("message-new-instant", else "bell"); on Windows the
    // system's notification sound.
    static std::unique_ptr<AlertSound> forThisDesktop();
};
