#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

class QMenu;
class QWidget;

// The client's icon in the notification area. Left click asks for the
// window back (leftClicked), right click pops up the tray menu at the
// pointer; every other activation (double click, middle click) does nothing.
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

    bool isPresent() const { return m_icon != nullptr; }
    // Present and shown by a tray host, so that a hidden window can be
    // brought back from it.
    bool isUsable() const;
    QSystemTrayIcon *trayIcon() const { return m_icon; }

signals:
    void leftClicked();

private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon *m_icon = nullptr;
    QPointer<QWidget> m_form;
    QPointer<QMenu> m_menu;
};
