/*
 * Builds the alert settings form in code and reports each edit as a complete AlertSettings value.
 * The constructor fills the widgets from the given settings, and from then on the widgets hold the
 * current state. An edit goes through changed(), which adjusts what is enabled and then emits what
 * settings() collects. The dialog stores nothing itself; a receiver whose storing fails can report
 * that through showNotStored().
 */
#include "shell/alerts/alertsettingsdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

AlertSettingsDialog::AlertSettingsDialog(const AlertSettings &settings, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("alertSettings"));
    setWindowTitle(QStringLiteral("提醒设置"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("有客户等待接待时:"), this));

    // addCheck() appends to the dialog's layout, so the order of these calls is the order on
    // screen.
    m_lift = addCheck("lift", QStringLiteral("把窗口提到最前面(&W)"), settings.liftWindow);
    m_blink = addCheck("blink", QStringLiteral("托盘图标闪烁(&T)"), settings.blinkTray);
    m_notify = addCheck("notify", QStringLiteral("显示桌面通知(&N)"), settings.notify);
    m_urgent = addCheck("urgent", QStringLiteral("紧急通知,免打扰时也显示(&U)"), settings.urgent);
    m_sound = addCheck("sound", QStringLiteral("播放提示音(&P)"), settings.sound);

    auto *repeatRow = new QHBoxLayout;
    repeatRow->setContentsMargins(20, 0, 0, 0);
    auto *repeatLabel = new QLabel(QStringLiteral("仍有客户等待时每30秒重复(&R)"), this);
    m_repeats = new QSpinBox(this);
    m_repeats->setObjectName(QStringLiteral("repeats"));
    // The range comes before the value because a spin box clamps to the range it has at that
    // moment.
    m_repeats->setRange(0, AlertSettings::MaxSoundRepeats);
    m_repeats->setSuffix(QStringLiteral(" 次"));
    m_repeats->setValue(settings.soundRepeats);
    repeatLabel->setBuddy(m_repeats);
    repeatRow->addWidget(repeatLabel);
    repeatRow->addWidget(m_repeats);
    repeatRow->addStretch();
    layout->addLayout(repeatRow);
    connect(m_repeats, &QSpinBox::valueChanged, this, &AlertSettingsDialog::changed);

    auto *escalateRow = new QHBoxLayout;
    auto *escalateLabel = new QLabel(QStringLiteral("客户等待超过此时间再提醒一次(&E)"), this);
    m_escalate = new QSpinBox(this);
    m_escalate->setObjectName(QStringLiteral("escalate"));
    // With Qt's default upper limit of 99, a stored 600 would be cut to 99 if the value were set
    // before this range.
    m_escalate->setRange(0, AlertSettings::MaxEscalateAfterSeconds);
    m_escalate->setSuffix(QStringLiteral(" 秒"));
    // A spin box shows this text in place of its minimum, which is 0 here, the value that stands
    // for no second alert.
    m_escalate->setSpecialValueText(QStringLiteral("不再提醒"));
    m_escalate->setValue(settings.escalateAfterSeconds);
    escalateLabel->setBuddy(m_escalate);
    escalateRow->addWidget(escalateLabel);
    escalateRow->addWidget(m_escalate);
    escalateRow->addStretch();
    layout->addLayout(escalateRow);
    connect(m_escalate, &QSpinBox::valueChanged, this, &AlertSettingsDialog::changed);

    m_quiet = addCheck("quiet", QStringLiteral("离开时不提醒(&L)"), settings.quietWhenAway);

    layout->addWidget(new QLabel(QStringLiteral("客服不在时:"), this));
    m_awayOnLock = addCheck("awayOnLock", QStringLiteral("锁屏时设为离开(&K)"), settings.awayOnLock);
    // This check box shares its row with a spin box and a label, so it is built by hand;
    // addCheck() would give it a line of its own.
    auto *idleRow = new QHBoxLayout;
    m_awayWhenIdle = new QCheckBox(QStringLiteral("空闲(&I)"), this);
    m_awayWhenIdle->setObjectName(QStringLiteral("awayWhenIdle"));
    m_awayWhenIdle->setChecked(settings.awayWhenIdle);
    connect(m_awayWhenIdle, &QCheckBox::toggled, this, &AlertSettingsDialog::changed);
    m_idleMinutes = new QSpinBox(this);
    m_idleMinutes->setObjectName(QStringLiteral("idleMinutes"));
    m_idleMinutes->setRange(AlertSettings::MinIdleMinutes, AlertSettings::MaxIdleMinutes);
    m_idleMinutes->setValue(settings.idleMinutes);
    m_idleMinutes->setAccessibleName(QStringLiteral("空闲分钟数"));
    connect(m_idleMinutes, &QSpinBox::valueChanged, this, &AlertSettingsDialog::changed);
    idleRow->addWidget(m_awayWhenIdle);
    idleRow->addWidget(m_idleMinutes);
    idleRow->addWidget(new QLabel(QStringLiteral("分钟后设为离开"), this));
    idleRow->addStretch();
    layout->addLayout(idleRow);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(true);
    // A hidden label takes no room in the layout until showNotStored() reveals it.
    m_status->hide();
    layout->addWidget(m_status);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *test = buttons->addButton(QStringLiteral("测试提醒"), QDialogButtonBox::ActionRole);
    test->setObjectName(QStringLiteral("test"));
    QPushButton *close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("close"));
    connect(test, &QPushButton::clicked, this, &AlertSettingsDialog::testRequested);
    // Closing discards nothing, since each change was already emitted when it was made.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // No change handler has run yet, so the dependent widgets get their first enabled state here.
    updateEnabling();
}

// Needs the dialog's layout to be in place. The state is set before the signal is connected;
// otherwise a box that starts checked would run changed() during construction, while later widget
// pointers are still unset.
QCheckBox *AlertSettingsDialog::addCheck(const char *name, const QString &text, bool checked)
{
    auto *box = new QCheckBox(text, this);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    connect(box, &QCheckBox::toggled, this, &AlertSettingsDialog::changed);
    layout()->addWidget(box);
    return box;
}

// Reads disabled widgets too. With the sound off, the chosen number of repeats is still returned
// and comes back when the sound is switched on again.
AlertSettings AlertSettingsDialog::settings() const
{
    AlertSettings s;
    s.liftWindow = m_lift->isChecked();
    s.blinkTray = m_blink->isChecked();
    s.notify = m_notify->isChecked();
    s.urgent = m_urgent->isChecked();
    s.sound = m_sound->isChecked();
    s.soundRepeats = m_repeats->value();
    s.escalateAfterSeconds = m_escalate->value();
    s.quietWhenAway = m_quiet->isChecked();
    s.awayOnLock = m_awayOnLock->isChecked();
    s.awayWhenIdle = m_awayWhenIdle->isChecked();
    s.idleMinutes = m_idleMinutes->value();
    return s;
}

void AlertSettingsDialog::showNotStored(const QString &location)
{
    m_status->setText(QStringLiteral("设置未能保存到 %1,本次有效,下次启动时不会记住").arg(location));
    m_status->show();
}

// Receivers get the whole set of choices, not just the one that changed. Spin boxes report while
// the agent types, so entering 120 can emit 1, 12 and 120 in turn.
void AlertSettingsDialog::changed()
{
    updateEnabling();
    emit settingsChanged(settings());
}

// Changes only whether a widget can be used, never its value, so it triggers no further change
// signal.
void AlertSettingsDialog::updateEnabling()
{
    m_urgent->setEnabled(m_notify->isChecked());
    m_repeats->setEnabled(m_sound->isChecked());
    m_idleMinutes->setEnabled(m_awayWhenIdle->isChecked());
}
