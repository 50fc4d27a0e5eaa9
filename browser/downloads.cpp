#include "browser/downloads.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdio>

Q_DECLARE_LOGGING_CATEGORY(lcBrowser)

namespace {

// How long a finished download stays on show before its bar goes.
constexpr int FinishedBarMs = 10000;

QString sizeText(qint64 bytes)
{
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

// A strip along the bottom of the page's view: file name, progress, and a
// button that cancels the download or, once it has ended, closes the strip.
class DownloadBar : public QFrame
{
public:
    DownloadBar(QWebEngineDownloadRequest *request, QWidget *view)
        : QFrame(view), m_request(request)
    {
        setObjectName(QStringLiteral("downloadBar"));
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("downloadStatus"));
        m_progress = new QProgressBar(this);
        m_progress->setObjectName(QStringLiteral("downloadProgress"));
        m_progress->setMaximumWidth(160);
        m_button = new QToolButton(this);
        m_button->setObjectName(QStringLiteral("downloadButton"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 3, 6, 3);
        layout->addWidget(m_label, 1);
        layout->addWidget(m_progress);
        layout->addWidget(m_button);
        connect(m_button, &QToolButton::clicked, this, [this] {
            if (m_request && !m_request->isFinished())
                m_request->cancel();
            else
                deleteLater();
        });
        connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, &DownloadBar::update);
        connect(request, &QWebEngineDownloadRequest::totalBytesChanged, this, &DownloadBar::update);
        connect(request, &QWebEngineDownloadRequest::stateChanged, this, &DownloadBar::update);
        view->installEventFilter(this);
        place();
        update();
        show();
        raise();
    }

private:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QFrame::eventFilter(watched, event);
    }

    void place()
    {
        const QWidget *view = parentWidget();
        const int height = sizeHint().height();
        setGeometry(0, view->height() - height, view->width(), height);
    }

    void update()
    {
        if (!m_request)
            return;
        const QString name = m_request->downloadFileName();
        const qint64 total = m_request->totalBytes();
        const qint64 received = m_request->receivedBytes();
        switch (m_request->state()) {
        case QWebEngineDownloadRequest::DownloadRequested:
        case QWebEngineDownloadRequest::DownloadInProgress:
            m_label->setText(downloadStatusText(name, received, total));
            m_progress->setRange(0, total > 0 ? 100 : 0);
            m_progress->setValue(total > 0 ? int(received * 100 / total) : 0);
            m_button->setText(QStringLiteral("取消"));
            return;
        case QWebEngineDownloadRequest::DownloadCompleted:
            m_label->setText(QStringLiteral("已保存:%1")
                                 .arg(QDir::toNativeSeparators(QDir(m_request->downloadDirectory()).filePath(name))));
            m_progress->setRange(0, 100);
            m_progress->setValue(100);
            break;
        case QWebEngineDownloadRequest::DownloadCancelled:
            // A broken-off download is cancelled by the client after the fact.
            if (m_request->interruptReason() == QWebEngineDownloadRequest::NoReason
                || m_request->interruptReason() == QWebEngineDownloadRequest::UserCanceled) {
                m_label->setText(QStringLiteral("已取消下载:%1").arg(name));
                break;
            }
            Q_FALLTHROUGH();
        case QWebEngineDownloadRequest::DownloadInterrupted:
            m_label->setText(QStringLiteral("下载失败:%1").arg(name));
            break;
        }
        m_button->setText(QStringLiteral("关闭"));
        QTimer::singleShot(FinishedBarMs, this, &QObject::deleteLater);
    }

    QPointer<QWebEngineDownloadRequest> m_request;
    QLabel *m_label;
    QProgressBar *m_progress;
    QToolButton *m_button;
};

} // namespace

QString downloadStatusText(const QString &fileName, qint64 received, qint64 total)
{
    if (total <= 0)
        return QStringLiteral("正在下载 %1:%2").arg(fileName, sizeText(received));
    return QStringLiteral("正在下载 %1:%2 / %3").arg(fileName, sizeText(received), sizeText(total));
}

QString DesktopSaveDialog::chooseSavePath(QWidget *window, const QString &suggestedPath)
{
    if (!qEnvironmentVariableIsEmpty("QUVA_AUTO_DIALOGS")) {
        std::fprintf(stderr, "QUVA-DIALOG save [另存为] %s\n", suggestedPath.toUtf8().constData());
        std::fflush(stderr);
        return QString();
    }
    return QFileDialog::getSaveFileName(window, QStringLiteral("另存为"), suggestedPath);
}

Downloads::Downloads(QWebEngineProfile *profile, std::function<void(const QString &)> inform, QObject *parent)
    : QObject(parent), m_inform(std::move(inform))
{
    connect(profile, &QWebEngineProfile::downloadRequested, this, &Downloads::requested);
}

void Downloads::requested(QWebEngineDownloadRequest *request)
{
    // Only what a page asks for: saving a whole page is never started here.
    if (request->isSavePageDownload())
        return;
    QWebEnginePage *page = request->page();
    const QUrl url = request->url();
    const auto chosen = m_chosen.find(url);
    if (chosen != m_chosen.end()) {
        const QFileInfo file(chosen.value());
        m_chosen.erase(chosen);
        request->setDownloadDirectory(file.absolutePath());
        request->setDownloadFileName(file.fileName());
        request->accept();
        track(request, page);
        return;
    }
    // Not accepted here: the engine drops this request when the signal
    // returns, before anything is written.
    const QString suggestedName = request->downloadFileName();
    qCDebug(lcBrowser) << "download offered:" << url << suggestedName;
    QTimer::singleShot(0, this, [this, page = QPointer<QWebEnginePage>(page), url, suggestedName] {
        askWhereToSave(page, url, suggestedName);
    });
}

void Downloads::askWhereToSave(QPointer<QWebEnginePage> page, const QUrl &url, const QString &suggestedName)
{
    if (!page)
        return;
    QWebEngineView *view = QWebEngineView::forPage(page);
    QWidget *window = view ? view->window() : nullptr;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    const QString path = m_saveDialog->chooseSavePath(window, QDir(folder).filePath(suggestedName));
    if (path.isEmpty() || !page) {
        qCDebug(lcBrowser) << "download not saved:" << url;
        return;
    }
    m_chosen.insert(url, path);
    page->download(url, QFileInfo(path).fileName());
}

void Downloads::track(QWebEngineDownloadRequest *request, QWebEnginePage *page)
{
    if (QWebEngineView *view = page ? QWebEngineView::forPage(page) : nullptr)
        new DownloadBar(request, view);
    connect(request, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, request] {
        if (request->isFinished())
            reportEnd(request);
    });
    // A download the network or the server broke off stays "in progress",
    // waiting to be resumed, with a reason given: nobody resumes it here, so
    // it has failed. Told now, and cancelled so that no part file stays.
    connect(request, &QWebEngineDownloadRequest::interruptReasonChanged, this, [this, request] {
        if (request->isFinished() || request->interruptReason() == QWebEngineDownloadRequest::NoReason
            || m_told.contains(request))
            return;
        tellFailure(request);
        m_told.insert(request);
        request->cancel();
    });
}

void Downloads::tellFailure(QWebEngineDownloadRequest *request)
{
    const QString path = QDir(request->downloadDirectory()).filePath(request->downloadFileName());
    const QString text = QStringLiteral("文件“%1”下载失败:%2")
                             .arg(QDir::toNativeSeparators(path), request->interruptReasonString());
    // From the event loop: this runs inside the engine's state report.
    QTimer::singleShot(0, this, [this, text] {
        if (m_inform)
            m_inform(text);
    });
}

void Downloads::reportEnd(QWebEngineDownloadRequest *request)
{
    const QString path = QDir(request->downloadDirectory()).filePath(request->downloadFileName());
    const bool completed = request->state() == QWebEngineDownloadRequest::DownloadCompleted;
    qCDebug(lcBrowser) << "download ended:" << request->state() << path;
    emit finished(path, completed);
    if (request->state() == QWebEngineDownloadRequest::DownloadInterrupted && !m_told.contains(request))
        tellFailure(request);
    m_told.remove(request);
}
