/*
 * Shows the alert, confirm and prompt boxes of web pages as Qt dialogs over the window that holds
 * the page. DialogPage passes the engine's calls to PageDialogs, where admit checks them against a
 * limit kept per page. Alerts are queued and leave the page running, with one box per window,
 * while confirm and prompt wait in ask, which runs a nested event loop until there is an answer.
 * After answerForExit, open boxes are closed and later requests are answered without one.
 */
#include "browser/pagedialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

Q_DECLARE_LOGGING_CATEGORY(lcBrowser)

namespace {

// Name of the dynamic property in which ask leaves a box's answer for answerForExit to read.
const char ExitAnswer[] = "quvaExitAnswer";

// Who speaks: the page's host, as the agent knows it from the address.
QString captionFor(const QUrl &origin)
{
    if (origin.host().isEmpty())
        return QStringLiteral("网页");
    const QString where = origin.port() > 0 ? origin.host() + QLatin1Char(':') + QString::number(origin.port())
                                            : origin.host();
    return QStringLiteral("%1 显示").arg(where);
}

// The page's text is shown as it is, never as markup.
QMessageBox *messageBox(QWidget *window, const QString &caption, const QString &text,
                        QMessageBox::StandardButtons buttons)
{
    // The text is left empty here and set only after the format, so the page's text is never tried
    // as rich text.
    auto *box = new QMessageBox(QMessageBox::NoIcon, caption, QString(), buttons, window);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    return box;
}

// The box owns the line edit returned through `edit`; the pointer is valid only as long as the box
// is.
QDialog *promptBox(QWidget *window, const QString &caption, const QString &text, const QString &value,
                   QLineEdit **edit)
{
    auto *box = new QDialog(window);
    box->setWindowTitle(caption);
    auto *label = new QLabel(box);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    *edit = new QLineEdit(value, box);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(label);
    layout->addWidget(*edit);
    layout->addWidget(buttons);
    return box;
}

QWidget *windowOf(QWebEnginePage *page)
{
    QWebEngineView *view = QWebEngineView::forPage(page);
    return view ? view->window() : nullptr;
}

} // namespace

QString PageDialogs::droppedText()
{
    return QStringLiteral("此网页弹出的对话框过多,在它重新载入之前不再显示。");
}

// confirm recognises the engine's leave question by comparing its text with this one, so wording
// and translation context must stay equal to the engine's.
QString PageDialogs::leaveQuestion()
{
    // The text the engine asks with, in the language of its translation.
    return QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

PageDialogs::PageDialogs(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
}

// An alert box is a child of its page's window, which may outlive this object. Boxes already
// closed are null here, and deleting null does nothing.
PageDialogs::~PageDialogs()
{
    for (const QPointer<QMessageBox> &box : std::as_const(m_alertBoxes))
        delete box.data();
}

// Tells whether a box may open now. Exit and a missing window are checked first, so such requests
// do not use up the page's allowance. The notice about dropped boxes goes straight to showAlert,
// past the limit that has just been reached.
bool PageDialogs::admit(QWebEnginePage *page, QWidget *window)
{
    if (m_exiting || !window)
        return false;
    switch (m_limits[page].asked(m_clock.elapsed())) {
    case PageDialogLimit::Verdict::Show:
        return true;
    case PageDialogLimit::Verdict::DropAndTell:
        qCWarning(lcBrowser) << "page" << page->url() << "asks for too many boxes; dropping them until it loads again";
        showAlert(window, captionFor(page->url()), droppedText());
        return false;
    case PageDialogLimit::Verdict::Drop:
        return false;
    }
    return false;
}

void PageDialogs::alert(QWebEnginePage *page, const QUrl &origin, const QString &text)
{
    QWidget *window = windowOf(page);
    if (admit(page, window))
        showAlert(window, captionFor(origin), text);
}

void PageDialogs::showAlert(QWidget *window, const QString &caption, const QString &text)
{
    // Out of the engine's call: the page has gone on already.
    QMetaObject::invokeMethod(this, [this, window = QPointer<QWidget>(window), caption, text] {
        // The window can be destroyed, or the exit begin, between the queuing and this call.
        if (!window || m_exiting)
            return;
        // A closed alert deletes itself and leaves a null entry behind; these are cleared here so
        // that the map does not grow with every window.
        m_alertBoxes.removeIf([](const auto &entry) { return entry.value().isNull(); });
        // A window has one alert box: a second alert that comes while the first is open replaces
        // its caption and text instead of stacking another box.
        QPointer<QMessageBox> &box = m_alertBoxes[window];
        if (!box) {
            box = messageBox(window, caption, text, QMessageBox::Ok);
            box->setObjectName(QStringLiteral("quvaPageAlert"));
            box->setWindowModality(Qt::NonModal);
            box->setAttribute(Qt::WA_DeleteOnClose);
        }
        box->setWindowTitle(caption);
        box->setText(text);
        box->show();
        box->raise();
    }, Qt::QueuedConnection);
}

bool PageDialogs::confirm(QWebEnginePage *page, const QUrl &origin, const QString &text)
{
    // A page that is not heard is left when it asks to stay: it cannot keep
    // the client (or the agent) on it.
    const bool leaving = text == leaveQuestion();
    if (m_exiting)
        return leaving;
    QWidget *window = windowOf(page);
    if (!admit(page, window))
        return leaving;
    QMessageBox *box = messageBox(window, captionFor(origin), text, QMessageBox::Ok | QMessageBox::Cancel);
    box->setObjectName(QStringLiteral("quvaPageQuestion"));
    // The second argument is the answer given if the client exits first: OK for a leave question,
    // so that the page cannot hold up the exit, and Cancel for any other.
    return ask(box, leaving ? QMessageBox::Ok : QMessageBox::Cancel) == QMessageBox::Ok;
}

bool PageDialogs::prompt(QWebEnginePage *page, const QUrl &origin, const QString &text, const QString &value,
                         QString *result)
{
    if (m_exiting)
        return false;
    QWidget *window = windowOf(page);
    if (!admit(page, window))
        return false;
    QLineEdit *edit = nullptr;
    QDialog *box = promptBox(window, captionFor(origin), text, value, &edit);
    box->setObjectName(QStringLiteral("quvaPageQuestion"));
    // The nested event loop in ask can destroy the window, and with it the box and this edit; the
    // guarded pointer then turns null. The result is written only when the agent accepted.
    const QPointer<QLineEdit> answer(edit);
    const bool accepted = ask(box, QDialog::Rejected) == QDialog::Accepted;
    if (accepted && result && answer)
        *result = answer->text();
    return accepted;
}

int PageDialogs::ask(QDialog *box, int exitAnswer)
{
    // The engine wants the answer when this returns, so the box runs here;
    // it holds the page's window only.
    box->setWindowModality(Qt::WindowModal);
    box->setProperty(ExitAnswer, exitAnswer);
    // While exec runs, other events are handled, and a deleted window takes the box with it. The
    // guarded pointer shows this afterwards, and the exit answer stands in for the lost one.
    const QPointer<QDialog> open(box);
    m_questions << open;
    const int answer = box->exec();
    // Removes this box's entry, along with those of boxes destroyed meanwhile.
    m_questions.removeIf([&open](const QPointer<QDialog> &q) { return q.isNull() || q == open; });
    if (!open)
        return exitAnswer;
    // Later: what the box holds is still read after this returns.
    box->deleteLater();
    return answer;
}

void PageDialogs::pageLoaded(QWebEnginePage *page)
{
    m_limits[page].pageLoaded();
}

void PageDialogs::pageGone(QWebEnginePage *page)
{
    // Without this, a later page created at the same address in memory would inherit the old
    // page's count.
    m_limits.remove(page);
}

void PageDialogs::answerForExit()
{
    // Set before the boxes are closed, so that a page which asks again as soon as it has its
    // answer gets no new box.
    m_exiting = true;
    for (const QPointer<QMessageBox> &box : std::as_const(m_alertBoxes)) {
        if (box)
            box->close();
    }
    for (const QPointer<QDialog> &box : std::as_const(m_questions)) {
        // done makes the waiting exec return the stored answer. ask takes its entry out of the
        // list only after its own loop has ended, so the list does not change during this loop.
        if (box)
            box->done(box->property(ExitAnswer).toInt());
    }
}

DialogPage::DialogPage(QWebEngineProfile *profile, PageDialogs *dialogs, QObject *parent)
    : QWebEnginePage(profile, parent), m_dialogs(dialogs)
{
    // The limit is reset when a load starts, not when it ends, so boxes that the new document asks
    // for while loading count towards its own allowance.
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus && m_dialogs)
            m_dialogs->pageLoaded(this);
    });
}

DialogPage::~DialogPage()
{
    if (m_dialogs)
        m_dialogs->pageGone(this);
}

void DialogPage::javaScriptAlert(const QUrl &origin, const QString &text)
{
    if (m_dialogs)
        m_dialogs->alert(this, origin, text);
}

bool DialogPage::javaScriptConfirm(const QUrl &origin, const QString &text)
{
    // Without a PageDialogs the answer is false, as if the agent had cancelled; the prompt below
    // does the same.
    return m_dialogs && m_dialogs->confirm(this, origin, text);
}

bool DialogPage::javaScriptPrompt(const QUrl &origin, const QString &text, const QString &value, QString *result)
{
    return m_dialogs && m_dialogs->prompt(this, origin, text, value, result);
}
