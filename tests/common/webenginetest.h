#pragma once

// main() for tests that run the real engine: the user's folders point into a
// temporary directory before anything reads them (settings, browser profile,
// single-instance lock), and the engine is prepared before the application.

#include "browser/enginesetup.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

inline void pointUserFoldersAt(const QString &root)
{
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = root + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, path.toUtf8());
    }
}

#define QUVA_WEBENGINE_TEST_MAIN(TestObject)                                   \
    int main(int argc, char *argv[])                                           \
    {                                                                          \
        QTemporaryDir home;                                                    \
        pointUserFoldersAt(home.path());                                       \
        prepareWebEngine();                                                    \
        QApplication app(argc, argv);                                          \
        QApplication::setQuitOnLastWindowClosed(false);                        \
        TestObject test;                                                       \
        return QTest::qExec(&test, argc, argv);                                \
    }
