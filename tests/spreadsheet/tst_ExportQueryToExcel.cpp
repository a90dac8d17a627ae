/*
 * Tests ExportQueryCommand and ExportQueryToFile against an in-memory SQLite database that
 * initTestCase fills once. The command asks for a target through the scripted save dialog, runs
 * the SQL on the caller's QSqlQuery and writes the rows as xls, xlsx or csv according to the
 * chosen name. Each slot queues the dialog's answer in ScriptedPrompts before the call, then reads
 * the file back with Workbook::open and checks the query's state and the prompts shown.
 * ExportQueryToFile is the dialog-free path, where an ExistingFile value decides what happens to a
 * file already present.
 */
#include "ExportQueryCommand.h"
#include "ExportQueryToExcel.h"
#include "IndependentReader.h"
#include "ScriptedPrompts.h"
#include "SpreadsheetError.h"
#include "Workbook.h"

#include <QFile>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// "where 1=2" returns no rows, so the export holds only the title row taken from the column
// aliases.
const QString templateSql =
    QStringLiteral("SELECT sendlist as 手机号码,sendtext as 短信内容  FROM smssendList   where 1=2");
const QString contactsSql =
    QStringLiteral("SELECT name as 姓名, sex as 性别, mobile as 手机号码 FROM customer");

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The shared export: the window's dialog and overwrite question, the query left on the result, the file.
class ExportQuery : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ScriptedPrompts *m_prompts = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // Adding the default connection lets each QSqlQuery made without a database argument use
        // it; the in-memory database lives as long as that connection stays open.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE smssendList (sendlist TEXT, sendtext TEXT)")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE customer (name TEXT, sex TEXT, mobile TEXT)")));
        // The leading zero in '013912345678' checks that the mobile column is written as text and
        // the zero is kept.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO customer VALUES ('张三', '男', '013912345678'), "
                                      "('李四', '女', '13800138000')")));
    }

    // Re-installed for each slot, so shown() counts only this slot's dialogs.
    void init() { m_prompts = ScriptedPrompts::install(); }

    void writesTheChosenFormat_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("xls") << QStringLiteral("contacts.xls");
        QTest::newRow("xlsx") << QStringLiteral("contacts.xlsx");
        QTest::newRow("csv") << QStringLiteral("contacts.csv");
    }

    void writesTheChosenFormat()
    {
        QFETCH(QString, fileName);
        const QString path = m_dir.filePath(fileName);
        // The queued path becomes the save dialog's answer.
        m_prompts->queueText(path);
        QSqlQuery query;
        QVERIFY(ExportQueryCommand(contactsSql, QStringLiteral("导出通讯录"), query));

        QCOMPARE(m_prompts->shown().size(), 1);
        const ScriptedPrompts::Shown &dialog = m_prompts->shown().first();
        QCOMPARE(dialog.kind, QStringLiteral("saveFile"));
        QCOMPARE(dialog.caption, QStringLiteral("导出通讯录"));
        // The filter list must start with the xls filter and also offer xlsx and csv.
        QVERIFY(dialog.text.startsWith(QStringLiteral("Excel 文件 (*.xls);;")));
        QVERIFY(dialog.text.contains(QStringLiteral("(*.xlsx)")) &&
                dialog.text.contains(QStringLiteral("(*.csv)")));
        // The query is left active on the export SQL, ready for the caller to use.
        QVERIFY(query.isActive());
        QCOMPARE(query.lastQuery(), contactsSql);

        nelvo::Workbook written = nelvo::Workbook::open(path);
        const nelvo::Worksheet &sheet = written.sheet(1);
        // Row 1 holds the column aliases; row 2 is the first customer with the leading zero kept.
        QCOMPARE(sheet.text(1, 3), QStringLiteral("手机号码"));
        QCOMPARE(sheet.text(2, 3), QStringLiteral("013912345678"));
        QCOMPARE(sheet.text(3, 1), QStringLiteral("李四"));
        const QByteArray head = contents(path).left(4);
        // A csv has no signature and goes to no independent reader, so its checks end here.
        if (fileName.endsWith(QLatin1String(".csv")))
            return;
        // These are the zip local-header signature for xlsx and the compound-file signature for
        // xls.
        QCOMPARE(head, fileName.endsWith(QLatin1String(".xlsx")) ? QByteArray("PK\x03\x04")
                                                                 : QByteArray("\xD0\xCF\x11\xE0"));
        if (independentPython().isEmpty())
            QSKIP("python3 is not installed");
        // The independent reader must see the first sheet named sheet1 and column C in the "@"
        // text format.
        const QJsonObject theirs =
            readWithIndependentReader(path).value(QStringLiteral("sheets")).toArray().at(0).toObject();
        QCOMPARE(theirs.value(QStringLiteral("name")).toString(), QStringLiteral("sheet1"));
        QCOMPARE(theirs.value(QStringLiteral("columnCFormat")).toString(), QStringLiteral("@"));
    }

    void templateHasTheTitleRowOnly()
    {
        const QString path = m_dir.filePath(QStringLiteral("template.xls"));
        m_prompts->queueText(path);
        QSqlQuery query;
        QVERIFY(ExportQueryCommand(templateSql, QString(), query));
        nelvo::Workbook written = nelvo::Workbook::open(path);
        QCOMPARE(written.sheet(1).lastUsedCell().row, 1);
        QCOMPARE(written.sheet(1).text(1, 1), QStringLiteral("手机号码"));
        QCOMPARE(written.sheet(1).text(1, 2), QStringLiteral("短信内容"));
    }

    void cancelRunsNothing()
    {
        // On cancel the command returns false, shows one dialog and leaves the caller's query on
        // its previous SQL.
        m_prompts->queueCancel();
        QSqlQuery query;
        QVERIFY(query.exec(QStringLiteral("SELECT 1")));
        QVERIFY(!ExportQueryCommand(contactsSql, QString(), query));
        QCOMPARE(query.lastQuery(), QStringLiteral("SELECT 1"));
        QCOMPARE(m_prompts->shown().size(), 1);
    }

    // The save dialog asked about the existing file before it handed it back: the command asks nothing
    // more and replaces it.
    void anExistingFileChosenInTheDialogIsReplaced()
    {
        const QString path = m_dir.filePath(QStringLiteral("existing.xls"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old contents");
        }
        m_prompts->queueText(path);
        QSqlQuery query;
        QVERIFY(ExportQueryCommand(contactsSql, QString(), query));
        QCOMPARE(m_prompts->shown().size(), 1);
        QCOMPARE(nelvo::Workbook::open(path).sheet(1).text(3, 1), QStringLiteral("李四"));
        QVERIFY(query.isActive());
        // Apart from the single dialog, only the replaced file remains, with no leftover file
        // sharing its name as a prefix.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("existing.xls*")}, QDir::Files),
                 QStringList{QStringLiteral("existing.xls")});
    }

    // Without a person to ask, the caller's choice decides about an existing file, and nothing is asked.
    void existingFileFollowsTheCallersChoice_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("keep") << false;
        QTest::newRow("replace") << true;
    }

    void existingFileFollowsTheCallersChoice()
    {
        QFETCH(bool, replace);
        const QString path = m_dir.filePath(QStringLiteral("chosen.xlsx"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("old contents");
        }
        QSqlQuery query;
        QVERIFY(query.exec(QStringLiteral("SELECT 1")));
        // Keep returns FileExists and leaves the file and the query as they were; Replace runs the
        // SQL and rewrites the file; neither shows a prompt.
        const ExportOutcome outcome =
            ExportQueryToFile(path, replace ? ExistingFile::Replace : ExistingFile::Keep, contactsSql, query);
        QCOMPARE(outcome, replace ? ExportOutcome::Written : ExportOutcome::FileExists);
        QCOMPARE(contents(path) == "old contents", !replace);
        QCOMPARE(query.lastQuery(), replace ? contactsSql : QStringLiteral("SELECT 1"));
        QVERIFY(m_prompts->shown().isEmpty());
        if (replace)
            QCOMPARE(nelvo::Workbook::open(path).sheet(1).text(3, 1), QStringLiteral("李四"));
    }

    // A failing export reaches the caller and leaves the file it was to replace whole, in every format.
    void aFailedExportKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("xls") << "broken.xls";
        QTest::newRow("xlsx") << "broken.xlsx";
        QTest::newRow("csv") << "broken.csv";
    }
    void aFailedExportKeepsTheOldFile()
    {
        QFETCH(QString, name);
        const QString path = m_dir.filePath(name);
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old contents");
        }
        m_prompts->queueText(path);
        QSqlQuery query;
        QVERIFY_THROWS_EXCEPTION(
            nelvo::SpreadsheetError,
            ExportQueryCommand(QStringLiteral("SELECT nothing FROM nowhere"), QString(), query));
        // The old file is unchanged, and no partial file with the same prefix is left beside it.
        QCOMPARE(contents(path), QByteArray("old contents"));
        QCOMPARE(QDir(m_dir.path()).entryList({name + QLatin1Char('*')}, QDir::Files), QStringList{name});
    }
};

QTEST_GUILESS_MAIN(ExportQuery)
#include "tst_ExportQueryToExcel.moc"
