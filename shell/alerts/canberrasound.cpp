/*
 * Plays the alert sound through libcanberra, keeping one context between plays. play() opens the
 * context when there is none, tries a first event sound and then a second, and drops the context
 * on failure. A null m_context therefore means that the next play has to open it again.
 */
#include "shell/alerts/alertsound.h"

#include "shell/alerts/alertslog.h"
#include "shell/desktopidentity.h"
#include "shell/productnames.h"

#include <canberra.h>

namespace {

class CanberraSound : public AlertSound
{
public:
    ~CanberraSound() override { close(); }

    bool play() override
    {
        // Opened on first use, and again after a failure: a sound server may
        // start after the client (a desktop session that is still coming up).
        if (!m_context && !open())
            return false;
        // Only a missing sound leads to the second event. Other errors go straight to the cleanup
        // below, where closing the context lets the next play() start afresh.
        int result = playEvent("message-new-instant");
        if (result == CA_ERROR_NOTFOUND)
            result = playEvent("bell");
        if (result != CA_SUCCESS) {
            qCDebug(lcAlerts) << "no sound:" << ca_strerror(result);
            close();
            return false;
        }
        return true;
    }

private:
    bool open()
    {
        if (ca_context_create(&m_context) != CA_SUCCESS) {
            // Keeps null as the one mark of "not open", so close() never destroys a context that
            // was not created.
            m_context = nullptr;
            return false;
        }
        // Named variables keep the UTF-8 bytes alive while the call below uses their raw pointers.
        const QByteArray appName = ProductNames::ShortName.toUtf8();
        const QByteArray appId = DesktopIdentity::desktopFileName().toUtf8();
        ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, appName.constData(),
                                CA_PROP_APPLICATION_ID, appId.constData(), nullptr);
        const int result = ca_context_open(m_context);
        if (result != CA_SUCCESS) {
            qCDebug(lcAlerts) << "no sound device:" << ca_strerror(result);
            close();
            return false;
        }
        return true;
    }

    int playEvent(const char *id)
    {
        // The null pointer ends the variadic property list. The call does not wait for the sound
        // to finish, so success means it was accepted.
        return ca_context_play(m_context, 0, CA_PROP_EVENT_ID, id,
                               CA_PROP_EVENT_DESCRIPTION, "有客户等待接待", nullptr);
    }

    void close()
    {
        if (m_context)
            ca_context_destroy(m_context);
        m_context = nullptr;
    }

    ca_context *m_context = nullptr;
};

} // namespace

std::unique_ptr<AlertSound> AlertSound::forThisDesktop()
{
    return std::make_unique<CanberraSound>();
}
