#pragma once

#include "HttpProxy.h"

#include <QString>

namespace updater {

// What the update flow shows and changes in its window.
class UpdateView
{
public:
    // Images of the step rows.
    enum RowImage
    {
        Working = 0,
        Done = 1,
        Failed = 2
    };

    virtual ~UpdateView() = default;
    virtual int RowCount() const = 0;
    virtual int AddRow(const QString &caption, int image) = 0;
    virtual void SetRowCaption(int row, const QString &caption) = 0;
    virtual void SetRowImage(int row, int image) = 0;
    virtual void SetButtons(bool nextEnabled, bool cancelEnabled) = 0;
    // The error page with its text.
    virtual void ShowErrorPage(const QString &text) = 0;
    // An error as the general error handler shows it.
    virtual void ReportError(const QString &text) = 0;
    // The updater ends.
    virtual void Finish() = 0;
};

// The update itself: ask for the newest package, download it beside the program folder, check it, record
// it, stop the running clients (after asking) and start it: a program directly, a system package through
// the desktop's installer.
class TUpdateFlow
{
public:
    static constexpr int ClientGraceMs = 10000;
    static const QString ClientProgram;

    TUpdateFlow(UpdateView &view, const QString &appDir);

    // What the window does when it is created: the update folder must exist.
    void FormCreate();
    // What Next does.
    void Run();

    QString AppDir; // the updater's own folder, ending in "/"
    QString ProxyIP;
    QString ProxyPort;
    QString ProxyUser;
    QString ProxyPwd;
    QString PackageURL;
    qint64 PackageSize = 0;
    QString PackageName;

    QString ConfigFile() const;
    QString UpdateFolder() const;
    QString PackagePath() const;

private:
    void Connect();
    bool RunPendingPackage();
    void QuerySize();
    bool Download();
    bool CheckIntegrity();
    // False when clients run and the user chose to keep them.
    bool StopClients();
    void RecordPackage();
    void RunPackage();

    HttpProxy Proxy() const;
    void FailDownload(int downloadRow);
    QString ProgressCaption(qint64 received) const;

    UpdateView &m_view;
    QString m_askingVersion;
};

} // namespace updater
