// The save dialog where the desktop offers none of its own (no platform
// theme with native dialogs, as under this test's platform): Qt's dialog, in
// Chinese, with nothing cut short in its list.

#include "browser/downloads.h"
#include "core/localization.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

// Opens the save and folder dialogs of DesktopSaveDialog for real and inspects them while they
// block the caller. initTestCase() sets the language and fills a temporary folder with one folder
// and one file, which the tests then expect to see listed. Each test passes whileShown() a call
// that opens a dialog and a function that checks it; a timer finds the dialog, runs the checks and
// cancels it.
class TestSaveDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir folder;

    // Runs `look` on the dialog once it shows, then cancels it.
    template<typename Look>
    QString whileShown(const std::function<QString()> &open, Look look)
    {
        bool seen = false;
        QTimer poll;
        // open() does not return while its dialog is up, so the checks have to run from this
        // timer, inside the dialog's own event loop.
        connect(&poll, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(w);
                // The list is found by the object name Qt's own dialog gives its detail view, so a
                // dialog without such a view is passed over.
                auto *list = dialog ? dialog->findChild<QTreeView *>(QStringLiteral("treeView")) : nullptr;
                if (!dialog || !dialog->isVisible() || !list || seen)
                    continue;
                auto *model = qobject_cast<QFileSystemModel *>(list->model());
                // Wait for the folder's rows, then for the columns fitted to them.
                if (!model || model->rowCount(list->rootIndex()) < 1)
                    continue;
                // Set before look() runs: its QTRY checks spin the event loop, the timer fires
                // again meanwhile, and without the flag the checks would start a second time
                // inside themselves.
                seen = true;
                look(dialog, list);
                // Ends the dialog, which lets the blocked open() return.
                dialog->reject();
            }
        });
        poll.start(50);
        const QString answer = open();
        poll.stop();
        // QVERIFY leaves its function with a plain return, which one returning a QString does not
        // allow, hence the lambda. It catches an open() that came back without look() having run.
        [&] { QVERIFY(seen); }();
        return answer;
    }

private slots:
    void initTestCase()
    {
        useChineseLocale();
        installQtTranslations(*qApp);
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("客户文件")));
        QFile big(folder.filePath(QStringLiteral("较大的订单文件.txt")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // 1001234 / 1024 is about 977.8, which the list shows as 978 KB, a text long enough to be
        // cut short in a narrow column.
        QVERIFY(big.write(QByteArray(1001234, 'x')) == 1001234);
    }

    void widgetDialogInChineseAndUnclipped()
    {
        DesktopSaveDialog dialog;
        whileShown([&] { return dialog.chooseSavePath(nullptr, folder.filePath(QStringLiteral("订单.txt"))); },
                   [&](QFileDialog *shown, QTreeView *list) {
            QCOMPARE(shown->windowTitle(), QStringLiteral("另存为"));
            QTRY_VERIFY(list->isVisible());
            QAbstractItemModel *model = list->model();
            const QModelIndex root = list->rootIndex();
            // The folder and the file from initTestCase(). The suggested 订单.txt is only a name and
            // adds no row.
            QTRY_COMPARE(model->rowCount(root), 2);
            // The header and a folder's type in Chinese.
            QStringList headers;
            for (int c = 0; c < model->columnCount(root); ++c)
                headers << model->headerData(c, Qt::Horizontal).toString();
            static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
            QCOMPARE(headers.value(0), QStringLiteral("名称"));
            QVERIFY2(headers.size() >= 4 && !headers.join(QString()).contains(latin), qPrintable(headers.join(',')));
            QString folderType;
            for (int r = 0; r < model->rowCount(root); ++r) {
                if (model->index(r, 0, root).data().toString() == QStringLiteral("客户文件"))
                    folderType = model->index(r, 2, root).data().toString();
            }
            QCOMPARE(folderType, QStringLiteral("文件夹"));
            // Every column but the name as wide as what it shows (a size
            // such as "978 KB" whole, not "978…").
            QTRY_VERIFY(model->index(0, 1, root).data().isValid());
            for (int c = 1; c < model->columnCount(root); ++c) {
                if (list->isColumnHidden(c))
                    continue;
                // Compares the column with the text's width in the list's own font, row by row, so
                // the widest entry decides.
                for (int r = 0; r < model->rowCount(root); ++r) {
                    const QString shown = model->index(r, c, root).data().toString();
                    const int needed = list->fontMetrics().horizontalAdvance(shown);
                    QVERIFY2(list->columnWidth(c) >= needed,
                             qPrintable(QStringLiteral("column %1 \"%2\": %3 < %4").arg(c).arg(shown)
                                            .arg(list->columnWidth(c)).arg(needed)));
                }
            }
        });
    }

    void folderDialogToo()
    {
        DesktopSaveDialog dialog;
        whileShown([&] { return dialog.chooseFolder(nullptr, folder.path()); }, [&](QFileDialog *shown, QTreeView *) {
            QCOMPARE(shown->windowTitle(), QStringLiteral("选择保存文件的文件夹"));
            QCOMPARE(shown->fileMode(), QFileDialog::Directory);
        });
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestSaveDialog test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_savedialog.moc"
