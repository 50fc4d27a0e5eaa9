#include "shell/alerts/alertslog.h"

// QtFatalMsg as the threshold keeps every level silent until a rule enables it.
Q_LOGGING_CATEGORY(lcAlerts, "quva.alerts", QtFatalMsg)
