/*
 * Starts the client and runs it until the window reports that its shutdown is over. The engine,
 * locale and platform choices come before the application object, and the single-instance check
 * comes before the window, so a second start builds no browser. Requests to end from the system go
 * through the window's unload, which ignores repeats.
 */
#include "browser/enginesetup.h"
#include "core/dialogs.h"
#ifdef QUVA_TEST_BUILD
#include "core/autoanswerdialogs.h"
#endif
#include "core/form1.h"
#include "core/localization.h"
#include "core/shutdownsignals.h"
#include "core/singleinstance.h"
#include "shell/desktopidentity.h"
#include "shell/platformchoice.h"
#include "shell/productnames.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    prepareWebEngine();
    useChineseLocale();
    applyPlatformChoice();
    QApplication app(argc, argv);
    forgetPlatformChoice();
    // No application display name: Qt would append it to every window's
    // caption, the message boxes' and the page's own windows' included.
    QApplication::setApplicationName(QStringLiteral("quva-client"));
    DesktopIdentity::apply();
    installQtTranslations(app);
    // Closing the window only hides it to the tray.
    QApplication::setQuitOnLastWindowClosed(false);

#ifdef QUVA_TEST_BUILD
    AutoAnswerDialogs dialogs;
    AutoAnswerSaveDialog saveDialog;
#else
    // Declared before the form, which keeps a reference to it, and so destroyed after it.
    MessageBoxDialogs dialogs;
#endif
    SingleInstance instance;
    if (!instance.tryAcquire()) {
        dialogs.inform(QStringLiteral("程序已经运行,禁止打开多个程序"), ProductNames::Title,
                       Dialogs::Icon::Information);
        return 0;
    }

    Form1 form(dialogs);
    dialogs.setMainWindow(&form);
#ifdef QUVA_TEST_BUILD
    form.downloads().setSaveDialog(&saveDialog);
#endif
    ShutdownSignals systemRequests;
    QObject::connect(&systemRequests, &ShutdownSignals::shutdownRequested, &form,
                     [&form] { form.unload(Form1::UnloadMode::SystemSession); });
    // unload() returns before the logout is done; the event loop carries the remaining steps.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                     [&form] { form.unload(Form1::UnloadMode::SystemSession); });
    // With quitting on the last closed window turned off, this signal is what ends exec() after an
    // unload.
    QObject::connect(&form, &Form1::unloaded, &app, &QCoreApplication::quit);

    form.load();
    form.show();
    return app.exec();
}
