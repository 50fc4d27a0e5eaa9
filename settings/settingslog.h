#pragma once

#include <QLoggingCategory>

// Silent unless switched on, e.g. QT_LOGGING_RULES="quva.settings.debug=true".
// Messages name files and keys, never the values: one of them is the password.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
