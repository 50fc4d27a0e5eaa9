#pragma once

#include "shell/shellmode.h"

#include <QObject>

#include <functional>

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

    void applyTrayMenu(const TrayMenuEnabling &enabling);

    // Base address of the help pages; read each time a help entry is used.
    void setVendorSite(std::function<QString()> vendorSite) { m_vendorSite = std::move(vendorSite); }

signals:
    void hideRequested();
    void restoreRequested();
    void minimizeRequested();
    void maximizeRequested();
    void refreshRequested();
    void serverSettingsRequested();
    void consoleSettingsRequested();
    void exitRequested();
    void linkRequested(const QString &address);

private:
    QAction *addEntry(QMenu *menu, const char *name, const QString &caption);
    void addSeparator(QMenu *menu, const char *name);
    void addHelpEntry(QMenu *menu, const char *name, const QString &caption, const QString &page);

    QMenu *m_file;
    QMenu *m_tray;
    std::function<QString()> m_vendorSite;
};
