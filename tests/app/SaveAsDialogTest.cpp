// Save As and Save through the real file dialog, worked as a user works
// it: the filter picked with the keyboard in the dialog's type list, the
// name typed, Enter. A name typed without an extension takes the chosen
// filter's, and that decides what is written (the parameter window and the
// monitoring window alike); Save of an opened writer-unit file shows and
// writes the file where it is.

#include <QApplication>
#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

#include "AppTestSupport.h"
#include "app/FileCommands.h"
#include "app/QVL_Main.h"
#include "files/FileState.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "model/ValueHelpers.h"
#include "monitor/QVL_Mon.h"
#include "platform/QtMessageService.h"
#include "platform/TextFile.h"
#include "state/AppState.h"
#include "state/MonitorState.h"
#include "support/ProgramFolder.h"
#include "support/SampleDrive.h"
#include "support/WindowReport.h"
#include "table/QVL_ParaTable.h"

using namespace qvl;

namespace {

// Boxes go to the test's script, file dialogs are the real ones.
class RealFileDialogs final : public MessageService {
public:
    explicit RealFileDialogs(ScriptedMessageService &boxes) : m_boxes(boxes) {}
    int showMessage(const MessageRequest &r) override { return m_boxes.showMessage(r); }
    QString openFileName(const FileDialogRequest &r) override { return m_real.openFileName(r); }
    QString saveFileName(const FileDialogRequest &r) override { return m_real.saveFileName(r); }

private:
    ScriptedMessageService &m_boxes;
    QtMessageService m_real;
};

// Works the next file dialog as a user does: once the dialog is up with the
// keys in its name field, moves the type list with the arrow keys to the
// filter that starts with `filter` (none: leaves it), enters `name` over what
// the name field holds (a null name: leaves it) and presses Enter. The
// dialog's own question (the file exists) gets Yes.
//
// A name is typed; a path into another folder is pasted, as a user enters a
// path copied from elsewhere (or typed key by key, which Qt's dialog alone
// does not always take: the program's dialog drops a folder left selected
// on the way, see AFullPathTypedKeyByKeyIsTheFileOpenedOrWritten).
//
// Every wait is bounded: a dialog that never has the keys in its name field,
// a dialog still open a while after Enter, and a box other than its question
// fail the test with what they show, and are closed.
class FileDialogUser : public QObject {
public:
    enum class Entry { AsUsersDo, KeyByKey };
    FileDialogUser(QString filter, QString name, Entry entry = Entry::AsUsersDo)
        : m_filter(std::move(filter)), m_name(std::move(name)), m_entry(entry)
    {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(20);
    }
    bool worked() const { return m_worked; }
    QString folderShown, nameShown;
    // The Save button is clicked in place of Enter.
    bool pressSave = false;

private:
    static constexpr qint64 kBoundMs = 30000;

    void fail(QWidget *window, const std::string &what)
    {
        ADD_FAILURE() << what << ": " << test::windowReport(window).toStdString() << "\nWindows open:\n"
                      << test::openWindowsReport().toStdString();
        if (auto *d = qobject_cast<QDialog *>(window))
            d->reject();
        else
            window->close();
    }

    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *question = qobject_cast<QMessageBox *>(modal)) {
            if (m_worked && question->button(QMessageBox::Yes))
                QTest::mouseClick(question->button(QMessageBox::Yes), Qt::LeftButton);
            else
                fail(question, "a box where the file dialog was expected");
            return;
        }
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog || !dialog->isVisible())
            return;
        if (dialog != m_dialog) {
            if (m_worked) {
                fail(dialog, "a second file dialog");
                return;
            }
            m_dialog = dialog;
            m_since.start();
        }
        if (m_worked) {
            if (m_since.elapsed() > kBoundMs)
                fail(dialog, "the file dialog is still open after Enter");
            return;
        }
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!types || !field) {
            fail(dialog, "not the dialog's own widgets");
            return;
        }
        // The user types once the dialog is the active window with the keys
        // in its name field: keys sent before go to a field the dialog still
        // fills in from its selection.
        if (!dialog->isActiveWindow() || !field->hasFocus()) {
            if (m_since.elapsed() > kBoundMs)
                fail(dialog, "the file dialog never had the keys in its name field");
            return;
        }
        m_worked = true;
        m_since.restart();
        folderShown = dialog->directory().absolutePath();
        nameShown = field->text();
        if (!m_filter.isEmpty()) {
            const int target = types->findText(m_filter, Qt::MatchStartsWith);
            if (target < 0) {
                fail(dialog, "no filter " + m_filter.toStdString());
                return;
            }
            for (int keys = 0; types->currentIndex() != target; ++keys) {
                if (keys > types->count()) {
                    fail(dialog, "the type list does not move to " + m_filter.toStdString());
                    return;
                }
                QTest::keyClick(types, types->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
            }
        }
        if (!m_name.isNull()) {
            field->selectAll();
            if (m_name.contains(u'/') && m_entry == Entry::AsUsersDo) {
                QGuiApplication::clipboard()->setText(m_name);
                QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClick(field, Qt::Key_Delete);
                QTest::keyClicks(field, m_name);
            }
            if (field->text() != m_name) {
                fail(dialog, "the name field does not hold what was entered, " + m_name.toStdString());
                return;
            }
        }

        // Enter may bring up the dialog's own question: this poll must be
        // free to answer it, so the keys go from a call of their own. A
        // list of matching names that the field offers is closed first.
        QTimer::singleShot(0, field, [this, field, dialog] {
            if (QCompleter *c = field->completer(); c && c->popup() && c->popup()->isVisible())
                QTest::keyClick(c->popup(), Qt::Key_Escape);
            auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QPushButton *save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
            if (pressSave && !save)
                fail(dialog, "no Save button");
            else if (pressSave)
                QTest::mouseClick(save, Qt::LeftButton);
            else
                QTest::keyClick(field, Qt::Key_Return);
        });
    }

    QString m_filter, m_name;
    Entry m_entry;
    QTimer m_timer;
    QPointer<QFileDialog> m_dialog;
    QElapsedTimer m_since;
    bool m_worked = false;
};

class SaveAsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::loadSampleDrive(folder));
        App.CurrentFileName.clear();
        App.LoadFolder = folder.file("sets");
        QDir().mkpath(App.LoadFolder);
        Monitor.MonitorFolder = folder.file("runs");
        QDir().mkpath(Monitor.MonitorFolder);

        table = test::makeFileWindows(main);
        setMessageService(&dialogs);
    }
    void TearDown() override { setMessageService(&folder.boxes); }

    QByteArray bytes(const QString &path) const { return test::readBytes(path); }
    QStringList namesIn(const QString &dir) const
    {
        return QDir(dir).entryList(QDir::Files, QDir::Name);
    }
    // The table saved through Save As as the writer-unit file f/c_copy.cfg.
    void saveWriterUnitCopy()
    {
        QDir().mkpath(folder.file("f"));
        App.LoadFolder = folder.file("f");
        FileDialogUser user("TOLBREX", "c_copy");
        ParaSaveChangeNameClick(*main);
        ASSERT_TRUE(user.worked());
        ASSERT_TRUE(QFile::exists(folder.file("f/c_copy.cfg"))) << folder.boxes.texts().join('|').toStdString();
    }

    test::ProgramFolder folder;
    RealFileDialogs dialogs{folder.boxes};
    std::unique_ptr<TMain> main;
    TParameter *table = nullptr;
};

TEST_F(SaveAsDialog, ANameWithoutExtensionTakesTheChosenFiltersAndItsKind)
{
    struct Case {
        const char *filter;
        const char *typed;
        const char *written;
        QByteArray begins;  // how the written file starts
        bool becomesCurrent;
    };
    const Case cases[] = {
        {"Parameter Datas", "set1", "set1.qvl", "###\r\n", true},
        {"Parameter Table Datas", "export1", "export1.csv", "", false},
        {"TOLBREX", "unit1", "unit1.cfg", "<?xml", true},
        {"MIRVANT", "KX120-0.4#0", "KX120-0.4#0.cfg", QByteArray::fromHex("FA00"), true},
        // An extension that is there decides.
        {"Parameter Table Datas", "other.qvl", "other.qvl", "###\r\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const QStringList before = namesIn(App.LoadFolder);
        App.CurrentFileName = "start.qvl";
        folder.boxes.clear();
        FileDialogUser user(QString::fromLatin1(c.filter), QString::fromLatin1(c.typed));
        ParaSaveChangeNameClick(*main);
        ASSERT_TRUE(user.worked());
        EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join('|').toStdString();
        const QString written = folder.file("sets/") + QString::fromLatin1(c.written);
        // Exactly the one file, under the name with the chosen extension.
        QStringList expected = QStringList(before) << QString::fromLatin1(c.written);
        expected.sort();
        EXPECT_EQ(namesIn(App.LoadFolder), expected);
        const QByteArray b = bytes(written);
        ASSERT_FALSE(b.isEmpty());
        if (c.begins.isEmpty()) {
            // The table export: its title row.
            EXPECT_TRUE(b.startsWith(Msg(21).toLatin1())) << b.left(40).toStdString();
        } else if (c.begins == QByteArray::fromHex("FA00")) {
            // A keypad file: 4-byte records.
            EXPECT_EQ(b.size() % 4, 0);
        } else {
            EXPECT_TRUE(b.startsWith(c.begins)) << b.left(40).toStdString();
        }
        EXPECT_EQ(App.CurrentFileName, c.becomesCurrent ? QString::fromLatin1(c.written) : QString("start.qvl"));
        QFile::remove(written);
    }
}

TEST_F(SaveAsDialog, TheMonitoringWindowWritesTheTypeOfTheChosenFilter)
{
    TMonitoring w;
    w.FormCreate();
    w.ApplyMonitorLanguage();
    struct Case {
        const char *filter;
        const char *typed;
        const char *written;
        QByteArray begins;
    };
    const Case cases[] = {
        {"Monitor Picture(*.jpg)", "pic1", "pic1.jpg", QByteArray::fromHex("FFD8FF")},
        {"Monitor Picture(*.bmp)", "pic2", "pic2.bmp", "BM"},
        {"Monitor Datas(*.csv)", "table1", "table1.csv", ""},
        {"Monitor Datas(*.mon)", "run1", "run1.mon", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        const QStringList before = namesIn(Monitor.MonitorFolder);
        folder.boxes.clear();
        FileDialogUser user(QString::fromLatin1(c.filter), QString::fromLatin1(c.typed));
        QTest::mouseClick(w.MonFile, Qt::LeftButton);
        ASSERT_TRUE(user.worked());
        EXPECT_TRUE(folder.boxes.shown.isEmpty()) << folder.boxes.texts().join('|').toStdString();
        QStringList expected = QStringList(before) << QString::fromLatin1(c.written);
        expected.sort();
        EXPECT_EQ(namesIn(Monitor.MonitorFolder), expected);
        const QByteArray b = bytes(Monitor.MonitorFolder + u'/' + QString::fromLatin1(c.written));
        EXPECT_FALSE(b.isEmpty());
        EXPECT_TRUE(b.startsWith(c.begins)) << b.left(16).toHex().toStdString();
    }
}

TEST_F(SaveAsDialog, SaveOfAnOpenedWriterUnitFileWritesItWhereItIs)
{
    // The writer-unit file lies in one folder...
    ASSERT_NO_FATAL_FAILURE(saveWriterUnitCopy());
    QDir().mkpath(folder.file("f2"));
    // ...the last dialog was in another...
    App.LoadFolder = folder.file("f2");
    {
        FileDialogUser user("Parameter Datas", "elsewhere");
        ParaSaveChangeNameClick(*main);
    }
    ASSERT_TRUE(QFile::exists(folder.file("f2/elsewhere.qvl")));
    // ...and the writer-unit file is opened and changed.
    folder.boxes.clear();
    {
        FileDialogUser user("All Files", folder.file("f/c_copy.cfg"));
        ParaOpenClick(*main);
    }
    ASSERT_EQ(App.CurrentFileName, "c_copy.cfg") << folder.boxes.texts().join('|').toStdString();
    const int row = FindParameterIndex("0009") + 1;
    Model.Parameters->UPara.Cells(UP::Value, row) = "1234";
    main->setCommandEnabled(main->ParaSaveOverWrite, true);
    const QByteArray before = bytes(folder.file("f/c_copy.cfg"));

    // Save shows the file where it is; Enter, then Yes to the dialog's
    // question, writes it there.
    FileDialogUser user{QString(), QString()};
    ParaSaveOverWriteClick(*main);
    ASSERT_TRUE(user.worked());
    EXPECT_EQ(QDir(user.folderShown), QDir(folder.file("f")));
    EXPECT_EQ(user.nameShown, "c_copy.cfg");
    EXPECT_NE(bytes(folder.file("f/c_copy.cfg")), before);
    EXPECT_FALSE(QFile::exists(folder.file("f2/c_copy.cfg")));
    EXPECT_EQ(App.LoadFolder, folder.file("f"));
}

// A full path typed key by key into Open or Save As, with the current folder
// beside the one the file lies in: that file is opened or written, not a
// folder the dialog had selected on the way.
TEST_F(SaveAsDialog, AFullPathTypedKeyByKeyIsTheFileOpenedOrWritten)
{
    ASSERT_NO_FATAL_FAILURE(saveWriterUnitCopy());

    // The program was started from a folder beside the one holding the
    // file's folder, which has folders of its own before and after it.
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QDir root(top.path());
    for (const char *dir : {"a", "d/e", "d/f", "d/f2"})
        ASSERT_TRUE(root.mkpath(dir));
    ASSERT_TRUE(QFile::copy(folder.file("f/c_copy.cfg"), root.filePath("d/f/c_copy.cfg")));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root.filePath("a")));
    App.LoadFolder = root.filePath("d/f2");
    App.CurrentFileName.clear();
    {
        FileDialogUser user("All Files", root.filePath("d/f/c_copy.cfg"), FileDialogUser::Entry::KeyByKey);
        ParaOpenClick(*main);
        EXPECT_TRUE(user.worked());
    }
    EXPECT_EQ(App.CurrentFileName, "c_copy.cfg") << folder.boxes.texts().join('|').toStdString();
    // Save As takes a path typed so as well.
    App.LoadFolder = root.filePath("d/f2");
    {
        FileDialogUser user("Parameter Datas", root.filePath("d/f/typed.qvl"), FileDialogUser::Entry::KeyByKey);
        ParaSaveChangeNameClick(*main);
        EXPECT_TRUE(user.worked());
    }
    QDir::setCurrent(before);
    EXPECT_TRUE(QFile::exists(root.filePath("d/f/typed.qvl"))) << folder.boxes.texts().join('|').toStdString();
}

// A name longer than the folder's file system takes: the dialog says so,
// at Enter and at its Save button alike, and stays open for a shorter one;
// nothing is written.
TEST_F(SaveAsDialog, ANameTooLongIsSaidAndNothingIsWritten)
{
    const long most = ::pathconf(QFile::encodeName(App.LoadFolder).constData(), _PC_NAME_MAX);
    ASSERT_TRUE(most > 0 && most < 300) << most;
    const QStringList before = namesIn(App.LoadFolder);
    for (const bool pressSave : {false, true}) {
        SCOPED_TRACE(pressSave ? "the Save button" : "Enter");
        App.CurrentFileName = "start.qvl";
        folder.boxes.clear();
        // The user reads the box and leaves the dialog.
        bool stayedOpen = false;
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (dialog && !folder.boxes.shown.isEmpty()) {
                stayedOpen = true;
                dialog->reject();
            }
        });
        reader.start(5);
        FileDialogUser user("Parameter Datas", QString(300, u'a'));
        user.pressSave = pressSave;
        ParaSaveChangeNameClick(*main);
        ASSERT_TRUE(user.worked());
        EXPECT_TRUE(stayedOpen);
        ASSERT_FALSE(folder.boxes.shown.isEmpty());
        for (const QString &text : folder.boxes.texts()) {
            EXPECT_TRUE(text.startsWith(QString(40, u'a') + QChar(0x2026) + "\n\n")) << text.toStdString();
            EXPECT_TRUE(
                text.endsWith(QString::fromLocal8Bit(std::strerror(ENAMETOOLONG)) + QString(": 304 > %1").arg(most)))
                << text.toStdString();
        }
        EXPECT_EQ(namesIn(App.LoadFolder), before);
        EXPECT_EQ(App.CurrentFileName, "start.qvl");
    }
}

} // namespace
