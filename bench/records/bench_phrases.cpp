// The phrase window switching to a type of 1,000 phrases: from the click on the type until the grid has
// painted its rows. Runs on the offscreen platform unless a display is named. Prints the figures.
#include "DataModule.h"
#include "TempProgramFolder.h"
#include "uit_PhraseManage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempProgramFolder folder;
    TdmData data(folder.database());
    data.conData().transaction();
    data.Query(QStringLiteral("insert into phrasetype values (1, '一千条')"));
    data.Query(QStringLiteral("insert into phrasetype values (2, '一条')"));
    data.Query(QStringLiteral("insert into phrase (phrasetypeID, phrasetext) values (2, '只有一条')"));
    for (int i = 0; i < 1000; ++i)
        data.Query(
            QStringLiteral("insert into phrase (phrasetypeID, phrasetext) values (1, :t)"),
            {{QStringLiteral(":t"),
              QStringLiteral("尊敬的客户，您好！本店第%1期促销活动将于本周六开始，欢迎光临。").arg(i)}});
    data.conData().commit();

    TfrmPhraseManage window(data);
    window.resize(1024, 700);
    window.show();
    QTreeWidgetItem *root = window.trePhraseType->topLevelItem(0);
    double best = 1e9;
    double worst = 0;
    for (int round = 0; round < 20; ++round) {
        window.trePhraseType->setCurrentItem(root->child(1));
        QElapsedTimer timer;
        timer.start();
        window.trePhraseType->setCurrentItem(root->child(0));
        window.DBGrid1->viewport()->repaint();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        best = std::min(best, ms);
        worst = std::max(worst, ms);
    }
    std::printf(
        "1,000-phrase type shown: best %.1f ms, worst %.1f ms over 20 switches (goal < 50 ms), %d rows\n",
        best, worst, window.DBGrid1->model()->rowCount());
    return 0;
}
