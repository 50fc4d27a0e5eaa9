#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// Whether the client starts when the user logs in to the desktop. The state
// lives with the desktop (a file, a registry value), never in the client, so
// it is read again every time it is shown.
class AutostartEntry
{
public:
    virtual ~AutostartEntry() = default;
    virtual bool isEnabled() const = 0;
    // False when the desktop's state could not be changed.
    virtual bool setEnabled(bool enabled) = 0;

    // The XDG autostart file on Linux, the current user's Run key on Windows.
    static std::unique_ptr<AutostartEntry> forThisDesktop();
};

// An XDG autostart file: a copy of the installed desktop entry in
// $XDG_CONFIG_HOME/autostart/, so that it starts the same program.
class XdgAutostartFile : public AutostartEntry
{
public:
    XdgAutostartFile(QString path, QByteArray desktopEntry);

    // $XDG_CONFIG_HOME/autostart/<application id>.desktop (~/.config when unset).
    static QString defaultPath();
    // The installed desktop entry, as built into the client.
    static QByteArray installedDesktopEntry();

    QString path() const { return m_path; }
    bool isEnabled() const override;
    bool setEnabled(bool enabled) override;

private:
    QString m_path;
    QByteArray m_desktopEntry;
};
