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
    // Automatic receiving: a receive run that reports in the status bar only. The user may be typing in
    // another window; nothing is shown over it and nothing takes the focus.
    void timRecTimer();
    void actHistoryExecute();
    void actUpdateExecute();
    void SignatureClick();
    // "退订名单" of the signed-in account.
    void OptOutListClick();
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
    QAction *mnuAbout;
    QAction *mnuSystemConfig;
    QAction *mnuBackup;
    QAction *mnuRestore;
    QAction *mnuCompact;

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
    void Timer1Timer();
    void ShowReceiveState();
    TfrmRecSMSHistory *recSMSHistory();
    void loadSkin(int index);

    QStackedLayout *m_stack;
    TfrmSendSMSAll *m_sendSMSAll = nullptr;
    TfrmAccountmanage *m_accountManage = nullptr;
    TfrmChangePwd *m_changePwd = nullptr;
    TfrmSystemConfig *m_systemConfig = nullptr;
    TfrmAddressManage *m_addressManage = nullptr;
    TfrmPhraseManage *m_phraseManage = nullptr;
    TfrmRecSMSHistory *m_recSMSHistory = nullptr;
    std::unique_ptr<TSmsReceiver> m_receiver;
    std::unique_ptr<TLogMgr> m_log;
    std::unique_ptr<TwebInterFace> m_web;
    std::unique_ptr<TdmData> m_data;
    std::future<int> m_channelLength;
};
