#pragma once

class QCoreApplication;

// The client speaks Chinese whatever the system's language is set to. Qt's
// standard buttons ("是(Y)", "否(N)") and the engine's own menus read Chinese
// only with Qt's translations installed. The engine takes its own locale from
// the application's default one; the browser session asks for Chinese pages.

// Before the application object exists, so the engine starts with it.
void useChineseLocale();

// Qt's own translations for the widgets and the engine. Files that cannot be
// found leave those texts in English; nothing else depends on them.
void installQtTranslations(QCoreApplication &app);
