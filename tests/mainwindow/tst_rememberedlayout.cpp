/*
 * Checks that window layouts kept by RememberedLayout come back when the window is built again:
 * the opt-out list's size and sort order, the history picker's column width, and a stored geometry
 * larger than the screen. Each case uses a fresh TempProgramFolder and TdmData. Before every case,
 * init resets gParams and sets LoginID to "demo", and layouts are kept per login, as the settings
 * key "demo/frmOptOutList/geometry" shows. Each window is closed and destroyed inside an inner
 * scope before the second instance is built and checked.
 */
#include "DataModule.h"
#include "OptOutList.h"
#include "RememberedLayout.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "uit_OptOutList.h"
#include "uit_SMSHistory.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSettings>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

namespace {

// Reads column 0 of each row in display order, so the list shows the sort the grid applied.
QStringList numbersShown(const QTableWidget *grid)
{
    QStringList out;
    for (int row = 0; row < grid->rowCount(); ++row)
        out.append(grid->item(row, 0)->text());
    return out;
}

} // namespace

// What the user made of a window (its size and place, column widths, the sorted column) comes back when
// the window opens again, for the same account; a window remembered larger than the screen is fitted.
class TestRememberedLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // LoginID is set before each case because layouts are stored under the login.
    void init()
    {
        ScriptedPrompts::install();
        gParams = TgParams{};
        gParams.LoginID = QStringLiteral("demo");
    }

    void sizeAndSortSurviveAReopen()
    {
        TempProgramFolder folder;
        TdmData data(folder.database());
        OptOutList list(data, gParams.LoginID);
        for (const char *number : {"13800138000", "075512345678", "95555"})
            QVERIFY(list.Add(QString::fromLatin1(number), OptOutList::kManual));
        // Ascending order compares the numbers as text, character by character: "075512345678" <
        // "13800138000" < "95555".
        const QStringList byNumber{QStringLiteral("075512345678"), QStringLiteral("13800138000"),
                                   QStringLiteral("95555")};
        {
            TfrmOptOutList window(data, gParams.LoginID);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.resize(700, 420);
            QHeaderView *titles = window.grdOptOut->horizontalHeader();
            // A point 5 px inside the first section's title, halfway down the header.
            const QPoint onNumberTitle(titles->sectionViewportPosition(0) + 5, titles->height() / 2);
            QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, onNumberTitle);
            QCOMPARE(numbersShown(window.grdOptOut), byNumber);
            // The first click sorts ascending and the second sorts descending, which is the state
            // that must survive.
            QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, onNumberTitle);
            QCOMPARE(titles->sortIndicatorOrder(), Qt::DescendingOrder);
            window.close();
        }
        TfrmOptOutList again(data, gParams.LoginID);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.size(), QSize(700, 420));
        // Retried, since the sort may be restored after the window is first shown.
        QTRY_COMPARE(again.grdOptOut->horizontalHeader()->sortIndicatorSection(), 0);
        QCOMPARE(again.grdOptOut->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QStringList descending = byNumber;
        std::reverse(descending.begin(), descending.end());
        QCOMPARE(numbersShown(again.grdOptOut), descending);
        again.close();

        // Another account at the same desk has its own layouts.
        gParams.LoginID = QStringLiteral("other");
        QVERIFY(!nelvo::HasRememberedGeometry(QStringLiteral("frmOptOutList")));
        gParams.LoginID = QStringLiteral("demo");
        QVERIFY(nelvo::HasRememberedGeometry(QStringLiteral("frmOptOutList")));
    }

    void columnWidthsSurviveAReopen()
    {
        TempProgramFolder folder;
        TdmData data(folder.database());
        int fitted = 0;
        {
            TfrmSMSHistory picker(data);
            picker.show();
            QVERIFY(QTest::qWaitForWindowExposed(&picker));
            // The width the picker chose itself, before the user changes it.
            fitted = picker.DBGrid1->columnWidth(0);
            QVERIFY(fitted > 0);
            // Widened by 57 px so the restored width cannot be confused with the fitted one.
            picker.DBGrid1->horizontalHeader()->resizeSection(0, fitted + 57);
            picker.close();
        }
        TfrmSMSHistory again(data);
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTRY_COMPARE(again.DBGrid1->columnWidth(0), fitted + 57);
        // The user's width holds when the picker queries again.
        again.btnQueryClick();
        QCOMPARE(again.DBGrid1->columnWidth(0), fitted + 57);
    }

    void windowLargerThanTheScreenIsFitted()
    {
        TempProgramFolder folder;
        TdmData data(folder.database());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        {
            // Remembered on a larger screen, partly beyond this one's right edge.
            QSettings settings(nelvo::RememberedLayoutFile(), QSettings::IniFormat);
            // Geometry is stored as "x,y,w,h". On a 1920×1080 screen at the origin this gives
            // x=1819, y=10 and a 2520×1480 window.
            settings.setValue(QStringLiteral("demo/frmOptOutList/geometry"), QStringLiteral("%1,%2,%3,%4")
                                                                                 .arg(screen.right() - 100)
                                                                                 .arg(screen.top() + 10)
                                                                                 .arg(screen.width() + 600)
                                                                                 .arg(screen.height() + 400));
        }
        TfrmOptOutList window(data, gParams.LoginID);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto text = [](const QRect &r) {
            return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        QVERIFY2(screen.contains(window.frameGeometry()),
                 qPrintable(text(window.frameGeometry()) + QStringLiteral(" on ") + text(screen)));
        // The window, frame included, is shrunk to exactly the available screen size and moved
        // fully onto it.
        QCOMPARE(window.frameGeometry().size(), screen.size());
    }
};

QTEST_MAIN(TestRememberedLayout)
#include "tst_rememberedlayout.moc"
