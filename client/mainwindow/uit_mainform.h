#pragma once

#include <QMainWindow>

#include <future>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QStackedLayout;
class QTimer;
class QToolBar;
class QWidget;
class DesktopNotifier;
class NavigationBar;
class TLogMgr;
class TdmData;
class TwebInterFace;
class TfrmAddressManage;
class TfrmSendSMSAll;
class TfrmAccountmanage;
class TfrmChangePwd;
class TfrmSystemConfig;
class TfrmPhraseManage;
class TfrmRecSMSHistory;
class TSmsReceiver;
class ConversationWindows;
class TrayIcon;

// The frame of the client. Its creation fills the run state and makes the objects all windows share (the
// log, the service facade, the data module); its destruction writes back what the run changed.
class TfrmMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMainForm(QWidget *parent = nullptr);
    ~TfrmMainForm() override;

    TLogMgr *LogMgr() const { return m_log.get(); }
    TwebInterFace *webInterFace() const { return m_web.get(); }
    TdmData *dmData() const { return m_data.get(); }
    // The compose container, once the send command has shown it.
    TfrmSendSMSAll *frmSendSMSAll() const { return m_sendSMSAll; }
    // The address book, created on first use by either of its callers.
    TfrmAddressManage *frmAddressManage();
    // The phrase library, created on first use by phrase management or the compose window's phrase choice.
    TfrmPhraseManage *frmPhraseManage();
    // The message folders window, once the history command has shown it.
    TfrmRecSMSHistory *frmRecSMSHistory() const { return m_recSMSHistory; }
    TSmsReceiver &Receiver() { return *m_receiver; }
    TrayIcon *Tray() const { return m_tray; }

    // Waits for the channel length asked at creation, stores it in config.ini and fills the carrier
    // lengths. The start calls it after the splash, before the sign-in; later calls return at once.
    void StoreChannelLength();

    // The show handling after a successful sign-in.
    void FormShow();
    // Shows a work window borderless in pnlMain, on top of the others; it stays owned by the main window.
    void ShowEmbedded(QWidget *window);

    void actSendSMSExecute();
    void actAddressExecute();
    // The compose window's "通讯录导入": the address book as a picker, the numbers into the list.
    void AddressInputClick();
    void actPhraseExecute();
    // The compose window's "选择短语": the phrase library as a picker, its phrase into the message box.
    void SelectPhraseClick();
    void actBalanceExecute();
    // One receive run; the message folders window opens on the inbox when it took messages.
    void actRecSMSExecute();
    // Automatic receiving: a receive run that reports in the status bar, the tray and a desktop
    // notification only. The user may be typing in another window; nothing is shown over it and nothing
    // takes the focus.
    void timRecTimer();
    // The window back from the tray (or from behind others), on the inbox with these messages selected;
    // the user asked for it, by the tray's menu or a click on a notification.
    void OpenInboxOn(const QList<qint64> &ids);
    void ShowFromTray();
    void actHistoryExecute();
    void actUpdateExecute();
    void SignatureClick();
    // "退订名单" of the signed-in account.
    void OptOutListClick();
    // "发送统计" of the signed-in account.
    void StatisticsClick();
    void SkinClick(int index);
    void AboutClick();
    void actAccountManageExecute();
    void actPasswordExecute();
    void SystemConfigClick();
    // Starts automatic receiving with the interval in force, or stops it when it is off.
    void ApplyAutoReceive();
    void BackupClick();
    void RestoreClick();
    void CompactClick();
    void MigrateClick();

    static constexpr int SkinCount = 8;
    // Width of the navigation panel at the start.
    static constexpr int NavigationWidth = 189;
    static constexpr int ToolBarSecondRowHeight = 24;

    QToolBar *ToolBar1;
    NavigationBar *nbNavigation;
    QWidget *pnlMain;
    QLabel *staPanels[4];
    // Unread messages in the inbox, after every receive run.
    QLabel *staInbox;
    // Why received messages could not be stored, for as long as that lasts; hidden otherwise.
    QLabel *staReceiveError;
    QTimer *Timer1;
    QTimer *timRec;
    QActionGroup *grpSkins;
    QAction *mnuSkins[SkinCount];
    QAction *mnuSignature;
    QAction *mnuOptOutList;
    QAction *mnuStatistics;
    QAction *mnuAbout;
    QAction *mnuSystemConfig;
    QAction *mnuBackup;
    QAction *mnuRestore;
    QAction *mnuCompact;
    QAction *mnuMigrate;

    QAction *actSendSMS;
    QAction *actRecSMS;
    QAction *actHistory;
    QAction *actAddress;
    QAction *actPhrase;
    QAction *actAccountManage;
    QAction *actChargeUp;
    QAction *actPassword;
    QAction *actBalance;
    QAction *actUpdate;
    QAction *actQuit;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildActions();
    void buildMenus();
    void buildToolBar();
    void buildNavigation(QWidget *left);
    void buildStatusBar();
    void buildTray();
    void NotifyNewMessages();
    void Timer1Timer();
    void ShowReceiveState();
    TfrmRecSMSHistory *recSMSHistory();
    // 会话 with a number, from the address book or the folders.
    void OpenConversation(const QString &number);
    void loadSkin(int index);

    QStackedLayout *m_stack;
    TfrmSendSMSAll *m_sendSMSAll = nullptr;
    TfrmAccountmanage *m_accountManage = nullptr;
    TfrmChangePwd *m_changePwd = nullptr;
    TfrmSystemConfig *m_systemConfig = nullptr;
    TfrmAddressManage *m_addressManage = nullptr;
    TfrmPhraseManage *m_phraseManage = nullptr;
    TfrmRecSMSHistory *m_recSMSHistory = nullptr;
    TrayIcon *m_tray = nullptr;
    DesktopNotifier *m_notifier = nullptr;
    QList<qint64> m_lastNoticeIds;
    // Set by the commands that end the program, which a close to the tray must not hold back.
    bool m_quitting = false;
    std::unique_ptr<TSmsReceiver> m_receiver;
    std::unique_ptr<TLogMgr> m_log;
    std::unique_ptr<TwebInterFace> m_web;
    std::unique_ptr<TdmData> m_data;
    std::unique_ptr<ConversationWindows> m_conversations;
    std::future<int> m_channelLength;
};
