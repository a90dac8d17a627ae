// The address book with 100,000 contacts: the import from .xls and from .xlsx (from the press of
// "导入通讯录" to the last row committed, the import window updating every ten rows), showing the group
// of 100,000, Ctrl+A over it, and the numbers of the whole group into a recipient list. Prints the
// figures; asserts nothing. Runs on whatever platform Qt picks (offscreen without a display).

#include "ContactListModel.h"
#include "DataModule.h"
#include "MessageComposer.h"
#include "RecipientListModel.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "Workbook.h"
#include "uit_AddressManager.h"
#include "uit_Import.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>

namespace {

constexpr int kContacts = 100000;

double ms(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The layout of "导出本组通讯录": every contact in group "大客户", mobiles as text with a few leading zeros.
void writeContacts(const QString &path)
{
    nelvo::Workbook book;
    nelvo::Worksheet &sheet = book.sheet(1);
    const QStringList titles = {"姓名", "组名", "性别", "生日", "手机号", "职位", "地址", "邮编", "公司"};
    for (int c = 0; c < titles.size(); ++c)
        sheet.setText(1, c + 1, titles[c]);
    // As an export writes it: in .xls the rows past 65,536 go on in a second sheet under the same titles.
    sheet.setTitleRows(1);
    for (int i = 0; i < kContacts; ++i) {
        const int r = i + 2;
        sheet.setText(r, 1, QStringLiteral("联系人%1").arg(i));
        sheet.setText(r, 2, QStringLiteral("大客户"));
        sheet.setText(r, 3, i % 2 ? QStringLiteral("男") : QStringLiteral("女"));
        sheet.setText(r, 4, QStringLiteral("1980-%1-%2").arg(i % 12 + 1).arg(i % 28 + 1));
        sheet.setText(r, 5,
                      i % 10 ? QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'))
                             : QStringLiteral("0%1").arg(i, 11, 10, QLatin1Char('0')));
        sheet.setText(r, 6, QStringLiteral("经理"));
        sheet.setText(r, 7, QStringLiteral("北京市海淀区中关村大街%1号").arg(i % 500));
        sheet.setText(r, 8, QStringLiteral("100080"));
        sheet.setText(r, 9, QStringLiteral("某某科技有限公司"));
    }
    book.saveAs(path);
}

struct Figures
{
    double import = 0;
    double read = 0;
    int stored = 0;
    QString label;
    double show = 0;
    double selectAll = 0;
    double wholeGroup = 0;
    qsizetype listed = 0;
};

Figures run(const QString &file)
{
    Figures f;
    TempProgramFolder folder;
    TdmData data(folder.database());
    gParams = TgParams{};
    gParams.cgroupsequence = 10;
    ScriptedPrompts *prompts = ScriptedPrompts::install();
    TfrmAddressManage book(data);
    book.resize(1000, 700);
    book.show();
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    nelvo::Workbook::open(file);
    f.read = ms(timer);

    prompts->queueText(file);
    timer.restart();
    book.btnEmport->click();
    f.import = ms(timer);
    f.label = book.frmAddressImport->lblImport->text();
    QSqlQuery count = data.Query(QStringLiteral("select count(*) from customer"));
    count.next();
    f.stored = count.value(0).toInt();

    // The group is selected after the import; show it again from the root, as a click would.
    QTreeWidgetItem *root = book.treAddressGroup->topLevelItem(0);
    book.treAddressGroup->setCurrentItem(root);
    timer.restart();
    book.treAddressGroup->setCurrentItem(root->child(0));
    QApplication::processEvents();
    f.show = ms(timer);

    timer.restart();
    book.grdAddress->setFocus();
    QTest::keyClick(book.grdAddress, Qt::Key_A, Qt::ControlModifier);
    f.selectAll = ms(timer);

    // "发短信" on the group: what the main window does with the numbers the book hands it.
    MessageComposer composer({70, 70, 70, 56}, 70);
    RecipientListModel list(composer);
    book.SendNumbers = [&](NumberStore numbers) { list.AddBulk(std::move(numbers)); };
    timer.restart();
    book.N4->trigger();
    f.wholeGroup = ms(timer);
    f.listed = list.Count();
    book.frmAddressImport->hide();
    return f;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    std::printf("platform: %s, contacts: %d\n", qPrintable(QApplication::platformName()), kContacts);
    for (const char *name : {"contacts.xls", "contacts.xlsx"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        writeContacts(path);
        const Figures f = run(path);
        std::printf("\n%s\n", name);
        std::printf("  import, press to commit  %8.1f ms  (goal < 1500 ms)  %d stored, label %s\n", f.import,
                    f.stored, qPrintable(f.label));
        std::printf("  of which reading the file  %6.1f ms  (measured apart)\n", f.read);
        std::printf("  show the group           %8.1f ms  (goal < 100 ms)\n", f.show);
        std::printf("  Ctrl+A over the group    %8.1f ms\n", f.selectAll);
        std::printf("  whole group to the list  %8.1f ms  (goal < 500 ms)  %lld numbers\n", f.wholeGroup,
                    static_cast<long long>(f.listed));
    }
    return 0;
}
