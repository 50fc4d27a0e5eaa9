#pragma once

#include "browser/downloadrules.h"
#include "browser/fileopener.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>

class QTimer;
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
    // The folder chosen for several files at once, or empty when cancelled.
    virtual QString chooseFolder(QWidget *window, const QString &startFolder) = 0;
};

// The desktop's own save dialog: the platform's native one where the
// desktop offers it (GTK's, KDE's, the desktop portal's), else Qt's own, in
// Chinese and with its columns wide enough for what they show.
class DesktopSaveDialog : public SaveDialog
{
public:
    QString chooseSavePath(QWidget *window, const QString &suggestedPath) override;
    QString chooseFolder(QWidget *window, const QString &startFolder) override;
};

// What the progress bar of a download says.
QString downloadStatusText(const QString &fileName, qint64 received, qint64 total);

// Files the pages offer for download (a customer's attachment in a chat
// room): nothing is written before the agent has chosen where, in a save
// dialog that starts in the folder he chose last (at first the user's
// download folder); progress is shown in the window the file came from,
// with the file and its folder to open once it is there; a failure is told.
//
// One save dialog at a time: what a page offers meanwhile waits its turn. A
// download the agent did not start himself (no click or key in its window
// just before) is not asked for one by one: the page's downloads of that
// moment are asked for once together, and go into one folder.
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
    ~Downloads() override;

    void setSaveDialog(SaveDialog *dialog) { m_saveDialog = dialog ? dialog : &m_desktopDialog; }
    void setFileOpener(FileOpener *opener) { m_opener = opener ? opener : &m_desktopOpener; }
    // A yes/no question to the agent (true for yes); without one, what the
    // agent did not start himself is not downloaded.
    void setAsk(std::function<bool(const QString &text)> ask) { m_ask = std::move(ask); }
    // Where the folder chosen last is kept between runs.
    void setFolderMemory(std::function<QString()> read, std::function<void(const QString &)> write)
    {
        m_readFolder = std::move(read);
        m_writeFolder = std::move(write);
    }

    // The text of the question for `count` downloads the agent did not start.
    static QString unaskedDownloadsQuestion(int count);

signals:
    // A download has ended in the file at `path` (tests wait for it).
    void finished(const QString &path, bool completed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Offer
    {
        QPointer<QWebEnginePage> page;
        QUrl url;
        QString suggestedName;
    };
    // What waits for the agent: one file for the save dialog, or the
    // downloads a page started by itself, for one question.
    struct Question
    {
        QPointer<QWebEnginePage> page;
        QList<Offer> offers;
        bool unasked = false;
    };

    void requested(QWebEngineDownloadRequest *request);
    void offerUnasked(const Offer &offer);
    void queue(Question question);
    void askNext();
    void askWhereToSave(const Offer &offer);
    void askForUnasked(const Question &question);
    QString startFolder() const;
    void rememberFolder(const QString &folder);
    void track(QWebEngineDownloadRequest *request, QWebEnginePage *page);
    void reportEnd(QWebEngineDownloadRequest *request);
    void tellFailure(QWebEngineDownloadRequest *request);
    void inform(const QString &text);

    std::function<void(const QString &)> m_inform;
    std::function<bool(const QString &)> m_ask;
    std::function<QString()> m_readFolder;
    std::function<void(const QString &)> m_writeFolder;
    DesktopSaveDialog m_desktopDialog;
    SaveDialog *m_saveDialog = &m_desktopDialog;
    DesktopFileOpener m_desktopOpener;
    FileOpener *m_opener = &m_desktopOpener;

    DownloadRules::UserGestures m_gestures;
    quint64 m_lastInputStamp = 0;
    QElapsedTimer m_clock;
    QList<Question> m_questions;
    bool m_asking = false;
    // A page's own downloads gather here for a moment, to be asked for together.
    QHash<QWebEnginePage *, Question> m_gathering;
    QTimer *m_gatherTimer;
    // Pages whose own downloads the agent refused, until they load anew.
    QSet<QWebEnginePage *> m_refused;
    // Addresses whose next download goes into the file the agent chose.
    QHash<QUrl, QString> m_chosen;
    // Failures already told before the download ended.
    QSet<QWebEngineDownloadRequest *> m_told;
};
