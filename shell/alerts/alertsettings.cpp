/*
 * Loads and stores the alert choices as text values below one settings key. read() builds a
 * complete AlertSettings from the stored values, and the two read helpers replace whatever is
 * absent or unusable with the default of that field. write() is its counterpart and reports one
 * combined result. Both sides share the value names below, so a name changed here leaves values
 * stored under the old name unread.
 */
#include "shell/alerts/alertsettings.h"

#include "settings/settingsstore.h"

namespace {

const QString LiftWindow = QStringLiteral("LiftWindow");
const QString BlinkTray = QStringLiteral("BlinkTray");
const QString Notify = QStringLiteral("Notify");
const QString Urgent = QStringLiteral("NotifyUrgent");
const QString Sound = QStringLiteral("Sound");
const QString SoundRepeats = QStringLiteral("SoundRepeats");
const QString QuietWhenAway = QStringLiteral("QuietWhenAway");
const QString AwayOnLock = QStringLiteral("AwayOnLock");
const QString AwayWhenIdle = QStringLiteral("AwayWhenIdle");
const QString IdleMinutes = QStringLiteral("IdleMinutes");
const QString EscalateAfter = QStringLiteral("EscalateAfterSeconds");

// Accepts exactly "1" or "0". An absent setting is an empty optional, which equals neither, so it
// ends at the fallback like any other text.
bool readFlag(const QString &name, bool fallback)
{
    const std::optional<QString> value = APIREG::ReadSetting(AlertSettings::Key, name);
    if (value == QLatin1String("1"))
        return true;
    if (value == QLatin1String("0"))
        return false;
    return fallback;
}

// An absent value becomes an empty string, which toInt() rejects through ok. A number out of range
// is replaced, not clamped: 25 stored for SoundRepeats, with a maximum of 20, reads as the default
// 3.
int readCount(const QString &name, int fallback, int max, int min = 0)
{
    bool ok = false;
    const int value = APIREG::ReadSetting(AlertSettings::Key, name).value_or(QString()).toInt(&ok);
    return ok && value >= min && value <= max ? value : fallback;
}

bool writeFlag(const QString &name, bool value)
{
    return APIREG::WriteSetting(AlertSettings::Key, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace

AlertSettings AlertSettings::read()
{
    const AlertSettings defaults;
    AlertSettings s;
    s.liftWindow = readFlag(LiftWindow, defaults.liftWindow);
    s.blinkTray = readFlag(BlinkTray, defaults.blinkTray);
    s.notify = readFlag(Notify, defaults.notify);
    s.urgent = readFlag(Urgent, defaults.urgent);
    s.sound = readFlag(Sound, defaults.sound);
    s.soundRepeats = readCount(SoundRepeats, defaults.soundRepeats, MaxSoundRepeats);
    s.quietWhenAway = readFlag(QuietWhenAway, defaults.quietWhenAway);
    s.awayOnLock = readFlag(AwayOnLock, defaults.awayOnLock);
    s.awayWhenIdle = readFlag(AwayWhenIdle, defaults.awayWhenIdle);
    s.idleMinutes = readCount(IdleMinutes, defaults.idleMinutes, MaxIdleMinutes, MinIdleMinutes);
    s.escalateAfterSeconds = readCount(EscalateAfter, defaults.escalateAfterSeconds, MaxEscalateAfterSeconds);
    return s;
}

bool AlertSettings::write() const
{
    // The results are joined with &= rather than &&, which would skip the remaining writes after
    // the first failure. This way a value that fails does not keep the later ones from being
    // stored.
    bool stored = writeFlag(LiftWindow, liftWindow);
    stored &= writeFlag(BlinkTray, blinkTray);
    stored &= writeFlag(Notify, notify);
    stored &= writeFlag(Urgent, urgent);
    stored &= writeFlag(Sound, sound);
    stored &= APIREG::WriteSetting(Key, SoundRepeats, QString::number(soundRepeats));
    stored &= APIREG::WriteSetting(Key, EscalateAfter, QString::number(escalateAfterSeconds));
    stored &= writeFlag(QuietWhenAway, quietWhenAway);
    stored &= writeFlag(AwayOnLock, awayOnLock);
    stored &= writeFlag(AwayWhenIdle, awayWhenIdle);
    stored &= APIREG::WriteSetting(Key, IdleMinutes, QString::number(idleMinutes));
    return stored;
}
