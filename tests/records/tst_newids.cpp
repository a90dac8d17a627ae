#include "AddressBook.h"
#include "DataModule.h"
#include "MessageFolders.h"
#include "NelvoError.h"
#include "NumberStore.h"
#include "PhraseLibrary.h"
#include "TempProgramFolder.h"
#include "TgParams.h"

#include <QtTest>

#include <QSet>

#include <functional>
#include <thread>

namespace {

enum class Kind
{
    Group,
    PhraseType,
    Folder
};

// Adds one row of the kind on this connection, with this desktop's counter, and returns its id.
int32_t add(Kind kind, TdmData &data, int32_t &counter, const QString &name)
{
    switch (kind) {
    case Kind::Group: {
        return AddressBook(data, &counter).AddGroup(name);
    }
    case Kind::PhraseType:
        return PhraseLibrary(data).AddType(name, counter).id;
    case Kind::Folder:
        return folders::CreateFolder(data, counter, name).smsfolderid;
    }
    return -1;
}

void seed(Kind kind, TdmData &data, int32_t id)
{
    const QString sql = kind == Kind::Group ? QStringLiteral("insert into customergroup values (:id, 'old')")
                        : kind == Kind::PhraseType
                            ? QStringLiteral("insert into phrasetype values (:id, 'old')")
                            : QStringLiteral("insert into smsfolder values (:id, 'old', 1)");
    data.Query(sql, {{QStringLiteral(":id"), id}});
}

} // namespace

Q_DECLARE_METATYPE(Kind)

// New groups, phrase types and folders take their ids from the database, whatever a desktop's config.ini
// counter says: a run killed before it stored the counter, or another desktop on the same database, must
// not make the next insert fail.
class NewIds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { gParams = TgParams{}; }

    void kinds_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("group") << Kind::Group;
        QTest::newRow("phrase type") << Kind::PhraseType;
        QTest::newRow("folder") << Kind::Folder;
    }

    void aCounterBehindTheTableStillAdds_data() { kinds_data(); }
    void aCounterBehindTheTableStillAdds()
    {
        QFETCH(Kind, kind);
        TempProgramFolder folder;
        TdmData data(folder.database());
        for (int32_t id : {10, 11, 12})
            seed(kind, data, id);
        // The counter a killed run left: it was never stored after ids 10 to 12 were handed out.
        int32_t counter = 10;
        QCOMPARE(add(kind, data, counter, QStringLiteral("新的")), 13);
        QCOMPARE(add(kind, data, counter, QStringLiteral("又一个")), 14);
        // Still written for older clients, and never behind the table.
        QCOMPARE(counter, 15);
    }

    // Two desktops on one database, each with the same counter in its own config.ini.
    void twoDesktopsSharingTheDatabaseTakeDifferentIds_data() { kinds_data(); }
    void twoDesktopsSharingTheDatabaseTakeDifferentIds()
    {
        QFETCH(Kind, kind);
        TempProgramFolder folder;
        TdmData first(folder.database());
        TdmData second(folder.database());
        int32_t firstCounter = 50, secondCounter = 50;
        const int32_t a = add(kind, first, firstCounter, QStringLiteral("甲"));
        const int32_t b = add(kind, second, secondCounter, QStringLiteral("乙"));
        const int32_t c = add(kind, first, firstCounter, QStringLiteral("丙"));
        QCOMPARE(QList<int32_t>({a, b, c}), QList<int32_t>({a, a + 1, a + 2}));
        QVERIFY(a >= 10);
    }

    // Two desktops adding at the same moment, each on its own connection: on a server both can read the
    // same highest id; neither may fail nor take the other's.
    void desktopsAddingAtOnceTakeDifferentIds_data() { kinds_data(); }
    void desktopsAddingAtOnceTakeDifferentIds()
    {
        QFETCH(Kind, kind);
        TempProgramFolder folder;
        const DatabaseSettings database = folder.database();
        constexpr int perDesktop = 40;
        QList<int32_t> ids[2];
        QString failures[2];
        const auto desktop = [&](int which) {
            TdmData data(database);
            int32_t counter = 50;
            try {
                for (int i = 0; i < perDesktop; ++i)
                    ids[which] << add(kind, data, counter, QStringLiteral("桌面%1-%2").arg(which).arg(i));
            } catch (const nelvo::Error &error) {
                failures[which] = error.text();
            }
        };
        std::thread first(desktop, 0);
        std::thread second(desktop, 1);
        first.join();
        second.join();
        QVERIFY2(failures[0].isEmpty(), qPrintable(failures[0]));
        QVERIFY2(failures[1].isEmpty(), qPrintable(failures[1]));
        const QSet<int32_t> distinct(ids[0].begin(), ids[0].end());
        QCOMPARE(distinct.size() + QSet<int32_t>(ids[1].begin(), ids[1].end()).size(), 2 * perDesktop);
        QVERIFY(!distinct.intersects(QSet<int32_t>(ids[1].begin(), ids[1].end())));
    }

    // Two desktops filling the address book at the same moment: each makes a group and files contacts
    // in it and in a group both use. Every contact keeps a key of its own and its groups.
    void desktopsAddingContactsAtOnceLoseNone()
    {
        TempProgramFolder folder;
        const DatabaseSettings database = folder.database();
        int shared = 0;
        {
            TdmData data(database);
            int32_t counter = 0;
            shared = AddressBook(data, &counter).AddGroup(QStringLiteral("共同客户"));
        }
        constexpr int perDesktop = 60;
        QList<qint64> keys[2];
        int groups[2] = {0, 0};
        QString failures[2];
        const auto desktop = [&](int which) {
            TdmData data(database);
            int32_t counter = 0;
            AddressBook book(data, &counter);
            try {
                groups[which] = book.AddGroup(QStringLiteral("桌面%1的客户").arg(which));
                const QString membership = AddressBook::Marker(groups[which]) + AddressBook::Marker(shared);
                for (int i = 0; i < perDesktop; ++i)
                    keys[which] << book.AddContact({QStringLiteral("客户%1-%2").arg(which).arg(i),
                                                    QString::number(13800000000LL + which * 1000 + i)},
                                                   membership);
            } catch (const nelvo::Error &error) {
                failures[which] = error.text();
            }
        };
        std::thread first(desktop, 0);
        std::thread second(desktop, 1);
        first.join();
        second.join();
        QVERIFY2(failures[0].isEmpty(), qPrintable(failures[0]));
        QVERIFY2(failures[1].isEmpty(), qPrintable(failures[1]));
        QVERIFY(groups[0] != groups[1]);
        QSet<qint64> distinct(keys[0].begin(), keys[0].end());
        distinct.unite(QSet<qint64>(keys[1].begin(), keys[1].end()));
        QCOMPARE(distinct.size(), 2 * perDesktop);

        TdmData data(database);
        AddressBook book(data);
        QCOMPARE(book.MemberCount(groups[0]), perDesktop);
        QCOMPARE(book.MemberCount(groups[1]), perDesktop);
        QCOMPARE(book.MemberCount(shared), 2 * perDesktop);
        QCOMPARE(book.Mobiles(shared).size(), 2 * perDesktop);
    }

    void theFirstOwnIdIsTen_data() { kinds_data(); }
    void theFirstOwnIdIsTen()
    {
        QFETCH(Kind, kind);
        TempProgramFolder folder; // the shipped database: built-in folders 1 to 3, nothing else
        TdmData data(folder.database());
        int32_t counter = 0;
        QCOMPARE(add(kind, data, counter, QStringLiteral("第一个")), 10);
        QCOMPARE(counter, 11);
    }
};

QTEST_MAIN(NewIds)
#include "tst_newids.moc"
