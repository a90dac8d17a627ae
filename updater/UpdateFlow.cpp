/*
 * Drives one update run started by the window's Next button. It reads the version and proxy
 * settings, asks the web service for the package address, and offers a package left by an earlier
 * run. Otherwise it measures the package, downloads it to a ".part" file, checks its size, records
 * it, stops running clients and opens it. Progress goes to an UpdateView: row 0 is the connection
 * step, row 1 the download step, and later rows are appended. Public fields carry state between
 * steps: Connect fills the proxy fields and PackageURL, QuerySize sets PackageSize and Download
 * sets PackageName.
 */
#include "UpdateFlow.h"

#include "ClientProcesses.h"
#include "IniFile.h"
#include "NelvoError.h"
#include "PackageLaunch.h"
#include "PackageName.h"
#include "PackageTransfer.h"
#include "ProgramFolder.h"
#include "Prompts.h"
#include "UpdateRecord.h"
#include "UpdaterWebService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace updater {

const QString TUpdateFlow::ClientProgram = QStringLiteral("Nelvodesk");

namespace {

const QString application = QStringLiteral("Application");

void warn(const QString &text)
{
    nelvo::prompts().message(QStringLiteral("警告"), text, nelvo::Prompts::Icon::Warning);
}

void inform(const QString &text)
{
    nelvo::prompts().message(QStringLiteral("信息"), text, nelvo::Prompts::Icon::Information);
}

} // namespace

TUpdateFlow::TUpdateFlow(UpdateView &view, const QString &appDir) : AppDir(appDir), m_view(view)
{
    // With the trailing "/", AppDir + ClientProgram needs no separator check; "C:/app" becomes
    // "C:/app/".
    if (!AppDir.endsWith(QLatin1Char('/')))
        AppDir += QLatin1Char('/');
}

QString TUpdateFlow::ConfigFile() const
{
    return nelvo::DataFolderOf(AppDir) + QStringLiteral("ini/config.ini");
}

QString TUpdateFlow::UpdateFolder() const
{
    // Cleaned and given a trailing "/", so PackagePath can append the bare name.
    return QDir::cleanPath(nelvo::resolvePath(nelvo::DataFolderOf(AppDir) + QStringLiteral("update"))) +
           QLatin1Char('/');
}

QString TUpdateFlow::PackagePath() const
{
    return UpdateFolder() + PackageName;
}

void TUpdateFlow::FormCreate()
{
    // mkpath also makes missing parents; its result is unchecked, so a folder that cannot be made
    // shows up later when the part file fails to open.
    QDir().mkpath(UpdateFolder());
}

void TUpdateFlow::Run()
{
    // Nothing may be pressed or closed while the service is asked.
    m_view.SetButtons(false, false);
    // Only nelvo::Error is caught; both buttons come back so the user can retry or leave.
    try {
        Connect();
    } catch (const nelvo::Error &error) {
        m_view.SetButtons(true, true);
        m_view.ReportError(error.text());
        return;
    }
    // True whenever a pending package took over, even if the user kept the clients, so no new
    // version is fetched on that run.
    if (RunPendingPackage())
        return;
    m_view.SetRowImage(0, UpdateView::Done);

    QuerySize();
    // 0 also stands for "no usable size", so an empty package stops here too; with Next disabled
    // the error page is final and only Cancel remains.
    if (PackageSize <= 0) {
        m_view.SetButtons(false, true);
        m_view.ShowErrorPage(
            QStringLiteral("错误：获取新版本升级包时发生错误，请稍后重试，或与供应商联系！"));
        return;
    }
    if (!Download() || !CheckIntegrity())
        return;

    // Recorded first: a user who declines to end the clients now finds the package waiting next time.
    RecordPackage();
    if (!StopClients())
        return;
    RunPackage();
}

void TUpdateFlow::Connect()
{
    updater::TwebInterFace service;
    const QString version = IniReadStr(ConfigFile(), application, QStringLiteral("Version"));
    // Cleared first so a repeated Run without UseProxy=1 drops the values of the previous run.
    ProxyIP.clear();
    ProxyPort.clear();
    ProxyUser.clear();
    ProxyPwd.clear();
    const QString proxySection = QStringLiteral("Proxy");
    if (IniReadInt(ConfigFile(), proxySection, QStringLiteral("UseProxy")) == 1) {
        ProxyIP = IniReadStr(ConfigFile(), proxySection, QStringLiteral("ProxyIP"));
        ProxyPort = IniReadStr(ConfigFile(), proxySection, QStringLiteral("ProxyPort"));
        ProxyUser = IniReadStr(ConfigFile(), proxySection, QStringLiteral("ProxyUser"));
        ProxyPwd = IniReadStr(ConfigFile(), proxySection, QStringLiteral("ProxyPWD"));
        bool portRejected = false;
        const HttpProxy proxy =
            HttpProxy::FromSettings(ProxyIP, ProxyPort, ProxyUser, ProxyPwd, &portRejected);
        if (portRejected) {
            warn(QStringLiteral("代理服务器端口“%1”不是有效的端口号，本次升级不使用代理服务器。")
                     .arg(ProxyPort.trimmed()));
            // Only ProxyIP is cleared; later transfers rebuild their proxy from these fields
            // through Proxy().
            ProxyIP.clear();
        } else if (proxy.isSet()) {
            service.ApplyProxy(proxy.host, QString::number(proxy.port), proxy.user, proxy.password);
        }
    }
    PackageURL = service.CheckNewVersion(version).trimmed();
    // The version asked with is kept so RecordPackage can store it beside the package name.
    m_askingVersion = version;
}

bool TUpdateFlow::RunPendingPackage()
{
    // A missing or unreadable flag counts as complete, so a package is offered again only when the
    // flag is explicitly false.
    if (IniReadFlag(ConfigFile(), application, QStringLiteral("isComplete")).value_or(true))
        return false;
    const QString name = IniReadStr(ConfigFile(), application, QStringLiteral("UpdateFile"));
    // A name from the settings file names a file of the update folder, never one elsewhere.
    if (!IsSafePackageName(name) || !QFileInfo(UpdateFolder() + name).isFile())
        return false;
    PackageName = name;
    inform(QStringLiteral("本地存在上次下载的升级包，确定后将会运行该升级包！"));
    if (StopClients())
        RunPackage();
    return true;
}

HttpProxy TUpdateFlow::Proxy() const
{
    return HttpProxy::FromSettings(ProxyIP, ProxyPort, ProxyUser, ProxyPwd);
}

void TUpdateFlow::QuerySize()
{
    m_view.SetButtons(false, false);
    m_view.SetRowImage(1, UpdateView::Working);
    // Lets the disabled buttons and working image paint before the HEAD request blocks.
    QCoreApplication::processEvents();
    PackageTransfer http(Proxy());
    const std::optional<qint64> size = http.ContentLength(QUrl(PackageURL));
    PackageSize = size.value_or(0);
    m_view.SetRowImage(1, size ? UpdateView::Done : UpdateView::Failed);
    m_view.SetButtons(true, true);
}

QString TUpdateFlow::ProgressCaption(qint64 received) const
{
    // Example: received 153600 and PackageSize 1048576 give "150K / 1024K".
    return QStringLiteral("   正在下载 ") + PackageName + QStringLiteral("  ") +
           QString::number(qRound64(double(received) / 1024)) + QStringLiteral("K / ") +
           QString::number(qRound64(double(PackageSize) / 1024)) + QStringLiteral("K");
}

void TUpdateFlow::FailDownload(int downloadRow)
{
    m_view.SetRowImage(1, UpdateView::Failed);
    m_view.SetRowImage(downloadRow, UpdateView::Failed);
    m_view.SetButtons(false, true);
    warn(PackageName + QStringLiteral(" 文件下载失败！"));
}

bool TUpdateFlow::Download()
{
    m_view.SetButtons(false, false);
    // A name failing the check, such as one from an address ending in "/", stops before any file
    // is touched.
    PackageName = PackageNameFromUrl(PackageURL);
    if (!IsSafePackageName(PackageName)) {
        FailDownload(m_view.RowCount() - 1);
        return false;
    }
    // The package arrives under a name nothing runs, and gets its own name only once it is whole.
    QFile previous(PackagePath());
    QFile part(PackagePath() + QStringLiteral(".part"));
    // Removing the old package first means the finished name can only reappear through
    // CheckIntegrity's rename.
    if ((previous.exists() && !previous.remove()) || !part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FailDownload(m_view.RowCount() - 1);
        return false;
    }
    // The index of the appended row is kept so the progress callback updates that row.
    const int downloadRow = m_view.AddRow(ProgressCaption(0), UpdateView::Working);
    m_view.SetRowImage(1, UpdateView::Working);

    PackageTransfer http(Proxy());
    const PackageTransfer::Outcome outcome =
        http.Download(QUrl(PackageURL), part, PackageSize, [this, downloadRow](qint64 received) {
            m_view.SetRowCaption(downloadRow, ProgressCaption(received));
        });
    part.close();
    // Only Failed ends here; an Oversized outcome goes on to CheckIntegrity, whose size comparison
    // decides.
    if (outcome == PackageTransfer::Outcome::Failed) {
        part.remove();
        FailDownload(downloadRow);
        return false;
    }
    m_view.SetRowImage(1, UpdateView::Done);
    m_view.SetRowImage(downloadRow, UpdateView::Done);
    m_view.SetButtons(true, true);
    return true;
}

bool TUpdateFlow::CheckIntegrity()
{
    const QString partPath = PackagePath() + QStringLiteral(".part");
    const QFileInfo part(partPath);
    const qint64 size = part.isFile() ? part.size() : 0;
    // Example: PackageSize 1048576 against a 1048000-byte part fails and the part is removed.
    if (size == PackageSize && QFile::rename(partPath, PackagePath())) {
        m_view.AddRow(QStringLiteral(" 文件完整性检查通过！"), UpdateView::Done);
        return true;
    }
    m_view.AddRow(QStringLiteral(" 文件完整性检查失败！"), UpdateView::Failed);
    QFile::remove(partPath);
    warn(QStringLiteral("文件完整性检查失败，无法运行下载后的文件！"));
    return false;
}

bool TUpdateFlow::StopClients()
{
    // The package replaces the client's files: every client of this program folder must have ended. A
    // client may hold an unsent message; its user decides.
    if (!FindProcessesOf(AppDir + ClientProgram).isEmpty() &&
        AskYesNo(QStringLiteral("升级需要关闭正在运行的短信通，是否继续？")) != mrYes) {
        // Buttons return so the user can press Next again once the clients have ended.
        m_view.SetButtons(true, true);
        return false;
    }
    m_view.SetButtons(false, false);
    // The clients are given ClientGraceMs to end.
    StopProcessesOf(AppDir + ClientProgram, ClientGraceMs);
    return true;
}

void TUpdateFlow::RecordPackage()
{
    try {
        nelvo::RecordStartedUpdate(ConfigFile(), PackageName, m_askingVersion);
    } catch (const nelvo::Error &error) {
        // Unrecorded, the package is only not offered again on the next run; it still runs now.
        m_view.ReportError(error.text());
    }
}

void TUpdateFlow::RunPackage()
{
    const QString path = PackagePath();
    // The kind of package decides whether it is started directly or handed to the desktop.
    switch (KindOfPackage(path)) {
    case PackageKind::Program:
        if (!StartProgramPackage(path))
            warn(QStringLiteral("无法运行升级包：") + path);
        break;
    case PackageKind::SystemPackage:
        // Installing a system package needs the administrator: the desktop's installer asks for that.
        if (nelvo::prompts().shellOpen(path))
            inform(QStringLiteral("升级包“%1”已交给系统的软件安装程序，请在其中完成安装。").arg(PackageName));
        else
            warn(QStringLiteral("没有找到能安装升级包的程序，请由管理员安装：") + path);
        break;
    case PackageKind::Other:
        if (!nelvo::prompts().shellOpen(path))
            warn(QStringLiteral("无法运行升级包：") + path);
        break;
    }
    // Reached whether or not the package could be opened, so the updater closes after its message.
    m_view.Finish();
}

} // namespace updater
