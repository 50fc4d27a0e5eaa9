#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

class QMenu;
class QWidget;
class StatusNotifierItem;

// The client's icon in the notification area. Left click asks for the
// window back (leftClicked); the tray menu is the icon's own menu: an
// XEmbed tray pops it at the pointer on the right click, a
// StatusNotifierItem host gets it over dbusmenu and shows it at the icon.
// Every other activation (double click, middle click) does nothing.
//
// The icon follows the desktop: with a StatusNotifierWatcher on the session
// bus (now or later, a panel that starts after the client or restarts) the
// client's own item is registered there; without one Qt's icon goes to an
// XEmbed tray, which Qt itself follows as it comes and goes.
class APITary : public QObject
{
    Q_OBJECT
public:
    explicit APITary(QObject *parent = nullptr);
    ~APITary() override;

    // Adds the icon with the form's window icon; it has no tip until
    // SetTrayTip.
    void AddTrayIcon(QWidget *form, QMenu *menu);
    // The tip, cut at 64 characters.
    void SetTrayTip(const QString &text);
    void RemoveTrayIcon();
    // Changes the icon's picture (the blinking of the attention signal); the
    // picture shown already is not written again.
    void setPicture(const QIcon &picture);
    // While the icon blinks, a StatusNotifierItem host is told the item
    // needs attention, with the alert picture as its attention icon.
    void setAttention(bool attention, const QIcon &attentionPicture = {});

    bool isPresent() const { return m_added; }
    // Present and shown by a tray host, so that a hidden window can be
    // brought back from it.
    bool isUsable() const;
    // Qt's icon, for its balloon where the desktop has no notification
    // service; null while the icon is the client's own item.
    QSystemTrayIcon *trayIcon() const { return m_icon; }

signals:
    void leftClicked();
    // A tray host came or went: whether the icon is reachable changed.
    void usableChanged();

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void showQtIcon();
    void hideQtIcon();
    void startOwnItem();

    bool m_added = false;
    QSystemTrayIcon *m_icon = nullptr;
    StatusNotifierItem *m_item = nullptr;
    QPointer<QWidget> m_form;
    QPointer<QMenu> m_menu;
    QIcon m_picture;
    QString m_tip;
};
