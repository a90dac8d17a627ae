#include "DataModule.h"
#include "NumberStore.h"
#include "ProgramFolder.h"
#include "SendRecords.h"
#include "TempProgramFolder.h"

#include <QtTest>

// The marks of an interrupted send's records live in the database, the journals that name them on the
// sending desktop's own disk. Two desktops sharing the database may give journals one name: each sees and
// forgets only its own marks.
class TestSendRecordMarks : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_mine;
    std::unique_ptr<TempProgramFolder> m_theirs;
    std::unique_ptr<TdmData> m_data;

    void actAs(const TempProgramFolder &desktop) { nelvo::setProgramFolder(desktop.bin()); }

    void record(const QString &journal, int part, const QString &kind)
    {
        NumberStore numbers;
        numbers.append(u"13800138000");
        SendRecord row;
        row.loginId = QStringLiteral("demo");
        row.numbers = &numbers;
        row.text = QStringLiteral("你好");
        WriteSendRecord(*m_data, row, {journal, part, kind});
    }

    using Kinds = QMap<int, QSet<QString>>;

private Q_SLOTS:
    void init()
    {
        m_mine = std::make_unique<TempProgramFolder>();
        m_theirs = std::make_unique<TempProgramFolder>(TempProgramFolder::Config);
        m_data = std::make_unique<TdmData>(m_mine->database()); // one database, two desktops
    }
    void cleanup()
    {
        m_data.reset();
        m_theirs.reset();
        m_mine.reset();
    }

    void eachDesktopKeepsItsOwnMarks()
    {
        const QString name = QStringLiteral("20261201080000000-4242.journal");
        actAs(*m_mine);
        record(name, 0, QStringLiteral("succ"));
        actAs(*m_theirs);
        QCOMPARE(RecordedKinds(*m_data, name), Kinds{});
        record(name, 1, QStringLiteral("fail"));
        // Their recovery finds no journal of that name left on their disk: only their mark goes.
        ForgetOrphanRecordMarks(*m_data, {});
        QCOMPARE(RecordedKinds(*m_data, name), Kinds{});

        actAs(*m_mine);
        QCOMPARE(RecordedKinds(*m_data, name), (Kinds{{0, {QStringLiteral("succ")}}}));
        ForgetRecordMarks(*m_data, name);
        QCOMPARE(RecordedKinds(*m_data, name), Kinds{});
    }

    // Marks written before the keys named the desktop are still read and forgotten by the journal's name.
    // Left behind without their journal, they go at recovery only on a file of the desktop's own: on a
    // server they may be another desktop's.
    void marksOfEarlierVersionsStayReadable()
    {
        actAs(*m_mine);
        m_data->ExecuteText(QStringLiteral("insert into sendjournal (journal, part, kind) values "
                                           "('old.journal', 1, 'fail'), ('gone.journal', 0, 'succ')"));
        QCOMPARE(RecordedKinds(*m_data, QStringLiteral("old.journal")),
                 (Kinds{{1, {QStringLiteral("fail")}}}));
        ForgetOrphanRecordMarks(*m_data, {QStringLiteral("old.journal")});
        QCOMPARE(RecordedKinds(*m_data, QStringLiteral("gone.journal")).isEmpty(), !m_data->IsServer());
        ForgetRecordMarks(*m_data, QStringLiteral("old.journal"));
        QCOMPARE(RecordedKinds(*m_data, QStringLiteral("old.journal")), Kinds{});
    }
};

QTEST_GUILESS_MAIN(TestSendRecordMarks)
#include "tst_sendrecordmarks.moc"
