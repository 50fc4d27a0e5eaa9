#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

// How long the whole desktop has had no keyboard or pointer input.
class IdleTimeSource
{
public:
    using Done = std::function<void(std::optional<qint64> idleMs)>;
    virtual ~IdleTimeSource() = default;
    virtual QString name() const = 0;
    // Nothing when the source cannot tell; answers from the event loop or at once.
    virtual void query(Done done) = 0;

    // GNOME's Mutter (X11 and Wayland), the X server's MIT-SCREEN-SAVER
    // extension (X11 only), the freedesktop screen saver (KDE), in this order.
    static std::vector<std::unique_ptr<IdleTimeSource>> forThisDesktop();
};

// Tells when the desktop becomes idle for the agent's number of minutes, and
// when input comes back. Asks its source only while it is switched on, at
// most every 5 s; the first source that answers is kept.
class IdleWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int PollMs = 5000;

    explicit IdleWatch(std::vector<std::unique_ptr<IdleTimeSource>> sources, QObject *parent = nullptr);
    ~IdleWatch() override;

    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    void setThresholdMs(qint64 ms);
    bool isIdle() const { return m_idle; }
    // The source in use; empty before one answered.
    QString source() const;
    // Asks now (the timer does it on its own); tests call it.
    void poll();

signals:
    void idleChanged(bool idle);

private:
    void answered(std::optional<qint64> idleMs);
    void setIdle(bool idle);
    void schedule(qint64 inMs);

    std::vector<std::unique_ptr<IdleTimeSource>> m_sources;
    std::size_t m_current = 0;     // the source asked (kept once it answers)
    bool m_sourceFound = false;
    bool m_enabled = false;
    bool m_asking = false;
    bool m_idle = false;
    bool m_saidNone = false;
    qint64 m_thresholdMs = 10 * 60 * 1000;
    QTimer *m_timer;
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};
