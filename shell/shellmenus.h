#pragma once

#include "shell/autostart.h"
#include "shell/shellmode.h"

#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;

// The window's two pop-up menus: the main menu mnuFile (with its sub-menus
// mnuSetting and mnuHelp) and the tray menu mnuTray. Every entry carries the
// name it is known by as its objectName.
class ShellMenus : public QObject
{
    Q_OBJECT
public:
    explicit ShellMenus(QWidget *parent);

    QMenu *mnuFile() const { return m_file; }
    QMenu *mnuTray() const { return m_tray; }
    // Any entry or sub-menu action by name, e.g. "mnuH_setSys".
    QAction *action(const QString &objectName) const;
    // The pause entries: "恢复提醒" only while the alerts are paused.
    void showPaused(bool paused);

    void applyTrayMenu(const TrayMenuEnabling &enabling);

    // Base address of the help pages; read each time a help entry is used.
    void setVendorSite(std::function<QString()> vendorSite) { m_vendorSite = std::move(vendorSite); }
    // Where the start-at-login entry keeps its state (the desktop's by default).
    void setAutostart(std::unique_ptr<AutostartEntry> autostart);

signals:
    void hideRequested();
    void restoreRequested();
    void minimizeRequested();
    void maximizeRequested();
    void refreshRequested();
    void serverSettingsRequested();
    void consoleSettingsRequested();
    void alertSettingsRequested();
    void waitRecordRequested();
    void exitRequested();
    void linkRequested(const QString &address);
    // "暂停提醒": for so many minutes, or until the next login when 0.
    void pauseRequested(int minutes);
    void resumeRequested();

private:
    QAction *addEntry(QMenu *menu, const char *name, const QString &caption);
    void addSeparator(QMenu *menu, const char *name);
    void addHelpEntry(QMenu *menu, const char *name, const QString &caption, const QString &page);
    void addAutostartEntry(QMenu *menu);
    void addPauseMenu();
    void showAutostartState();

    QMenu *m_file;
    QMenu *m_tray;
    std::function<QString()> m_vendorSite;
    std::unique_ptr<AutostartEntry> m_autostart;
    QAction *m_autostartEntry = nullptr;
};
