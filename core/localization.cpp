/*
 * Makes Chinese the default locale and loads Qt's catalogues for whatever the default then is, so
 * the locale has to be set first.
 */
#include "core/localization.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

void useChineseLocale()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
}

void installQtTranslations(QCoreApplication &app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char *catalogue : {"qtbase", "qtwebengine"}) {
        // Installing a translator does not pass ownership to the application; the parent keeps it
        // alive as long as `app`.
        auto *translator = new QTranslator(&app);
        if (translator->load(QLocale(), QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
            app.installTranslator(translator);
        } else {
            qCWarning(lcApp) << "no Chinese translation" << catalogue << "in" << folder;
            delete translator;
        }
    }
}
