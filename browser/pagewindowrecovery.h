#pragma once

#include "browser/pagedraft.h"
#include "browser/rendererrestart.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class QTimer;
class QWebChannel;
class QWebEnginePage;
class QWebEngineView;

// Says in `page` that it was loaded again after its renderer ended, and puts
// back the draft's texts into its fields; `done` gets how many went back
// and how many had no field to go into (shown in the line to copy).
void ShowRestartNotice(QWebEnginePage *page, const QJsonArray &draft = {},
                       std::function<void(int restored, int missing)> done = {});

// Keeps a page window of the client (a chat room) going when its renderer
// ends. Such windows share the main page's renderer, so one end takes them
// all: each window loads its page again on a new page of its own (the old
// page's script channel does not come back), with the back-off of a
// renderer restart, says so, and puts back what the agent had typed. The
// page observer reports the text fields at most every 2 s while they change;
// the draft lives in memory only.
class PageWindowRecovery : public QObject
{
    Q_OBJECT
public:
    // A page for the view, made as the window's first page was.
    using PageMaker = std::function<QWebEnginePage *(QWebEngineView *view)>;

    // Watches the view's page from now on; the view owns this.
    PageWindowRecovery(QWebEngineView *view, PageMaker makePage);

    const PageDraft &draft() const { return m_draft; }

public slots:
    // From the page observer: the text fields as they are now.
    void draftChanged(const QString &report);

private:
    void watch(QWebEnginePage *page);
    void rendererEnded(QWebEnginePage *page, int status);
    void reload();
    void showStopped();
    void loaded(QWebEnginePage *page, bool ok);
    QWebEnginePage *replacePage();

    QWebEngineView *m_view;
    PageMaker m_makePage;
    QWebChannel *m_channel;
    PageDraft m_draft;
    RendererRestartPolicy m_restarts;
    QElapsedTimer m_clock;
    QTimer *m_reloadTimer;
    QUrl m_url;
    // The page was loaded again and has not said so yet; meanwhile its empty
    // fields are no draft.
    bool m_restorePending = false;
};
