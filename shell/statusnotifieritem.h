#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;
class QDBusServiceWatcher;
class StatusNotifierItemAdaptor;
class DBusMenuExporter;

// The client's own StatusNotifierItem on the session bus, with its menu
// exported over dbusmenu. Qt's tray decides once per process, at its first
// icon, whether a StatusNotifierWatcher exists; an item of our own also
// reaches a watcher (a panel) that starts after the client or restarts, and
// carries the attention status Qt does not expose.
class StatusNotifierItem : public QObject
{
    Q_OBJECT
public:
    StatusNotifierItem(const QString &id, QMenu *menu, QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // Whether a watcher is on the session bus now.
    static bool watcherPresent();

    // Exports the item and registers it with the watcher, now and each time
    // a watcher appears again; false without a session bus.
    bool start();
    // Registered with the present watcher.
    bool isRegistered() const { return m_registered; }

    void setIcon(const QIcon &icon);
    void setToolTip(const QString &text);
    // NeedsAttention with the given picture while an agent is wanted,
    // Active otherwise.
    void setAttention(bool attention, const QIcon &attentionIcon = {});

    // Read by the adaptor.
    QString id() const { return m_id; }
    QString status() const { return m_attention ? QStringLiteral("NeedsAttention") : QStringLiteral("Active"); }
    QIcon icon() const { return m_icon; }
    QIcon attentionIcon() const { return m_attentionIcon; }
    QString toolTip() const { return m_toolTip; }
    QString serviceName() const { return m_serviceName; }

signals:
    // The host's primary activation (a left click).
    void activated();
    // Registration with a watcher changed (it came, went or took the item).
    void registrationChanged(bool registered);
    // The host asked the program to show the menu itself.
    void contextMenuRequested(const QPoint &pos);

private:
    void registerWithWatcher();
    void watcherGone();

    QString m_id;
    QString m_serviceName;
    QPointer<QMenu> m_menu;
    QIcon m_icon;
    QIcon m_attentionIcon;
    QString m_toolTip;
    bool m_attention = false;
    bool m_exported = false;
    bool m_registered = false;
    QDBusServiceWatcher *m_watcher = nullptr;
    StatusNotifierItemAdaptor *m_adaptor = nullptr;
    DBusMenuExporter *m_menuExporter = nullptr;
    friend class StatusNotifierItemAdaptor;
};
