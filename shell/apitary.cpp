#include "shell/apitary.h"

#include "shell/shelllog.h"

#include <QCursor>
#include <QMenu>
#include <QWidget>

APITary::APITary(QObject *parent)
    : QObject(parent)
{
}

APITary::~APITary()
{
    RemoveTrayIcon();
}

void APITary::AddTrayIcon(QWidget *form, QMenu *menu)
{
    m_form = form;
    m_menu = menu;
    if (m_icon)
        return;
    m_icon = new QSystemTrayIcon(form->windowIcon(), this);
    m_icon->setObjectName(QStringLiteral("TrayIcon"));
    // No context menu is handed to the icon: the right click is handled
    // here so that the menu shows at the pointer like the title bar's.
    connect(m_icon, &QSystemTrayIcon::activated, this, &APITary::activated);
    m_icon->show();
    qCDebug(lcShell) << "tray icon added; tray available:" << QSystemTrayIcon::isSystemTrayAvailable();
}

void APITary::SetTrayTip(const QString &text)
{
    if (m_icon)
        m_icon->setToolTip(text.left(64));
}

void APITary::RemoveTrayIcon()
{
    if (!m_icon)
        return;
    m_icon->hide();
    delete m_icon;
    m_icon = nullptr;
    qCDebug(lcShell) << "tray icon removed";
}

void APITary::setPicture(const QIcon &picture)
{
    // The signal is stopped on every console cycle that has nobody waiting;
    // the tray host draws the icon anew on each write, so only a change is
    // written.
    if (m_icon && m_icon->icon().cacheKey() != picture.cacheKey())
        m_icon->setIcon(picture);
}

bool APITary::isUsable() const
{
    return m_icon && m_icon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void APITary::activated(QSystemTrayIcon::ActivationReason reason)
{
    qCDebug(lcShell) << "tray icon activated" << reason;
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        emit leftClicked();
        break;
    case QSystemTrayIcon::Context:
        if (m_menu)
            m_menu->popup(QCursor::pos());
        break;
    default:
        // On Windows a double click arrives as Trigger first; the second
        // half does nothing.
        break;
    }
}
