/*
 * Builds the main menu and the tray menu once, in the constructor, and turns clicks on their
 * entries into this object's signals, so the owner decides what each click does. Entries are found
 * again by objectName: action() searches both menus, and showPaused() and applyTrayMenu() use it
 * to enable or grey them. The start-at-login entry is the one handled here: its mark is read back
 * from the AutostartEntry. The help entries build their address only when clicked.
 */
#include "shell/shellmenus.h"

#include "shell/shelllog.h"

#include <QMenu>
#include <QWidget>

// Both menus are children of the parent widget and go with it. m_file and m_tray have no value
// until they are set here, so action() may be used only after both exist.
ShellMenus::ShellMenus(QWidget *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("shellMenus"));

    m_file = new QMenu(QStringLiteral("文 件(&F)"), parent);
    m_file->setObjectName(QStringLiteral("mnuFile"));
    connect(addEntry(m_file, "mnuF_hide", QStringLiteral("隐藏窗体(&H)")), &QAction::triggered,
            this, &ShellMenus::hideRequested);
    connect(addEntry(m_file, "mnuF_fresh", QStringLiteral("刷 新(&R)")), &QAction::triggered,
            this, &ShellMenus::refreshRequested);

    auto *setting = new QMenu(QStringLiteral("设 置(&S)"), m_file);
    setting->setObjectName(QStringLiteral("mnuSetting"));
    // action() looks for QAction objects only, so the sub-menu's own action needs the name too;
    // naming the QMenu alone would not let it be found.
    setting->menuAction()->setObjectName(QStringLiteral("mnuSetting"));
    // addMenu() takes no ownership; the sub-menu lives as long as m_file because that is its
    // parent.
    m_file->addMenu(setting);
    connect(addEntry(setting, "mnuH_setting", QStringLiteral("设置系统目录(&W)")), &QAction::triggered,
            this, &ShellMenus::serverSettingsRequested);
    QAction *setSys = addEntry(setting, "mnuH_setSys", QStringLiteral("设置客服系统(&S)"));
    setSys->setEnabled(false); // until the console is loaded
    connect(setSys, &QAction::triggered, this, &ShellMenus::consoleSettingsRequested);
    addAutostartEntry(setting);
    connect(addEntry(setting, "mnuH_alert", QStringLiteral("提醒设置(&A)...")), &QAction::triggered,
            this, &ShellMenus::alertSettingsRequested);
    connect(addEntry(setting, "mnuH_waits", QStringLiteral("等待记录(&R)...")), &QAction::triggered,
            this, &ShellMenus::waitRecordRequested);

    addSeparator(m_file, "heng1");

    auto *help = new QMenu(QStringLiteral("帮 助(&H)"), m_file);
    help->setObjectName(QStringLiteral("mnuHelp"));
    help->menuAction()->setObjectName(QStringLiteral("mnuHelp"));
    m_file->addMenu(help);
    addHelpEntry(help, "mnuH_QuvaHomePage", QStringLiteral("访问Quva网站(&D)"), QString());
    addSeparator(help, "heng2");
    addHelpEntry(help, "mnuH_update", QStringLiteral("检查升级(&U)"), QStringLiteral("/QuvaDn.asp"));
    addHelpEntry(help, "mnuH_explain", QStringLiteral("使用说明(&E)"), QStringLiteral("/QuvaExplain.asp"));
    addHelpEntry(help, "mnuH_FeedBack", QStringLiteral("问题反馈(&Q)"), QStringLiteral("/QuvaFeedBack.asp"));

    addSeparator(m_file, "heng3");
    connect(addEntry(m_file, "mnuF_Exit", QStringLiteral("退 出(&X)")), &QAction::triggered,
            this, &ShellMenus::exitRequested);

    m_tray = new QMenu(QStringLiteral("Popup"), parent);
    m_tray->setObjectName(QStringLiteral("mnuTray"));
    connect(addEntry(m_tray, "mnuTrayRestore", QStringLiteral("恢 复(&R)")), &QAction::triggered,
            this, &ShellMenus::restoreRequested);
    // Shares hideRequested with the main menu's entry, as the close entry below shares
    // exitRequested, so the owner handles both menus in one place.
    connect(addEntry(m_tray, "mnuTrayHide", QStringLiteral("隐 藏(&H)")), &QAction::triggered,
            this, &ShellMenus::hideRequested);
    connect(addEntry(m_tray, "mnuTrayMinimize", QStringLiteral("最小化(&N)")), &QAction::triggered,
            this, &ShellMenus::minimizeRequested);
    connect(addEntry(m_tray, "mnuTrayMaximize", QStringLiteral("最大化(&X)")), &QAction::triggered,
            this, &ShellMenus::maximizeRequested);
    addSeparator(m_tray, "mnuTraySep");
    connect(addEntry(m_tray, "mnuTrayClose", QStringLiteral("退 出(&C)")), &QAction::triggered,
            this, &ShellMenus::exitRequested);
    // Appends to m_tray, so it has to come after that menu is created.
    addPauseMenu();
}

QAction *ShellMenus::addEntry(QMenu *menu, const char *name, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

void ShellMenus::addSeparator(QMenu *menu, const char *name)
{
    menu->addSeparator()->setObjectName(QLatin1String(name));
}

void ShellMenus::addHelpEntry(QMenu *menu, const char *name, const QString &caption, const QString &page)
{
    // The page is appended to the site as it stands, so a page brings its own leading slash.
    // Without a site function the address is the page alone.
    connect(addEntry(menu, name, caption), &QAction::triggered, this, [this, page] {
        const QString site = m_vendorSite ? m_vendorSite() : QString();
        emit linkRequested(site + page);
    });
}

void ShellMenus::addAutostartEntry(QMenu *menu)
{
    // Set before the entry exists, because showing the entry's state reads m_autostart without a
    // check.
    m_autostart = AutostartEntry::forThisDesktop();
    m_autostartEntry = addEntry(menu, "mnuH_autoStart", QStringLiteral("开机时启动(&B)"));
    m_autostartEntry->setCheckable(true);
    // The user may change the entry outside the client (a desktop's start-up
    // settings, another instance): the mark is read from there on every opening.
    connect(menu, &QMenu::aboutToShow, this, &ShellMenus::showAutostartState);
    // Listens to triggered, not toggled: setChecked() in showAutostartState() raises only toggled,
    // so correcting the mark does not run this handler again.
    connect(m_autostartEntry, &QAction::triggered, this, [this](bool checked) {
        if (!m_autostart->setEnabled(checked))
            qCWarning(lcShell) << "start at login could not be" << (checked ? "switched on" : "switched off");
        // Qt has already flipped the mark by now. Reading the real state back undoes that when the
        // change failed.
        showAutostartState();
    });
}

// Replaces and destroys the previous entry. The new one must not be null, since its state is read
// at once.
void ShellMenus::setAutostart(std::unique_ptr<AutostartEntry> autostart)
{
    m_autostart = std::move(autostart);
    showAutostartState();
}

void ShellMenus::showAutostartState()
{
    m_autostartEntry->setChecked(m_autostart->isEnabled());
}

void ShellMenus::addPauseMenu()
{
    addSeparator(m_tray, "mnuTrayPauseSep");
    auto *pause = new QMenu(QStringLiteral("暂停提醒(&P)"), m_tray);
    pause->setObjectName(QStringLiteral("mnuTrayPause"));
    pause->menuAction()->setObjectName(QStringLiteral("mnuTrayPause"));
    m_tray->addMenu(pause);
    // A lambda rather than a direct connection: triggered carries a bool, which would arrive as
    // the number of minutes.
    connect(addEntry(pause, "mnuTrayPause15", QStringLiteral("15 分钟")), &QAction::triggered,
            this, [this] { emit pauseRequested(15); });
    connect(addEntry(pause, "mnuTrayPause60", QStringLiteral("1 小时")), &QAction::triggered,
            this, [this] { emit pauseRequested(60); });
    connect(addEntry(pause, "mnuTrayPauseLogin", QStringLiteral("直到下次登录")), &QAction::triggered,
            this, [this] { emit pauseRequested(0); });
    addSeparator(pause, "mnuTrayPauseSep2");
    QAction *resume = addEntry(pause, "mnuTrayResume", QStringLiteral("恢复提醒"));
    // Greyed until showPaused(true) reports a running pause.
    resume->setEnabled(false);
    connect(resume, &QAction::triggered, this, &ShellMenus::resumeRequested);
}

void ShellMenus::showPaused(bool paused)
{
    // The name is set in addPauseMenu(), so the lookup cannot come back null; renaming the entry
    // there means renaming it here.
    action(QStringLiteral("mnuTrayResume"))->setEnabled(paused);
}

QAction *ShellMenus::action(const QString &objectName) const
{
    // Sub-menus are children of their parent menu, so this finds their
    // entries and their own menu actions as well.
    for (QMenu *menu : {m_file, m_tray}) {
        if (auto *found = menu->findChild<QAction *>(objectName))
            return found;
    }
    // An unknown name gives null, so callers passing names not set in this class have to check.
    return nullptr;
}

// Sets just the four window entries; the close and pause entries keep their state in every window
// mode.
void ShellMenus::applyTrayMenu(const TrayMenuEnabling &enabling)
{
    action(QStringLiteral("mnuTrayMaximize"))->setEnabled(enabling.maximize);
    action(QStringLiteral("mnuTrayMinimize"))->setEnabled(enabling.minimize);
    action(QStringLiteral("mnuTrayRestore"))->setEnabled(enabling.restore);
    action(QStringLiteral("mnuTrayHide"))->setEnabled(enabling.hide);
}
