/*
 * The main window of the SMS client builds its commands (actions) first, then the menus, tool bar,
 * navigation bar and tray menu, each of which mirrors and triggers those same actions. It owns the
 * log, the web facade, the data module and the receiver, and hosts the work windows in a stacked
 * layout inside pnlMain, creating each on first use and then reusing it. Startup runs in two
 * steps: the constructor loads the configuration and starts an asynchronous channel-length query,
 * and FormShow stores the answer before the window appears. Timer1 drives the clock; timRec drives
 * automatic receiving. Closing may hide the window to the tray, and the destructor frees the
 * windows before the shared objects they reference.
 */
#include "uit_mainform.h"

#include "uit_Conversation.h"

#include "ApplicationTitle.h"
#include "Clock.h"
#include "CloseToTray.h"
#include "CommonHelpers.h"
#include "DataModule.h"
#include "DatabaseCommands.h"
#include "DesktopNotifier.h"
#include "InboxCount.h"
#include "IniFile.h"
#include "LinkLabel.h"
#include "LogMgr.h"
#include "NavigationBar.h"
#include "NelvoError.h"
#include "NewMessagesNotice.h"
#include "ProgramFolder.h"
#include "Prompts.h"
#include "RecipientListModel.h"
#include "RememberedLayout.h"
#include "SkinEngine.h"
#include "SmsReceiver.h"
#include "TgParams.h"
#include "TrayIcon.h"
#include "WindowCommand.h"
#include "WindowKeys.h"
#include "uit_About.h"
#include "uit_AccountManage.h"
#include "uit_AddressManager.h"
#include "uit_Conversation.h"
#include "uit_OptOutList.h"
#include "uit_Password.h"
#include "uit_PhraseManage.h"
#include "uit_RecSMSHistory.h"
#include "uit_SendSMS.h"
#include "uit_SendSMSAll.h"
#include "uit_SendStatistics.h"
#include "uit_systemconfig.h"
#include "webService.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QStackedLayout>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <optional>

namespace {
// One caption per skin index; loadSkin uses the same index to pick the skin file, and one caption
// appears twice.
const char *const skinCaptions[TfrmMainForm::SkinCount] = {"天空蓝", "天空灰", "金属灰", "太空蓝",
                                                           "金属灰", "青草绿", "金属棕", "复古灰"};
// The skins' access keys are their numbers, so that the two entries of one caption can be told apart.
QString skinEntryText(int index)
{
    // For example, index 2 yields its caption followed by "(&2)", so Alt+2 picks that entry
    // whatever its caption.
    return QString::fromUtf8(skinCaptions[index]) + QStringLiteral("(&%1)").arg(index);
}
} // namespace

// The steps run in a fixed order: the actions exist before anything that mirrors them, and the
// status bar exists before the objects whose callbacks write into its panels.
TfrmMainForm::TfrmMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMainForm"));
    resize(1040, 695);
    setFont(QFont(QStringLiteral("SimSun"), 9));

    // Menus, tool bar, navigation and tray all take these action pointers, so this call must come
    // first.
    buildActions();
    buildMenus();
    buildToolBar();

    auto *splitter = new QSplitter(this);
    splitter->setObjectName(QStringLiteral("splMain"));
    splitter->setChildrenCollapsible(false);
    auto *left = new QWidget(splitter);
    left->setObjectName(QStringLiteral("pnlLeft"));
    buildNavigation(left);
    pnlMain = new QWidget(splitter);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    m_stack = new QStackedLayout(pnlMain);
    m_stack->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(left);
    splitter->addWidget(pnlMain);
    // The navigation keeps its width when the window grows; the user may drag it narrower or wider.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // The initial split gives the navigation its fixed width and the rest of the window to the
    // work panel.
    splitter->setSizes({NavigationWidth, width() - NavigationWidth});
    setCentralWidget(splitter);
    // The status bar is built before the web facade and the receiver, because their callbacks
    // capture staPanels[3].
    buildStatusBar();
    buildTray();
    nelvo::RememberLayout(this, QStringLiteral("frmMainForm"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, nelvo::WindowCommand(this, &TfrmMainForm::Timer1Timer));
    Timer1->start();
    // The receive timer is created but not started; FormShow or ApplyAutoReceive start it when
    // automatic receiving is on.
    timRec = new QTimer(this);
    timRec->setObjectName(QStringLiteral("timRec"));

    // The order matters: the skin, the log, the run state, then the objects that read it.
    loadSkin(IniReadInt(ConfigIniPath(), QStringLiteral("SKINFACE"), QStringLiteral("iFaceIndex")));
    m_log = std::make_unique<TLogMgr>(10);
    // The facade, the receiver and the channel query below read the parameters loaded here.
    LoadParamsFromConfig(gParams);
    // Both the balance text and the receiver's messages go to this one panel, so it shows
    // whichever was written last.
    QLabel *balancePanel = staPanels[3];
    m_web =
        std::make_unique<TwebInterFace>([balancePanel](const QString &text) { balancePanel->setText(text); },
                                        QString(), ProxyToUse(gParams.UseProxy == 1));
    m_web->SetOnline(gParams.OnlineFlag != 0);
    m_data = std::make_unique<TdmData>();
    TwebInterFace *web = m_web.get();
    QLabel *receivePanel = staPanels[3];
    m_receiver = std::make_unique<TSmsReceiver>(
        *m_data, m_log.get(), gParams.LoginID,
        [web] {
            // gParams is read at each call rather than captured, so a login or password changed
            // later is used on the next receive.
            return web->ReceiveSMS({gParams.LoginID, gParams.AccountPwd});
        },
        [receivePanel](const QString &text) { receivePanel->setText(text); },
        [] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    connect(timRec, &QTimer::timeout, this, nelvo::WindowCommand(this, &TfrmMainForm::timRecTimer));
    // A database that fails to open is reported, but construction goes on.
    if (!m_data->OpenError().isEmpty())
        nelvo::prompts().message(nelvo::applicationTitle(), m_data->OpenError(), nelvo::Prompts::Icon::Error);
    if (const QString problem = IniFileProblem(ConfigIniPath()); !problem.isEmpty())
        nelvo::prompts().message(nelvo::applicationTitle(), problem, nelvo::Prompts::Icon::Error);

    // The gateway answers this question after a pause of its own; asking it now lets the answer arrive
    // while the splash is on screen instead of after it. Nothing else uses the facade until it is stored.
    m_channelLength = std::async(std::launch::async, [web, id = gParams.LoginID, pwd = gParams.AccountPwd] {
        // The login and password are copied into the lambda, so the worker thread never reads
        // gParams; a failed query yields 0.
        return web->QueryChannelLength({id, pwd}).value_or(0);
    });
}

// Completes the channel-length query at most once: get() leaves the future invalid, so any later
// call returns at the first check. FormShow calls it, and so does the destructor, for a window
// that was never shown; get() waits for the query if it has not finished.
void TfrmMainForm::StoreChannelLength()
{
    if (!m_channelLength.valid())
        return;
    const int reported = m_channelLength.get();
    // A reported length of zero or less, including a failed query, falls back to 70; a reported
    // 134 stays 134.
    const int channelLength = reported <= 0 ? 70 : reported;
    std::optional<nelvo::Error> failure;
    try {
        IniWriteStr(ConfigIniPath(), QStringLiteral("Account"), QStringLiteral("ChannelLength"),
                    QString::number(channelLength));
        // The value is read back through ReadChannelLength instead of taking channelLength
        // directly.
        gParams.ChannelLength = ReadChannelLength();
    } catch (const nelvo::Error &error) {
        // Settings that cannot be stored do not make the run use a wrong length: it uses the one reported.
        gParams.ChannelLength = channelLength;
        failure = error;
    }
    // Derived after either branch, so the carrier lengths always follow the channel length in
    // effect.
    gParams.SmsLengths = CarrierLengths(gParams.ChannelLength);
    // Receiving and the online state are switched on whatever the query answered.
    gParams.RecvEnabled = 1;
    gParams.OnlineFlag = 1;
    m_web->SetOnline(true);
    // The error is rethrown only after every parameter and the online state are set, so a caller
    // that sees it still has a complete run state.
    if (failure)
        throw *failure;
}

TfrmMainForm::~TfrmMainForm()
{
    try {
        // Covers a window that was never shown; a failure here is swallowed so the teardown
        // continues.
        StoreChannelLength();
    } catch (const nelvo::Error &) {
        // Ending anyway; the stored length is refreshed at the next start.
    }
    // Work windows store their settings as they go, before the counters and before the shared objects
    // they use are freed.
    delete m_recSMSHistory;
    m_recSMSHistory = nullptr;
    delete m_sendSMSAll;
    m_sendSMSAll = nullptr;
    delete m_addressManage;
    m_addressManage = nullptr;
    // The 会话 windows are the main window's children; their models hold the data module.
    for (TfrmConversation *conversation : findChildren<TfrmConversation *>(Qt::FindDirectChildrenOnly))
        delete conversation;
    // The conversation windows are already gone, so only their shared state remains to free.
    m_conversations.reset();
    try {
        // Parameters are saved after the windows have stored their own settings and before the
        // shared objects go.
        SaveParamsToConfig(gParams);
    } catch (const nelvo::Error &error) {
        nelvo::prompts().message(nelvo::applicationTitle(), error.text(), nelvo::Prompts::Icon::Error);
    }
    // The log, the facade and the data module go last, in this order, after every window that
    // holds a reference to them.
    m_log.reset();
    m_web.reset();
    m_data.reset();
}

void TfrmMainForm::buildActions()
{
    // Each action takes its icon from the current style and an object name equal to its member's
    // name.
    auto make = [this](const char *name, const QString &caption, QStyle::StandardPixmap icon) {
        auto *action = new QAction(style()->standardIcon(icon), caption, this);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    actSendSMS = make("actSendSMS", QStringLiteral("发送短信"), QStyle::SP_FileDialogNewFolder);
    actRecSMS = make("actRecSMS", QStringLiteral("接收短信"), QStyle::SP_ArrowDown);
    actHistory = make("actHistory", QStringLiteral("历史记录"), QStyle::SP_FileDialogDetailedView);
    actAddress = make("actAddress", QStringLiteral("通讯录"), QStyle::SP_DirHomeIcon);
    actPhrase = make("actPhrase", QStringLiteral("短语管理"), QStyle::SP_FileDialogContentsView);
    actAccountManage = make("actAccountManage", QStringLiteral("帐户管理"), QStyle::SP_DriveNetIcon);
    actChargeUp = make("actChargeUp", QStringLiteral("帐户充值"), QStyle::SP_DriveNetIcon);
    actPassword = make("actPassword", QStringLiteral("修改密码"), QStyle::SP_DialogResetButton);
    actBalance = make("actBalance", QStringLiteral("余额查询"), QStyle::SP_FileDialogInfoView);
    actUpdate = make("actUpdate", QStringLiteral("在线升级"), QStyle::SP_BrowserReload);
    actQuit = make("actQuit", QStringLiteral("退出"), QStyle::SP_DialogCloseButton);
    connect(actSendSMS, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmMainForm::actSendSMSExecute));
    connect(actPhrase, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmMainForm::actPhraseExecute));
    connect(actBalance, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmMainForm::actBalanceExecute));
    connect(actAddress, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmMainForm::actAddressExecute));
    connect(actRecSMS, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmMainForm::actRecSMSExecute));
    connect(actHistory, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmMainForm::actHistoryExecute));
    connect(actUpdate, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmMainForm::actUpdateExecute));
    connect(actAccountManage, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmMainForm::actAccountManageExecute));
    // The recharge command opens the same account window as account management.
    connect(actChargeUp, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmMainForm::actAccountManageExecute));
    connect(actPassword, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmMainForm::actPasswordExecute));
    connect(actQuit, &QAction::triggered, this, [this] {
        // m_quitting makes closeEvent end the program instead of hiding it to the tray.
        m_quitting = true;
        close();
    });
}

void TfrmMainForm::buildMenus()
{
    // Creates a menu entry that follows a command: it copies the command's enabled and visible
    // state, tracks later changes, and triggers the command when chosen. A null command gives a
    // disabled entry with no behaviour.
    auto item = [](QMenu *menu, const QString &caption, QAction *command) {
        QAction *entry = menu->addAction(caption);
        if (command) {
            entry->setEnabled(command->isEnabled());
            entry->setVisible(command->isVisible());
            connect(entry, &QAction::triggered, command, &QAction::trigger);
            connect(command, &QAction::enabledChanged, entry, &QAction::setEnabled);
            connect(command, &QAction::visibleChanged, entry,
                    nelvo::WindowCommand([entry, command] { entry->setVisible(command->isVisible()); }));
        } else {
            entry->setEnabled(false);
        }
        return entry;
    };
    QMenu *system = menuBar()->addMenu(QStringLiteral("系统(&S)"));
    mnuSystemConfig = system->addAction(QStringLiteral("系统设置(&S)"));
    mnuSystemConfig->setObjectName(QStringLiteral("mnuSystemConfig"));
    connect(mnuSystemConfig, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmMainForm::SystemConfigClick));
    item(system, QStringLiteral("口令修改(&P)"), actPassword);
    item(system, QStringLiteral("退出(&X)"), actQuit);
    QMenu *messages = menuBar()->addMenu(QStringLiteral("短信管理(&M)"));
    // The keys belong to the menu entries: one entry per command, so a key press runs it once, only
    // while the command is enabled and shown, and the menu shows the key beside the caption.
    item(messages, QStringLiteral("发短信(&N)"), actSendSMS)->setShortcut(QKeySequence::New);
    item(messages, QStringLiteral("接收短信(&R)"), actRecSMS)->setShortcut(QKeySequence(Qt::Key_F5));
    item(messages, QStringLiteral("短信日志(&L)"), actHistory);
    mnuStatistics = messages->addAction(QStringLiteral("发送统计(&T)"));
    mnuStatistics->setObjectName(QStringLiteral("mnuStatistics"));
    connect(mnuStatistics, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmMainForm::StatisticsClick));
    mnuSignature = messages->addAction(QStringLiteral("短信签名(&G)"));
    mnuSignature->setObjectName(QStringLiteral("mnuSignature"));
    connect(mnuSignature, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmMainForm::SignatureClick));
    QMenu *address = menuBar()->addMenu(QStringLiteral("通讯录(&A)"));
    item(address, QStringLiteral("通讯录管理(&A)"), actAddress);
    mnuOptOutList = address->addAction(QStringLiteral("退订名单(&O)"));
    mnuOptOutList->setObjectName(QStringLiteral("mnuOptOutList"));
    connect(mnuOptOutList, &QAction::triggered, this,
            nelvo::WindowCommand(this, &TfrmMainForm::OptOutListClick));
    QMenu *account = menuBar()->addMenu(QStringLiteral("帐户(&U)"));
    item(account, QStringLiteral("帐户管理(&M)"), actAccountManage);
    item(account, QStringLiteral("帐户充值(&C)"), actChargeUp);
    item(account, QStringLiteral("余额查询(&B)"), actBalance);
    QMenu *database = menuBar()->addMenu(QStringLiteral("数据库(&D)"));
    // The database entries call their handlers directly, without WindowCommand.
    mnuBackup = database->addAction(QStringLiteral("备份(&B)"), this, &TfrmMainForm::BackupClick);
    mnuBackup->setObjectName(QStringLiteral("mnuBackup"));
    mnuRestore = database->addAction(QStringLiteral("恢复(&R)"), this, &TfrmMainForm::RestoreClick);
    mnuRestore->setObjectName(QStringLiteral("mnuRestore"));
    mnuCompact = database->addAction(QStringLiteral("压缩/修复(&C)"), this, &TfrmMainForm::CompactClick);
    mnuCompact->setObjectName(QStringLiteral("mnuCompact"));
    mnuMigrate = database->addAction(QStringLiteral("迁移到服务器(&M)"), this, &TfrmMainForm::MigrateClick);
    mnuMigrate->setObjectName(QStringLiteral("mnuMigrate"));
    QMenu *view = menuBar()->addMenu(QStringLiteral("视图(&V)"));
    grpSkins = new QActionGroup(this);
    // ExclusiveOptional lets no entry be checked, which is the case when the stored skin index is
    // outside 0 to SkinCount-1.
    grpSkins->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int i = 0; i < SkinCount; ++i) {
        mnuSkins[i] = view->addAction(skinEntryText(i));
        mnuSkins[i]->setObjectName(QStringLiteral("mnuSkin%1").arg(i));
        mnuSkins[i]->setCheckable(true);
        grpSkins->addAction(mnuSkins[i]);
        // i is captured by value, so each entry passes its own skin index.
        connect(mnuSkins[i], &QAction::triggered, this, nelvo::WindowCommand([this, i] { SkinClick(i); }));
    }
    QMenu *about = menuBar()->addMenu(QStringLiteral("关于(&H)"));
    item(about, QStringLiteral("在线升级(&U)"), actUpdate);
    mnuAbout = about->addAction(QStringLiteral("关于(&A)..."));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
    connect(mnuAbout, &QAction::triggered, this, nelvo::WindowCommand(this, &TfrmMainForm::AboutClick));
    // Entries added without a key of their own get a free one of their menu.
    nelvo::AssignAccessKeys(menuBar());
}

void TfrmMainForm::buildToolBar()
{
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    // A tool bar lays its items out in one line; the two rows live in one panel of their own.
    auto *rows = new QWidget(ToolBar1);
    rows->setObjectName(QStringLiteral("pnlToolBarRows"));
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    auto *firstRow = new QHBoxLayout;
    auto *secondRow = new QHBoxLayout;
    firstRow->setContentsMargins(0, 0, 0, 1);
    firstRow->setSpacing(0);
    secondRow->setContentsMargins(2, 0, 0, 0);
    secondRow->setSpacing(8);
    rowsLayout->addLayout(firstRow);
    rowsLayout->addLayout(secondRow);

    // The default action supplies the icon, tool tip, enabled state and triggering; an optional
    // caption replaces only the text.
    auto makeButton = [rows](const char *name, QAction *command, const QString &caption) {
        auto *button = new QToolButton(rows);
        button->setObjectName(QString::fromLatin1(name));
        button->setDefaultAction(command);
        button->setAutoRaise(true);
        if (!caption.isEmpty()) {
            // A caption of its own, kept when the command changes.
            button->setText(caption);
            connect(command, &QAction::changed, button,
                    nelvo::WindowCommand([button, caption] { button->setText(caption); }));
        }
        return button;
    };
    // Large first-row buttons: a 32-pixel icon with the text under it, in a fixed 58 by 73 cell.
    auto add = [&](const char *name, QAction *command, const QString &caption = QString()) {
        QToolButton *button = makeButton(name, command, caption);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(32, 32));
        button->setFixedSize(58, 73);
        firstRow->addWidget(button);
        return button;
    };
    // A sunken vertical line with 3 pixels of space on each side.
    auto separator = [&] {
        auto *line = new QFrame(rows);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setFixedHeight(60);
        firstRow->addSpacing(3);
        firstRow->addWidget(line);
        firstRow->addSpacing(3);
    };
    // The button shows the caption given here instead of the action's own text.
    add("btnNewSMS", actSendSMS, QStringLiteral("写短信"));
    QToolButton *rec = add("btnRecSMS", actRecSMS);
    // The button follows its command's visibility, which depends on the account's settings.
    rec->setVisible(actRecSMS->isVisible());
    connect(actRecSMS, &QAction::visibleChanged, rec,
            nelvo::WindowCommand([rec, this] { rec->setVisible(actRecSMS->isVisible()); }));
    separator();
    add("btnHistory", actHistory, QStringLiteral("短信日志"));
    add("btnAddress", actAddress);
    add("btnPhrase", actPhrase);
    add("btnChargeUp", actBalance);
    separator();
    add("btnAccount", actAccountManage);
    add("btnUpdate", actUpdate);
    separator();
    // The stretch keeps the buttons packed to the left when the window is wider than they need.
    firstRow->addStretch(1);

    // The second row is a slim strip, so that the work windows keep their height on a 768-pixel screen.
    QToolButton *quit = makeButton("btnQuit", actQuit, QString());
    quit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    quit->setIconSize(QSize(16, 16));
    quit->setFixedHeight(ToolBarSecondRowHeight);
    secondRow->addWidget(quit);
    auto *link = new LinkLabel(TAboutBox::SupportAddress, rows);
    link->setObjectName(QStringLiteral("lblToolBarLink"));
    link->setFixedHeight(ToolBarSecondRowHeight);
    secondRow->addWidget(link);
    secondRow->addStretch(1);
    ToolBar1->addWidget(rows);
    // As tall as the two rows and the bar's own margins, and no taller.
    ToolBar1->setFixedHeight(ToolBar1->sizeHint().height());
}

void TfrmMainForm::buildNavigation(QWidget *left)
{
    // addGroup returns an id that the following addButton calls use to place each button in its
    // group; every button runs one of the shared actions.
    nbNavigation = new NavigationBar(left);
    nbNavigation->setObjectName(QStringLiteral("nbNavigation"));
    const int messages = nbNavigation->addGroup(QStringLiteral("短信管理"));
    nbNavigation->addButton(messages, QStringLiteral("写短信"), actSendSMS);
    nbNavigation->addButton(messages, QStringLiteral("接收短信"), actRecSMS);
    nbNavigation->addButton(messages, QStringLiteral("短信日志"), actHistory);
    const int system = nbNavigation->addGroup(QStringLiteral("系统管理"));
    nbNavigation->addButton(system, QStringLiteral("通讯录"), actAddress);
    nbNavigation->addButton(system, QStringLiteral("短语管理"), actPhrase);
    nbNavigation->addButton(system, QStringLiteral("余额查询"), actBalance);
    auto *layout = new QVBoxLayout(left);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(nbNavigation);
}

void TfrmMainForm::buildStatusBar()
{
    statusBar()->setObjectName(QStringLiteral("staMain"));
    const int widths[4] = {250, 200, 300, 50};
    for (int i = 0; i < 4; ++i) {
        staPanels[i] = new QLabel(this);
        staPanels[i]->setObjectName(QStringLiteral("staPanel%1").arg(i));
        staPanels[i]->setMinimumWidth(widths[i]);
        // Only panel 3 stretches, so it takes up the width that is left over.
        statusBar()->addWidget(staPanels[i], i == 3 ? 1 : 0);
    }
    staInbox = new QLabel(this);
    staInbox->setObjectName(QStringLiteral("staInbox"));
    // Permanent widgets sit at the right end of the bar, after the four panels.
    statusBar()->addPermanentWidget(staInbox);
    staReceiveError = new QLabel(this);
    staReceiveError->setObjectName(QStringLiteral("staReceiveError"));
    staReceiveError->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    staReceiveError->setVisible(false);
    // A long reason must not make the window wider than the screen: it shares the free width with panel 3
    // and shows the rest in its tool tip.
    staReceiveError->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addPermanentWidget(staReceiveError, 1);
}

void TfrmMainForm::buildTray()
{
    m_tray = new TrayIcon(this);
    // The compose and receive entries bring the window up first, then run the same action as the
    // menu.
    connect(m_tray->actCompose, &QAction::triggered, this, nelvo::WindowCommand([this] {
                ShowFromTray();
                actSendSMS->trigger();
            }));
    connect(m_tray->actReceive, &QAction::triggered, this, nelvo::WindowCommand([this] {
                ShowFromTray();
                actRecSMS->trigger();
            }));
    // The tray's receive entry is shown exactly when the receive command is visible.
    m_tray->actReceive->setVisible(actRecSMS->isVisible());
    connect(actRecSMS, &QAction::visibleChanged, m_tray,
            nelvo::WindowCommand([this] { m_tray->actReceive->setVisible(actRecSMS->isVisible()); }));
    connect(m_tray->actOpenInbox, &QAction::triggered, this,
            nelvo::WindowCommand([this] { OpenInboxOn({}); }));
    // Quitting from the tray goes through actQuit, so m_quitting is set and the window is not
    // hidden again.
    connect(m_tray->actQuit, &QAction::triggered, actQuit, &QAction::trigger);
    connect(m_tray, &TrayIcon::Activated, this, nelvo::WindowCommand(this, &TfrmMainForm::ShowFromTray));
    // A click on the tray message opens the ids of the last notice, which NotifyNewMessages
    // stores.
    connect(m_tray, &TrayIcon::MessageClicked, this,
            nelvo::WindowCommand([this] { OpenInboxOn(m_lastNoticeIds); }));
    m_notifier = new DesktopNotifier(this);
    connect(m_notifier, &DesktopNotifier::Activated, this,
            nelvo::WindowCommand([this](const QVariant &ids) { OpenInboxOn(ids.value<QList<qint64>>()); }));
}

// A window is reparented into the stack only the first time; later calls just make it current.
void TfrmMainForm::ShowEmbedded(QWidget *window)
{
    if (m_stack->indexOf(window) < 0) {
        // Qt::Widget turns a window created elsewhere into a plain child of the work panel.
        window->setParent(pnlMain, Qt::Widget);
        m_stack->addWidget(window);
    }
    m_stack->setCurrentWidget(window);
    window->show();
}

void TfrmMainForm::Timer1Timer()
{
    staPanels[0]->setText(QStringLiteral("当前时间：") +
                          nelvo::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

void TfrmMainForm::FormShow()
{
    // Waits for the channel query started in the constructor and may throw its settings error.
    StoreChannelLength();
    const QString softname =
        IniReadStr(VersionDatPath(), QStringLiteral("version"), QStringLiteral("softname"));
    // The product name from the version file becomes both the prompt title and the window title.
    nelvo::setApplicationTitle(softname);
    setWindowTitle(softname);
    // Opens the send window before the window is maximized, so it is the first view shown.
    if (actSendSMS->isEnabled())
        actSendSMS->trigger();
    showMaximized();
    staPanels[2]->setText(
        IniReadStr(VersionDatPath(), QStringLiteral("version"), QStringLiteral("CopyRight")));
    staPanels[1]->setText(QStringLiteral("帐号：") + gParams.LoginID);
    // RecvEnabled was set by StoreChannelLength just above.
    actRecSMS->setVisible(gParams.RecvEnabled != 0);
    // Automatic receiving starts only when AutoRecSMS is exactly 1.
    if (gParams.AutoRecSMS == 1)
        timRec->start(ReceiveTimerMs(gParams.AutoRecInterval));
    ShowReceiveState();
    m_tray->Show();
}

void TfrmMainForm::actAccountManageExecute()
{
    // Created once with the work panel as parent, then reused by later calls.
    if (!m_accountManage)
        m_accountManage = new TfrmAccountmanage(*m_web, *m_data, pnlMain);
    ShowEmbedded(m_accountManage);
}

void TfrmMainForm::actPasswordExecute()
{
    if (!m_changePwd)
        m_changePwd = new TfrmChangePwd(*m_data, this);
    // The dialog is kept between uses, so both password fields are cleared to avoid showing an
    // earlier entry.
    m_changePwd->edtnewpwd->clear();
    m_changePwd->edtnewPwd2->clear();
    m_changePwd->exec();
}

void TfrmMainForm::SystemConfigClick()
{
    if (!m_systemConfig)
        m_systemConfig = new TfrmSystemConfig(*m_web, this);
    m_systemConfig->exec();
    // The dialog may have changed the automatic-receive settings, so the timer is brought in line
    // once it closes.
    ApplyAutoReceive();
}

void TfrmMainForm::ApplyAutoReceive()
{
    // Turning automatic receiving off in the settings stops it now, not at the next start.
    if (gParams.AutoRecSMS == 1)
        timRec->start(ReceiveTimerMs(gParams.AutoRecInterval));
    else
        timRec->stop();
}

void TfrmMainForm::BackupClick()
{
    BackupDatabaseCommand(*m_data);
}

void TfrmMainForm::RestoreClick()
{
    if (RestoreDatabaseCommand(*m_data)) {
        // After a successful restore the program ends rather than hiding to the tray.
        m_quitting = true;
        close();
    }
}

void TfrmMainForm::CompactClick()
{
    CompactDatabaseCommand(*m_data);
}

void TfrmMainForm::MigrateClick()
{
    // Unlike restore, m_quitting is not set, so closeEvent may hide the window to the tray instead
    // of ending.
    if (MigrateToServerCommand(*m_data))
        close();
}

void TfrmMainForm::actSendSMSExecute()
{
    if (!m_sendSMSAll) {
        m_sendSMSAll = new TfrmSendSMSAll(*m_web, *m_data, m_log.get(), pnlMain);
        // The pickers of other windows are wired here, where both sides are known.
        QPushButton *addressInput = m_sendSMSAll->frmSendSMS->btnAddressInput;
        addressInput->setEnabled(true);
        connect(addressInput, &QPushButton::clicked, this,
                nelvo::WindowCommand(this, &TfrmMainForm::AddressInputClick));
        QPushButton *selectPhrase = m_sendSMSAll->frmSendSMS->btnSelectPhrase;
        selectPhrase->setEnabled(true);
        connect(selectPhrase, &QPushButton::clicked, this,
                nelvo::WindowCommand(this, &TfrmMainForm::SelectPhraseClick));
    }
    ShowEmbedded(m_sendSMSAll);
    // Every call shows the first page of the send window.
    m_sendSMSAll->pgSMSType->setCurrentIndex(0);
}

TfrmAddressManage *TfrmMainForm::frmAddressManage()
{
    // Added to the stack here rather than by ShowEmbedded, because AddressInputClick may pick from
    // it before it is ever shown.
    if (!m_addressManage) {
        m_addressManage = new TfrmAddressManage(*m_data, pnlMain);
        m_stack->addWidget(m_addressManage);
        m_addressManage->SendNumbers = [this](NumberStore numbers) {
            // Opening the send window first ensures m_sendSMSAll exists before the numbers are
            // loaded into it.
            actSendSMSExecute();
            m_sendSMSAll->frmSendSMS->LoadDraft(MessageDraft::Numbers(std::move(numbers)));
        };
        m_addressManage->OpenConversation = [this](const QString &number) { OpenConversation(number); };
        nelvo::RememberLayout(m_addressManage, QStringLiteral("frmAddressManage"));
        nelvo::AddDeleteKey(m_addressManage->grdAddress, m_addressManage->btnDelete);
        nelvo::AddWindowKey(m_addressManage, QKeySequence(Qt::CTRL | Qt::Key_E), m_addressManage->btnExport);
    }
    return m_addressManage;
}

void TfrmMainForm::actAddressExecute()
{
    ShowEmbedded(frmAddressManage());
}

void TfrmMainForm::OptOutListClick()
{
    // A fresh modal dialog each time, destroyed when the method returns.
    TfrmOptOutList window(*m_data, gParams.LoginID, this);
    window.exec();
}

void TfrmMainForm::StatisticsClick()
{
    // The statistics use the lengths currently in effect, as set by StoreChannelLength.
    TfrmSendStatistics window(*m_data, gParams.LoginID, gParams.SmsLengths, gParams.ChannelLength, this);
    nelvo::RememberLayout(&window, QStringLiteral("frmSendStatistics"));
    nelvo::AddWindowKey(&window, QKeySequence(Qt::CTRL | Qt::Key_E), window.btnExport);
    window.exec();
}

void TfrmMainForm::AddressInputClick()
{
    TfrmAddressManage *book = frmAddressManage();
    NumberStore numbers;
    const bool chosen = book->Pick(this, numbers);
    // The picker hands the book back without a parent; it lives in the main panel.
    m_stack->addWidget(book);
    if (!chosen)
        return;
    // m_sendSMSAll exists here, because the button that calls this belongs to it.
    m_sendSMSAll->frmSendSMS->LoadDraft(MessageDraft::Numbers(std::move(numbers)));
}

TfrmPhraseManage *TfrmMainForm::frmPhraseManage()
{
    if (!m_phraseManage)
        m_phraseManage = new TfrmPhraseManage(*m_data, pnlMain);
    return m_phraseManage;
}

void TfrmMainForm::actPhraseExecute()
{
    TfrmPhraseManage *phrases = frmPhraseManage();
    phrases->ShowForManagement();
    ShowEmbedded(phrases);
}

void TfrmMainForm::SelectPhraseClick()
{
    const std::optional<QString> phrase = frmPhraseManage()->PickPhrase();
    // An empty result means no phrase was picked, and the draft is left as it was.
    if (phrase)
        m_sendSMSAll->frmSendSMS->LoadDraft(MessageDraft::Text(*phrase));
}

void TfrmMainForm::actRecSMSExecute()
{
    const int received = m_receiver->Receive(0);
    ShowReceiveState();
    // When nothing came in, or receiving failed, only the status is updated and the view stays
    // put.
    if (received <= 0)
        return;
    if (m_conversations)
        m_conversations->RefreshAll();
    TfrmRecSMSHistory *history = recSMSHistory();
    ShowEmbedded(history);
    // Open conversations are refreshed first, then the history window is shown on the folder
    // passed.
    history->ShowFolder(1);
}

void TfrmMainForm::timRecTimer()
{
    // Unlike the manual command, the timed receive keeps the current view and shows a notification
    // instead.
    m_receiver->Receive(0);
    ShowReceiveState();
    NotifyNewMessages();
    // Conversations are refreshed only when the last receive filed something.
    if (m_conversations && !m_receiver->LastFiled().isEmpty())
        m_conversations->RefreshAll();
}

void TfrmMainForm::NotifyNewMessages()
{
    const NewMessagesNotice notice = NoticeFor(m_receiver->LastFiled(), *m_data);
    // Nothing is shown, and the stored ids stay as they were, when the last receive yields no
    // notice.
    if (notice.isEmpty())
        return;
    m_lastNoticeIds = notice.ids;
    TrayIcon *tray = m_tray;
    // The last argument shows the same notice through the tray icon; it captures the tray pointer
    // and a copy of the notice, so it does not depend on this method's locals.
    m_notifier->Show(notice.title, notice.body, QVariant::fromValue(notice.ids),
                     [tray, notice] { tray->ShowMessage(notice.title, notice.body); });
}

void TfrmMainForm::ShowFromTray()
{
    // A hidden window comes back maximized; a minimized one only loses the minimized bit, keeping
    // any maximized state.
    if (!isVisible())
        showMaximized();
    else if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void TfrmMainForm::OpenInboxOn(const QList<qint64> &ids)
{
    // An empty id list, as the tray menu passes, opens the inbox without a selection.
    ShowFromTray();
    TfrmRecSMSHistory *history = recSMSHistory();
    ShowEmbedded(history);
    history->ShowMessages(1, ids);
}

void TfrmMainForm::ShowReceiveState()
{
    const int unread = UnreadInboxCount(*m_data, gParams.LoginID);
    // A negative count means the count is unavailable, and the previous text and tray count stay.
    if (unread >= 0) {
        staInbox->setText(QStringLiteral("收件箱：%1条未读").arg(unread));
        m_tray->SetUnread(unread);
    }
    const QString &problem = m_receiver->LastingError();
    staReceiveError->setText(problem);
    staReceiveError->setToolTip(problem);
    staReceiveError->setVisible(!problem.isEmpty());
    // The product's copyright gives its width to the error while there is one.
    staPanels[2]->setVisible(problem.isEmpty());
}

TfrmRecSMSHistory *TfrmMainForm::recSMSHistory()
{
    if (!m_recSMSHistory) {
        m_recSMSHistory = new TfrmRecSMSHistory(
            *m_data,
            [this] {
                actSendSMS->trigger();
                return m_sendSMSAll;
            },
            pnlMain);
        m_recSMSHistory->OpenConversation = [this](const QString &number) { OpenConversation(number); };
        TfrmRecSMSHistory *history = m_recSMSHistory;
        nelvo::RememberLayout(history, QStringLiteral("frmRecSMSHistory"));
        // The row menu's entries are brought up to date when it opens; the key does the same first.
        nelvo::AddDeleteKey(history->grdHistory, [history] {
            history->UpdateRowMenu();
            history->mnuDeleteSMS->trigger();
        });
        nelvo::AddWindowKey(history, QKeySequence(Qt::CTRL | Qt::Key_E), history->btnexcel);
    }
    return m_recSMSHistory;
}

void TfrmMainForm::OpenConversation(const QString &number)
{
    if (!m_conversations)
        m_conversations = std::make_unique<ConversationWindows>(*m_data, *m_web, this);
    m_conversations->Open(number);
}

void TfrmMainForm::actHistoryExecute()
{
    TfrmRecSMSHistory *history = recSMSHistory();
    ShowEmbedded(history);
    // FormShow runs on every open, not only the first.
    history->FormShow();
}

void TfrmMainForm::actBalanceExecute()
{
    const ServiceResult result = m_web->QueryBalance({gParams.LoginID, gParams.AccountPwd});
    // Refused: the balance becomes 0 and the account hint is shown. No balance and not refused:
    // the query failed and the old balance stays. A balance of 12 is stored and shown; a balance
    // of 0 gives the account hint.
    if (result.outcome == ServiceResult::Outcome::Refused)
        gParams.Balance = 0;
    else if (result.balance)
        gParams.Balance = *result.balance;
    if (!result.balance && result.outcome != ServiceResult::Outcome::Refused)
        ShowInfo(QStringLiteral("查询失败!"));
    else if (gParams.Balance > 0)
        ShowInfo(QStringLiteral("您的帐户余额为:") + TwebInterFace::FormatBalance(gParams.Balance));
    else
        ShowInfo(QStringLiteral("检查您的帐户是否填写或注册."));
}

void TfrmMainForm::actUpdateExecute()
{
    if (!m_web->Online()) {
        ShowInfo(TwebInterFace::OfflineMessage());
        return;
    }
    const QString newer = m_web->CheckNewVersion(gParams.Version);
    // An empty answer means no newer version is known.
    if (newer.isEmpty()) {
        ShowInfo(QStringLiteral("已经是最新版本软件！"));
        return;
    }
    // The updater takes over from here; when it is missing nothing happens and the client goes on.
    QProcess::startDetached(ProgramFolder() + QStringLiteral("Nelvopatch"), {}, ProgramFolder());
}

void TfrmMainForm::SignatureClick()
{
    const QString current = IniReadStr(ConfigIniPath(), QStringLiteral("SMS"), QStringLiteral("SMSSIGN"));
    bool ok = false;
    QString result = nelvo::prompts().inputLine(QStringLiteral("修改短信签名"),
                                                QStringLiteral("请输入新短信签名"), current, &ok);
    if (!ok)
        result = current;
    IniWriteStr(ConfigIniPath(), QStringLiteral("SMS"), QStringLiteral("SMSSIGN"), result);
    // The send window, if it exists, picks up the new signature at once.
    if (m_sendSMSAll)
        m_sendSMSAll->frmSendSMS->SetSignature(result);
}

void TfrmMainForm::loadSkin(int index)
{
    // An index outside 0 to SkinCount-1 leaves every entry unchecked.
    for (int i = 0; i < SkinCount; ++i)
        mnuSkins[i]->setChecked(i == index);
    // For example, index 3 looks for skin3.skn in the program folder; a missing file turns
    // skinning off.
    const QString file = nelvo::resolvePath(ProgramFolder() + QStringLiteral("skin%1.skn").arg(index));
    if (QFileInfo::exists(file))
        SkinEngine::LoadAndActivate(file);
    else
        SkinEngine::SwitchOff();
}

void TfrmMainForm::SkinClick(int index)
{
    loadSkin(index);
    // The index is stored after loading, so the next start uses the same skin.
    IniWriteInt(ConfigIniPath(), QStringLiteral("SKINFACE"), QStringLiteral("iFaceIndex"), index);
}

void TfrmMainForm::AboutClick()
{
    TAboutBox box(this);
    box.exec();
}

void TfrmMainForm::closeEvent(QCloseEvent *event)
{
    // The window hides to the tray only when it is not quitting, is visible, and
    // KeepReceivingInTray allows it given the timer and tray state.
    if (!m_quitting && isVisible() &&
        KeepReceivingInTray(timRec->isActive(), m_tray->IsShown(), ConfigIniPath())) {
        // A message box closed while the window is hidden must not end the program.
        QApplication::setQuitOnLastWindowClosed(false);
        event->ignore();
        hide();
        return;
    }
    // On a real close the clock stops.
    Timer1->stop();
    event->accept();
    // A false flag means the window was hidden to the tray at some point; it is restored and the
    // program ends explicitly, since the close alone would not end it.
    if (!QApplication::quitOnLastWindowClosed()) {
        QApplication::setQuitOnLastWindowClosed(true);
        QApplication::quit();
    }
}
