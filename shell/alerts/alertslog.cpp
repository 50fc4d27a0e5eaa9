#include "shell/alerts/alertslog.h"

// Warnings reach the terminal or the journal by default; debug and info only
// when a rule enables them.
Q_LOGGING_CATEGORY(lcAlerts, "quva.alerts", QtWarningMsg)
