#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>

class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWebEngineProfile;
class QWidget;

// The agent's answer to "where shall this file go?"; tests answer it here.
class SaveDialog
{
public:
    virtual ~SaveDialog() = default;
    // The path chosen for the file, or empty when the agent cancelled.
    virtual QString chooseSavePath(QWidget *window, const QString &suggestedPath) = 0;
};

// The desktop's own save dialog. With QUVA_AUTO_DIALOGS set (tests that run
// the client as a process) it is answered with "cancel" at once and its
// suggestion written to standard error.
class DesktopSaveDialog : public SaveDialog
{
public:
    QString chooseSavePath(QWidget *window, const QString &suggestedPath) override;
};

// What the progress bar of a download says.
QString downloadStatusText(const QString &fileName, qint64 received, qint64 total);

// Files the pages offer for download (a customer's attachment in a chat
// room): nothing is written before the agent has chosen where, in a save
// dialog that starts in the user's download folder; progress is shown in the
// window the file came from; a failure is told.
//
// The engine wants the decision inside its download signal, where no dialog
// may open. So the first request is let go (nothing is written for it), the
// dialog opens from the event loop, and the page then fetches the same
// address again into the chosen file.
class Downloads : public QObject
{
    Q_OBJECT
public:
    Downloads(QWebEngineProfile *profile, std::function<void(const QString &text)> inform,
              QObject *parent = nullptr);

    void setSaveDialog(SaveDialog *dialog) { m_saveDialog = dialog ? dialog : &m_desktopDialog; }

signals:
    // A download has ended in the file at `path` (tests wait for it).
    void finished(const QString &path, bool completed);

private:
    void requested(QWebEngineDownloadRequest *request);
    void askWhereToSave(QPointer<QWebEnginePage> page, const QUrl &url, const QString &suggestedName);
    void track(QWebEngineDownloadRequest *request, QWebEnginePage *page);
    void reportEnd(QWebEngineDownloadRequest *request);
    void tellFailure(QWebEngineDownloadRequest *request);

    std::function<void(const QString &)> m_inform;
    DesktopSaveDialog m_desktopDialog;
    SaveDialog *m_saveDialog = &m_desktopDialog;
    // Addresses whose next download goes into the file the agent chose.
    QHash<QUrl, QString> m_chosen;
    // Failures already told before the download ended.
    QSet<QWebEngineDownloadRequest *> m_told;
};
