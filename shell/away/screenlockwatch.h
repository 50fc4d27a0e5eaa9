#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusMessage;

// Whether the session's screen is locked, from the first of these that
// answers: logind's LockedHint of this process's session (system bus), the
// freedesktop screen saver (KDE, Xfce and others), GNOME's screen saver.
// Where none answers the watch stays quiet and says so once in the log.
class ScreenLockWatch : public QObject
{
    Q_OBJECT
public:
    explicit ScreenLockWatch(QObject *parent = nullptr);

    // Asks the sources in turn; answers arrive from the event loop.
    void start();
    bool isLocked() const { return m_locked; }
    // "logind", "org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver", or
    // empty while none has answered.
    QString source() const { return m_source; }
    // Every source has been asked, or one has answered.
    bool hasAsked() const { return m_asked; }

signals:
    void lockedChanged(bool locked);
    // Every source was asked: found tells whether one answered.
    void sourcesAsked(bool found);

private slots:
    void sessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);
    void screenSaverActiveChanged(bool active);

private:
    void tryLogind();
    void tryLogindSession(const QString &sessionPath);
    void tryScreenSaver(int which);
    void found(const QString &source, bool locked);
    void setLocked(bool locked);

    QString m_source;
    QString m_sessionPath;
    bool m_locked = false;
    bool m_asked = false;
};
