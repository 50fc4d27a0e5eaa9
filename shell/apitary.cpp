#include "shell/apitary.h"

#include "shell/desktopidentity.h"
#include "shell/shelllog.h"
#ifdef QUVA_HAVE_SNI
#include "shell/statusnotifieritem.h"
#endif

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
    if (m_added)
        return;
    m_added = true;
    m_picture = form->windowIcon();
    startOwnItem();
    // Qt's tray takes the StatusNotifierItem path for the whole process when
    // a watcher is there at its first icon; its icon is made only without
    // one, so that it stays an XEmbed icon and the item is the client's.
    if (!m_item || !m_item->isRegistered())
        showQtIcon();
}

void APITary::startOwnItem()
{
#ifdef QUVA_HAVE_SNI
    // On the bus whether or not a watcher is there yet: it registers with
    // each one that appears.
    m_item = new StatusNotifierItem(DesktopIdentity::desktopFileName(), m_menu, this);
    m_item->setIcon(m_picture);
    m_item->setToolTip(m_tip);
    connect(m_item, &StatusNotifierItem::activated, this, &APITary::leftClicked);
    connect(m_item, &StatusNotifierItem::contextMenuRequested, this, [this](const QPoint &pos) {
        if (m_menu)
            m_menu->popup(pos);
    });
    connect(m_item, &StatusNotifierItem::registrationChanged, this, [this](bool registered) {
        if (!m_added)
            return;
        if (registered)
            hideQtIcon();
        else
            showQtIcon();
        emit usableChanged();
    });
    if (!m_item->start()) {
        delete m_item;
        m_item = nullptr;
    }
#endif
}

void APITary::showQtIcon()
{
#ifdef QUVA_HAVE_SNI
    // A watcher on the bus now would bind Qt's icon to it for good.
    if (StatusNotifierItem::watcherPresent())
        return;
#endif
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(m_picture, this);
        m_icon->setObjectName(QStringLiteral("TrayIcon"));
        connect(m_icon, &QSystemTrayIcon::activated, this, &APITary::activated);
        // On an XEmbed tray Qt pops the icon's menu at the pointer on the
        // right button itself.
        m_icon->setContextMenu(m_menu);
        if (!m_tip.isEmpty())
            m_icon->setToolTip(m_tip);
    } else {
        m_icon->setIcon(m_picture);
    }
    m_icon->show();
    qCDebug(lcShell) << "tray icon shown; XEmbed tray:" << QSystemTrayIcon::isSystemTrayAvailable();
}

void APITary::hideQtIcon()
{
    if (m_icon && m_icon->isVisible()) {
        m_icon->hide();
        qCDebug(lcShell) << "Qt's tray icon hidden: the client's own item is in the tray";
    }
}

void APITary::SetTrayTip(const QString &text)
{
    m_tip = text.left(64);
    if (m_icon)
        m_icon->setToolTip(m_tip);
#ifdef QUVA_HAVE_SNI
    if (m_item)
        m_item->setToolTip(m_tip);
#endif
}

void APITary::RemoveTrayIcon()
{
    if (!m_added)
        return;
    m_added = false;
    if (m_icon) {
        m_icon->hide();
        delete m_icon;
        m_icon = nullptr;
    }
#ifdef QUVA_HAVE_SNI
    delete m_item;
    m_item = nullptr;
#endif
    qCDebug(lcShell) << "tray icon removed";
}

void APITary::setPicture(const QIcon &picture)
{
    // The signal is stopped on every console cycle that has nobody waiting;
    // the tray host draws the icon anew on each write, so only a change is
    // written.
    if (!m_added || m_picture.cacheKey() == picture.cacheKey())
        return;
    m_picture = picture;
    if (m_icon)
        m_icon->setIcon(picture);
#ifdef QUVA_HAVE_SNI
    if (m_item)
        m_item->setIcon(picture);
#endif
}

void APITary::setAttention(bool attention, const QIcon &attentionPicture)
{
#ifdef QUVA_HAVE_SNI
    if (m_item)
        m_item->setAttention(attention, attentionPicture);
#else
    Q_UNUSED(attention);
    Q_UNUSED(attentionPicture);
#endif
}

bool APITary::isUsable() const
{
#ifdef QUVA_HAVE_SNI
    if (m_item && m_item->isRegistered())
        return true;
#endif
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
        // The menu is the icon's own: an XEmbed tray has popped it at the
        // pointer already. Where a platform only reports the click, it
        // shows there all the same.
        if (m_menu && !m_menu->isVisible())
            m_menu->popup(QCursor::pos());
        break;
    default:
        // On Windows a double click arrives as Trigger first; the second
        // half does nothing.
        break;
    }
}
