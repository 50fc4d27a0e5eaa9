#include "shell/alerts/alertsound.h"

#include <windows.h>
#include <mmsystem.h>

namespace {

class WindowsSound : public AlertSound
{
public:
    bool play() override
    {
        // The sound the user chose for instant messages in the system's
        // sound settings; where there is none, the plain notification sound.
        if (PlaySoundW(L"Notification.IM", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT))
            return true;
        return MessageBeep(MB_ICONINFORMATION) != 0;
    }
};

} // namespace

std::unique_ptr<AlertSound> AlertSound::forThisDesktop()
{
    return std::make_unique<WindowsSound>();
}
