/*
 * Declares the logging category lcDemo for every source that includes it.
 */
#ifndef DEMOLOG_H
#define DEMOLOG_H

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDemo)

#endif
