#pragma once

#include "shell/alerts/alertsettings.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QSpinBox;

// "提醒设置": the agent's choice of alerts. Every change takes effect at
// once (settingsChanged); there is nothing to confirm.
class AlertSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AlertSettingsDialog(const AlertSettings &settings, QWidget *parent = nullptr);

    AlertSettings settings() const;
    // Tells the agent that the last change is not kept for the next start.
    void showNotStored(const QString &location);

signals:
    void settingsChanged(const AlertSettings &settings);
    void testRequested();

private:
    QCheckBox *addCheck(const char *name, const QString &text, bool checked);
    void changed();
    void updateEnabling();

    QCheckBox *m_lift;
    QCheckBox *m_blink;
    QCheckBox *m_notify;
    QCheckBox *m_urgent;
    QCheckBox *m_sound;
    QSpinBox *m_repeats;
    QSpinBox *m_escalate;
    QCheckBox *m_quiet;
    QCheckBox *m_awayOnLock;
    QCheckBox *m_awayWhenIdle;
    QSpinBox *m_idleMinutes;
    QLabel *m_status;
};
