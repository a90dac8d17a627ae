// Spreadsheet messages: the import of 100,000 rows through the page and its import window (goal: under
// 2 s from the press to the committed rows, progress shown), and the send of 1,000 rows through the
// engine against the loopback service (goal: wall time at most 1.01 x the 200 s that the gateway
// library's 200 ms pause before each request sets, and under 1 s of CPU for the engine itself: the
// process less the facade and the gateway library, which are measured apart afterwards).
//   bench_rowsending [import|send [ROWS]]   both when no case is named; ROWS 1,000 unless given

#include "DataModule.h"
#include "FakeServiceProcess.h"
#include "MessageRows.h"
#include "RowSender.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "Workbook.h"
#include "uit_ExcelSMS.h"
#include "uit_Import.h"
#include "webService.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct CpuTime
{
    double user = 0;
    double system = 0;
};

CpuTime cpuTime()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6,
            double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6};
}

void setAccount()
{
    gParams = TgParams{};
    gParams.LoginID = QStringLiteral("demo");
    gParams.AccountPwd = QStringLiteral("demo123");
    gParams.OnlineFlag = 1;
    gParams.SmsLengths = {70, 70, 70, 56};
}

int benchImport()
{
    constexpr int kRows = 100000;
    TempProgramFolder folder;
    setAccount();
    const QString file = folder.root() + QStringLiteral("/rows.xlsx");
    {
        nelvo::Workbook book;
        nelvo::Worksheet &sheet = book.sheet(1);
        sheet.setText(1, 1, QStringLiteral("手机号码"));
        sheet.setText(1, 2, QStringLiteral("短信内容"));
        for (int r = 2; r <= kRows + 1; ++r) {
            sheet.setText(r, 1, QString::number(13800000000LL + r));
            sheet.setText(r, 2, QStringLiteral("尊敬的客户%1，您的订单已发货，请注意查收。").arg(r));
        }
        book.saveAs(file);
    }
    TwebInterFace web(TwebInterFace::StatusPanel{}, QStringLiteral(NELVO_GATEWAY_LIBRARY));
    TdmData data(folder.database());
    TfrmExcelSMS page(web, data);
    page.resize(1000, 700);
    page.show();
    ScriptedPrompts *prompts = ScriptedPrompts::install();
    prompts->queueText(file);

    QElapsedTimer timer;
    timer.start();
    page.btnDelete->click();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    std::printf("import of %d rows (.xlsx) through the page: %d rows in the grid, progress %s\n", kRows,
                page.DBGrid1->model()->rowCount(), qUtf8Printable(page.frmAddressImport->lblImport->text()));
    std::printf("press to rows committed and shown  %7.3f s  (goal < 2 s)\n", seconds);
    return page.DBGrid1->model()->rowCount() == kRows ? 0 : 1;
}

int benchSend(int kRows)
{
    const double kFloor = kRows * 0.2;
    TempProgramFolder folder;
    setAccount();
    FakeServiceProcess service({QStringLiteral("--balance"), QStringLiteral("100000")});
    if (!service.start())
        return 1;
    service.exportGatewayAddress();
    TwebInterFace web(TwebInterFace::StatusPanel{}, QStringLiteral(NELVO_GATEWAY_LIBRARY));
    TdmData data(folder.database());
    {
        data.conData().transaction();
        PendingRowWriter writer(data, gParams.LoginID);
        for (int i = 0; i < kRows; ++i)
            writer.Append(QString::number(13800000000LL + i * 7),
                          QStringLiteral("周末促销，第%1位客户八折").arg(i));
        data.conData().commit();
    }

    const CpuTime cpuBefore = cpuTime();
    QElapsedTimer timer;
    timer.start();
    RowSendOptions options;
    options.account = {gParams.LoginID, gParams.AccountPwd};
    const RowSendReport report = RowSender(web, data).SendPending(options);
    const double wall = double(timer.nsecsElapsed()) / 1e9;
    const CpuTime cpuAfter = cpuTime();
    const double user = cpuAfter.user - cpuBefore.user;
    const double system = cpuAfter.system - cpuBefore.system;

    const qsizetype journaled = service.journal().size();

    // The gateway library and the facade on their own, so that the engine's share can be told apart.
    const int calibration = std::min(kRows, 100);
    const CpuTime facadeBefore = cpuTime();
    for (int i = 0; i < calibration; ++i)
        web.SubmitSMS({gParams.LoginID, gParams.AccountPwd}, QString::number(13900000000LL + i * 7),
                      QStringLiteral("周末促销，第%1位客户八折").arg(i), QString());
    const CpuTime facadeAfter = cpuTime();
    const double facadePerRequest =
        (facadeAfter.user - facadeBefore.user + facadeAfter.system - facadeBefore.system) / calibration;

    std::printf("send of %d rows, one request each: %d sent, %d failed, %d unknown, %lld journaled\n", kRows,
                report.sent, report.failed, report.unknown, static_cast<long long>(journaled));
    std::printf("wall time   %8.3f s\n", wall);
    std::printf("floor       %8.3f s  (%d requests x 200 ms)\n", kFloor, kRows);
    std::printf("wall/floor  %8.4f    (goal <= 1.01)\n", wall / kFloor);
    std::printf("process CPU %8.3f s  (user %.3f s, system %.3f s: engine, facade, gateway library, database "
                "and its disk writes)\n",
                user + system, user, system);
    std::printf("facade and gateway library alone %.3f ms a request (%d requests measured apart)\n",
                facadePerRequest * 1000, calibration);
    std::printf(
        "engine's own CPU %8.3f s  (process CPU less %d requests through the facade alone; goal < 1 s)\n",
        user + system - facadePerRequest * kRows, kRows);
    return report.sent == kRows ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    int failed = 0;
    if (which.isEmpty() || which == QLatin1String("import"))
        failed |= benchImport();
    if (which.isEmpty() || which == QLatin1String("send"))
        failed |= benchSend(argc > 2 ? std::atoi(argv[2]) : 1000);
    return failed;
}
