#pragma once

#include "browser/pagedialoglimit.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWebEnginePage>

class QDialog;
class QMessageBox;
class QWidget;

// The boxes pages ask for (alert, confirm, prompt), shown so that no page
// can hold the client. An alert never waits for the agent: the page goes on
// at once and the text shows in a box of ours beside it, one per window,
// holding the newest text. A question (confirm, prompt, "leave this page?")
// holds the page's own window only, never the tray menu or the other
// windows. A page that asks too often is not heard until it loads again
// (PageDialogLimit), and a page without a window on the screen is not
// heard at all.
class PageDialogs : public QObject
{
    Q_OBJECT
public:
    // What the agent is told once when a page's boxes start to be dropped.
    static QString droppedText();
    // The engine's question before a page with a beforeunload handler is left.
    static QString leaveQuestion();

    explicit PageDialogs(QObject *parent = nullptr);
    ~PageDialogs() override;

    void alert(QWebEnginePage *page, const QUrl &origin, const QString &text);
    bool confirm(QWebEnginePage *page, const QUrl &origin, const QString &text);
    bool prompt(QWebEnginePage *page, const QUrl &origin, const QString &text, const QString &value,
                QString *result);
    void pageLoaded(QWebEnginePage *page);
    void pageGone(QWebEnginePage *page);

    // The client ends: nobody is left to answer, so the client answers every
    // question open or still to come itself (a page is left, anything else
    // cancelled) and shows no more alerts.
    void answerForExit();

private:
    // Counts the box against the page's limit and tells the agent when it
    // starts to drop them; true when the box is to be shown.
    bool admit(QWebEnginePage *page, QWidget *window);
    void showAlert(QWidget *window, const QString &caption, const QString &text);
    // Runs a question box modal to its window; its result, or `exitAnswer`
    // when the client ends meanwhile.
    int ask(QDialog *box, int exitAnswer);

    QElapsedTimer m_clock;
    QHash<QWebEnginePage *, PageDialogLimit> m_limits;
    QHash<QWidget *, QPointer<QMessageBox>> m_alertBoxes;
    QList<QPointer<QDialog>> m_questions;
    bool m_exiting = false;
};

// A page whose boxes go through PageDialogs instead of the engine's own,
// which would hold the whole client until answered.
class DialogPage : public QWebEnginePage
{
public:
    DialogPage(QWebEngineProfile *profile, PageDialogs *dialogs, QObject *parent = nullptr);
    ~DialogPage() override;

protected:
    void javaScriptAlert(const QUrl &origin, const QString &text) override;
    bool javaScriptConfirm(const QUrl &origin, const QString &text) override;
    bool javaScriptPrompt(const QUrl &origin, const QString &text, const QString &value, QString *result) override;

private:
    QPointer<PageDialogs> m_dialogs;
};
