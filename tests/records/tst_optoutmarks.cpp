/*
 * Builds a throwaway database with three customers in group 1, puts one number on the signed-in
 * account's opt-out list and another on a different account's list, then reads the contact model's
 * cells to check that only the row matching the current login's list carries the mark.
 */
#include "ContactListModel.h"
#include "DataModule.h"
#include "OptOutList.h"
#include "TempProgramFolder.h"
#include "TgParams.h"

#include <QtTest>

// The address book's grid marks the contacts on the signed-in account's opt-out list, and only those.
class TestOptOutMarks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listedContactsAreMarked()
    {
        TempProgramFolder folder;
        TdmData data(folder.database());
        // Resets the global parameters and then signs in as "demo"; the model judges the opt-out
        // lists against this login.
        gParams = TgParams{};
        gParams.LoginID = QStringLiteral("demo");
        // The second mobile is stored with spaces while the list below holds it without them, so
        // the expected mark shows the match ignores the spacing.
        for (const char *mobile : {"13800138000", "139 0013 9000", "13700137000"})
            data.Query(QStringLiteral(
                           "insert into customer (name, mobile, customergroupID) values ('客户', :m, '(1)')"),
                       {{QStringLiteral(":m"), QString::fromLatin1(mobile)}});
        OptOutList(data, QStringLiteral("demo")).Add(QStringLiteral("13900139000"), OptOutList::kManual);
        // Listed only for "other", so the third row must stay unmarked.
        OptOutList(data, QStringLiteral("other")).Add(QStringLiteral("13700137000"), OptOutList::kManual);

        ContactListModel model(data);
        model.Open(1, QueryField::Mobile, QueryOperator::Equal, QString());
        QCOMPARE(model.rowCount(), 3);
        QStringList marks;
        for (int row = 0; row < model.rowCount(); ++row)
            marks.append(model.data(model.index(row, 0)).toString());
        QCOMPARE(marks, (QStringList{"1", "2 已退订", "3"}));
        QVERIFY(
            model.data(model.index(1, 2), Qt::ToolTipRole).toString().contains(QStringLiteral("退订名单")));
        // The cell still shows the mobile as stored, spaces included.
        QCOMPARE(model.data(model.index(1, 2)).toString(), QStringLiteral("139 0013 9000"));
    }
};

QTEST_GUILESS_MAIN(TestOptOutMarks)
#include "tst_optoutmarks.moc"
