#include "browser/downloads.h"

#include <QDir>
#include <QEvent>
#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

Q_DECLARE_LOGGING_CATEGORY(lcBrowser)


namespace {

// How long a download that failed or was cancelled stays on show; a saved
// one stays with its open buttons until the agent closes it or the next
// download in the window takes its place.
constexpr int EndedBarMs = 10000;
// How long a page's own downloads gather before they are asked for at once.
constexpr int GatherMs = 1000;

QString sizeText(qint64 bytes)
{
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString filePathOf(const QWebEngineDownloadRequest *request)
{
    return QDir(request->downloadDirectory()).filePath(request->downloadFileName());
}

QToolButton *barButton(QWidget *bar, const char *name, const QString &text)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    return button;
}

// A strip along the bottom of the page's view: file name, progress, and a
// button that cancels the download or, once it has ended, closes the strip;
// a saved file can be opened from it, or its folder.
class DownloadBar : public QFrame
{
public:
    DownloadBar(QWebEngineDownloadRequest *request, QWidget *view, FileOpener *opener,
                std::function<void(const QString &)> inform)
        : QFrame(view), m_request(request), m_opener(opener), m_inform(std::move(inform))
    {
        // One bar per window: the one before gives way once it has ended.
        for (QObject *child : view->children()) {
            auto *before = dynamic_cast<DownloadBar *>(child);
            if (before && before != this && before->hasEnded())
                before->deleteLater();
        }
        setObjectName(QStringLiteral("downloadBar"));
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("downloadStatus"));
        m_progress = new QProgressBar(this);
        m_progress->setObjectName(QStringLiteral("downloadProgress"));
        m_progress->setMaximumWidth(160);
        m_open = barButton(this, "downloadOpen", QStringLiteral("打开"));
        m_openFolder = barButton(this, "downloadOpenFolder", QStringLiteral("打开所在文件夹"));
        m_open->hide();
        m_openFolder->hide();
        m_button = barButton(this, "downloadButton", QStringLiteral("取消"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 3, 6, 3);
        layout->addWidget(m_label, 1);
        layout->addWidget(m_progress);
        layout->addWidget(m_open);
        layout->addWidget(m_openFolder);
        layout->addWidget(m_button);
        connect(m_button, &QToolButton::clicked, this, [this] {
            if (m_request && !m_request->isFinished())
                m_request->cancel();
            else
                deleteLater();
        });
        connect(m_open, &QToolButton::clicked, this, [this] {
            if (!m_opener->openFile(m_path))
                tell(QStringLiteral("没有能打开文件“%1”的程序").arg(QDir::toNativeSeparators(m_path)));
        });
        connect(m_openFolder, &QToolButton::clicked, this, [this] {
            if (!m_opener->showInFolder(m_path))
                tell(QStringLiteral("无法打开文件夹“%1”")
                         .arg(QDir::toNativeSeparators(QFileInfo(m_path).absolutePath())));
        });
        connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, &DownloadBar::update);
        connect(request, &QWebEngineDownloadRequest::totalBytesChanged, this, &DownloadBar::update);
        connect(request, &QWebEngineDownloadRequest::stateChanged, this, &DownloadBar::update);
        connect(request, &QWebEngineDownloadRequest::interruptReasonChanged, this, &DownloadBar::update);
        view->installEventFilter(this);
        place();
        update();
        show();
        raise();
    }

    bool hasEnded() const { return m_ended; }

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

    // From the event loop: the box must not hold the button's click.
    void tell(const QString &text)
    {
        QTimer::singleShot(0, this, [inform = m_inform, text] {
            if (inform)
                inform(text);
        });
    }

    void update()
    {
        if (!m_request || m_ended)
            return;
        const QString name = m_request->downloadFileName();
        const qint64 total = m_request->totalBytes();
        const qint64 received = m_request->receivedBytes();
        switch (m_request->state()) {
        case QWebEngineDownloadRequest::DownloadRequested:
        case QWebEngineDownloadRequest::DownloadInProgress:
            // Broken off: the client cancels it next, for this reason.
            if (m_failure == QWebEngineDownloadRequest::NoReason
                && m_request->interruptReason() != QWebEngineDownloadRequest::UserCanceled)
                m_failure = m_request->interruptReason();
            m_label->setText(downloadStatusText(name, received, total));
            m_progress->setRange(0, total > 0 ? 100 : 0);
            m_progress->setValue(total > 0 ? int(received * 100 / total) : 0);
            return;
        case QWebEngineDownloadRequest::DownloadCompleted:
            m_path = filePathOf(m_request);
            m_label->setText(QStringLiteral("已保存:%1").arg(QDir::toNativeSeparators(m_path)));
            m_progress->hide();
            m_open->show();
            m_openFolder->show();
            m_button->setText(QStringLiteral("关闭"));
            m_ended = true;
            return;
        case QWebEngineDownloadRequest::DownloadCancelled:
            // A broken-off download is cancelled by the client after the fact.
            if (m_failure == QWebEngineDownloadRequest::NoReason) {
                m_label->setText(QStringLiteral("已取消下载:%1").arg(name));
                break;
            }
            m_label->setText(QStringLiteral("下载失败:%1(%2)").arg(name, DownloadRules::failureReason(m_failure)));
            break;
        case QWebEngineDownloadRequest::DownloadInterrupted:
            m_label->setText(QStringLiteral("下载失败:%1(%2)")
                                 .arg(name, DownloadRules::failureReason(m_request->interruptReason())));
            break;
        }
        m_ended = true;
        m_button->setText(QStringLiteral("关闭"));
        QTimer::singleShot(EndedBarMs, this, &QObject::deleteLater);
    }

    QPointer<QWebEngineDownloadRequest> m_request;
    FileOpener *m_opener;
    std::function<void(const QString &)> m_inform;
    QString m_path;
    int m_failure = QWebEngineDownloadRequest::NoReason;
    bool m_ended = false;
    QLabel *m_label;
    QProgressBar *m_progress;
    QToolButton *m_open;
    QToolButton *m_openFolder;
    QToolButton *m_button;
};

// Qt's own file dialog names folders in English whatever the language.
class ChineseIconProvider : public QAbstractFileIconProvider
{
public:
    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QStringLiteral("文件夹");
        return QAbstractFileIconProvider::type(info);
    }
};

// Where Qt's own dialog stands in for the desktop's: its list wide enough
// for the sizes and types it shows.
void widenWidgetDialog(QFileDialog *dialog)
{
    auto *list = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!list)
        return;  // the desktop's dialog is shown instead
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list->header()->setStretchLastSection(false);
    dialog->resize(dialog->size().expandedTo(QSize(820, 480)));
}

QString runFileDialog(QFileDialog &dialog)
{
    ChineseIconProvider names;
    dialog.setIconProvider(&names);
    // The native dialog, where there is one, is decided when it opens.
    QTimer::singleShot(0, &dialog, [&dialog] { widenWidgetDialog(&dialog); });
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

QWidget *windowOfPage(QWebEnginePage *page)
{
    QWebEngineView *view = page ? QWebEngineView::forPage(page) : nullptr;
    return view ? view->window() : nullptr;
}

// The window an input belongs to: a pop-up menu's is the one it popped up over.
const QWidget *inputWindow(const QWidget *widget)
{
    const QWidget *window = widget->window();
    while (window->windowType() == Qt::Popup && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

} // namespace

QString downloadStatusText(const QString &fileName, qint64 received, qint64 total)
{
    if (total <= 0)
        return QStringLiteral("正在下载 %1:%2").arg(fileName, sizeText(received));
    return QStringLiteral("正在下载 %1:%2 / %3").arg(fileName, sizeText(received), sizeText(total));
}

QString DesktopSaveDialog::chooseSavePath(QWidget *window, const QString &suggestedPath)
{
    QFileDialog dialog(window, QStringLiteral("另存为"), QFileInfo(suggestedPath).absolutePath());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(suggestedPath);
    return runFileDialog(dialog);
}

QString DesktopSaveDialog::chooseFolder(QWidget *window, const QString &startFolder)
{
    QFileDialog dialog(window, QStringLiteral("选择保存文件的文件夹"), startFolder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return runFileDialog(dialog);
}

Downloads::Downloads(QWebEngineProfile *profile, std::function<void(const QString &)> inform, QObject *parent)
    : QObject(parent), m_inform(std::move(inform)), m_gatherTimer(new QTimer(this))
{
    m_clock.start();
    m_gatherTimer->setSingleShot(true);
    m_gatherTimer->setInterval(GatherMs);
    connect(m_gatherTimer, &QTimer::timeout, this, [this] {
        for (Question &gathered : m_gathering)
            queue(std::move(gathered));
        m_gathering.clear();
    });
    connect(profile, &QWebEngineProfile::downloadRequested, this, &Downloads::requested);
    // The agent's clicks and keys, as the permission to download.
    qApp->installEventFilter(this);
}

Downloads::~Downloads()
{
    qApp->removeEventFilter(this);
}

QString Downloads::unaskedDownloadsQuestion(int count)
{
    return QStringLiteral("此页面要下载 %1 个文件").arg(count);
}

bool Downloads::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        // An input the widget passes on to its parents is still one input.
        if (watched->isWidgetType() && static_cast<QInputEvent *>(event)->timestamp() != m_lastInputStamp) {
            m_lastInputStamp = static_cast<QInputEvent *>(event)->timestamp();
            m_gestures.input(inputWindow(static_cast<QWidget *>(watched)), m_clock.elapsed());
        }
        break;
    default:
        break;
    }
    return false;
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
    const Offer offer{page, url, request->downloadFileName()};
    const bool asked = m_gestures.take(windowOfPage(page), m_clock.elapsed());
    qCDebug(lcBrowser) << "download offered:" << url << offer.suggestedName << (asked ? "by the agent" : "by the page");
    if (asked)
        queue(Question{offer.page, {offer}, false});
    else
        offerUnasked(offer);
}

void Downloads::offerUnasked(const Offer &offer)
{
    QWebEnginePage *page = offer.page;
    if (!page || !m_ask || m_refused.contains(page)) {
        qCDebug(lcBrowser) << "download the agent did not start dropped:" << offer.url;
        return;
    }
    Question &gathered = m_gathering[page];
    gathered.page = page;
    gathered.unasked = true;
    const bool known = std::any_of(gathered.offers.cbegin(), gathered.offers.cend(),
                                   [&](const Offer &o) { return o.url == offer.url; });
    if (!known)
        gathered.offers << offer;
    m_gatherTimer->start();
}

void Downloads::queue(Question question)
{
    m_questions << std::move(question);
    // From the event loop: this may run inside the engine's download signal.
    QTimer::singleShot(0, this, &Downloads::askNext);
}

void Downloads::askNext()
{
    // One dialog at a time; the rest waits for it to close.
    if (m_asking || m_questions.isEmpty())
        return;
    m_asking = true;
    const Question question = m_questions.takeFirst();
    if (question.unasked)
        askForUnasked(question);
    else
        askWhereToSave(question.offers.first());
    m_asking = false;
    if (!m_questions.isEmpty())
        QTimer::singleShot(0, this, &Downloads::askNext);
}

QString Downloads::startFolder() const
{
    return DownloadRules::startFolder(m_readFolder ? m_readFolder() : QString());
}

void Downloads::rememberFolder(const QString &folder)
{
    if (m_writeFolder)
        m_writeFolder(QDir::cleanPath(folder));
}

void Downloads::askWhereToSave(const Offer &offer)
{
    if (!offer.page)
        return;
    const QString folder = startFolder();
    const QString name = DownloadRules::fitFileName(offer.suggestedName, DownloadRules::nameMaxBytes(folder));
    const QString path = m_saveDialog->chooseSavePath(windowOfPage(offer.page), QDir(folder).filePath(name));
    if (path.isEmpty() || !offer.page) {
        qCDebug(lcBrowser) << "download not saved:" << offer.url;
        return;
    }
    rememberFolder(QFileInfo(path).absolutePath());
    m_chosen.insert(offer.url, path);
    offer.page->download(offer.url, QFileInfo(path).fileName());
}

void Downloads::askForUnasked(const Question &question)
{
    QWebEnginePage *page = question.page;
    if (!page)
        return;
    const bool wanted = m_ask(unaskedDownloadsQuestion(int(question.offers.size())));
    const QString folder = wanted && question.page ? m_saveDialog->chooseFolder(windowOfPage(page), startFolder())
                                                   : QString();
    if (folder.isEmpty() || !question.page) {
        qCDebug(lcBrowser) << question.offers.size() << "downloads the agent did not start refused";
        if (!question.page)
            return;
        // Asked once: the page's further downloads of its own are dropped
        // until it loads again.
        m_refused.insert(page);
        const auto forget = [this, page] { m_refused.remove(page); };
        connect(page, &QWebEnginePage::loadStarted, this, forget, Qt::SingleShotConnection);
        connect(page, &QObject::destroyed, this, forget, Qt::SingleShotConnection);
        return;
    }
    rememberFolder(folder);
    const int maxBytes = DownloadRules::nameMaxBytes(folder);
    QSet<QString> given;
    for (const Offer &offer : question.offers) {
        const QString name = DownloadRules::fitFileName(offer.suggestedName, maxBytes);
        const QString path = DownloadRules::freePath(folder, name, [&given](const QString &p) {
            return given.contains(p) || QFileInfo::exists(p);
        });
        given.insert(path);
        m_chosen.insert(offer.url, path);
        page->download(offer.url, QFileInfo(path).fileName());
    }
}

void Downloads::track(QWebEngineDownloadRequest *request, QWebEnginePage *page)
{
    if (QWebEngineView *view = page ? QWebEngineView::forPage(page) : nullptr)
        new DownloadBar(request, view, m_opener, m_inform);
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

void Downloads::inform(const QString &text)
{
    // From the event loop: this runs inside the engine's state report.
    QTimer::singleShot(0, this, [this, text] {
        if (m_inform)
            m_inform(text);
    });
}

void Downloads::tellFailure(QWebEngineDownloadRequest *request)
{
    inform(QStringLiteral("文件“%1”下载失败:%2")
               .arg(QDir::toNativeSeparators(filePathOf(request)),
                    DownloadRules::failureReason(request->interruptReason())));
}

void Downloads::reportEnd(QWebEngineDownloadRequest *request)
{
    const QString path = filePathOf(request);
    const bool completed = request->state() == QWebEngineDownloadRequest::DownloadCompleted;
    qCDebug(lcBrowser) << "download ended:" << request->state() << path;
    emit finished(path, completed);
    if (request->state() == QWebEngineDownloadRequest::DownloadInterrupted && !m_told.contains(request))
        tellFailure(request);
    m_told.remove(request);
}
