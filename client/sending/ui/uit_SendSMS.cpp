/*
 * Runs the main compose page: number inputs and list tools on the left, the recipient list in the
 * middle, and the scheduling, length mode, text, signature, opt-out line and send button on the
 * right. Numbers go into RecipientListModel, which is built over m_composer. Text and the message
 * settings go into m_composer, and most changes end in RefreshCount or RefreshLength. The
 * signature, its use, the length mode, page numbers and the birthday question's date are read from
 * and written to the configuration ini. A send goes personalised or in batches depending on
 * contact placeholders in the text, and the progress window lives only for that send. Showing the
 * page restores the mode and queues the birthday reminder on a timer.
 */
#include "uit_SendSMS.h"

#include "AddressBook.h"
#include "BatchSender.h"
#include "BusyIndicator.h"
#include "Clock.h"
#include "ColumnNumbers.h"
#include "CommonHelpers.h"
#include "DataModule.h"
#include "DigitsValidator.h"
#include "GuardedTextEdit.h"
#include "IniFile.h"
#include "InterruptedSendAtStart.h"
#include "MessageTemplate.h"
#include "NelvoError.h"
#include "NumberColumn.h"
#include "NumberSegments.h"
#include "NumberStore.h"
#include "OptOutWords.h"
#include "PersonalisedSend.h"
#include "Prompts.h"
#include "RecipientListModel.h"
#include "RememberedLayout.h"
#include "ScheduleControls.h"
#include "SendHistory.h"
#include "SendPrompts.h"
#include "TextImportCommand.h"
#include "TgParams.h"
#include "USelectFileName.h"
#include "WindowCommand.h"
#include "WindowKeys.h"
#include "Workbook.h"
#include "uit_ContentPreview.h"
#include "uit_CreateNumber.h"
#include "uit_SMSHistory.h"
#include "uit_SMSSending.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Like the button helper on the other pages, but parented at creation.
QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// The right-hand panel asks for its design width; the layouts give it that much where the window allows.
class DesignWidthPanel : public QWidget
{
public:
    // The size hint asks for the design width and keeps the normal height. With the maximum width
    // set where the panel is made, the layout never widens it beyond that.
    explicit DesignWidthPanel(int designWidth) : m_designWidth(designWidth) {}
    QSize sizeHint() const override { return {m_designWidth, QWidget::sizeHint().height()}; }

private:
    int m_designWidth;
};

// The ini reads and writes written out in this file take their path from here.
QString configFile()
{
    return ConfigIniPath();
}

} // namespace

// m_composer is built in the initializer list from the account's length parameters. The list model
// is made in the body after it, because it is built from the composer.
TfrmSendSMS::TfrmSendSMS(TwebInterFace &web, TdmData &data, TLogMgr *log, QWidget *parent)
    : QWidget(parent), m_web(web), m_data(data), m_log(log),
      m_composer(gParams.SmsLengths, gParams.ChannelLength)
{
    setObjectName(QStringLiteral("frmSendSMS"));
    setWindowTitle(QStringLiteral("短信发送"));
    m_list = new RecipientListModel(m_composer, this);

    m_tools = new QWidget(this);
    m_tools->setObjectName(QStringLiteral("pnlTools"));
    // The fixed 130 pixels of the tools column enter the width sum in resizeEvent.
    m_tools->setFixedWidth(130);
    buildLeftColumn(m_tools);

    m_listArea = new QWidget(this);
    auto *listLayout = new QVBoxLayout(m_listArea);
    listLayout->setContentsMargins(0, 0, 0, 0);
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral("手机号码个数："), m_listArea));
    lblMobileCount = new QLabel(m_listArea);
    lblMobileCount->setObjectName(QStringLiteral("lblMobileCount"));
    countRow->addWidget(lblMobileCount);
    countRow->addStretch();
    listLayout->addLayout(countRow);
    lstMobileList = new QTableView(m_listArea);
    lstMobileList->setObjectName(QStringLiteral("lstMobileList"));
    lstMobileList->setModel(m_list);
    lstMobileList->horizontalHeader()->hide();
    lstMobileList->verticalHeader()->hide();
    lstMobileList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lstMobileList->verticalHeader()->setDefaultSectionSize(18);
    lstMobileList->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The five columns share the width but never hide a number (twelve digits with a fixed-line area
    // code); a narrow list scrolls sideways instead.
    lstMobileList->horizontalHeader()->setMinimumSectionSize(
        lstMobileList->fontMetrics().horizontalAdvance(QStringLiteral("000000000000")) + 10);
    lstMobileList->setShowGrid(false);
    lstMobileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstMobileList->setSelectionBehavior(QAbstractItemView::SelectItems);
    listLayout->addWidget(lstMobileList);
    // A starting width only; resizeEvent sets the real one from the window width.
    m_listArea->setFixedWidth(MinListWidth);

    // The panel keeps its design width where the window allows and stays centred beyond it; narrower, its
    // rows close up, and below their least width the area scrolls rather than cut a control off.
    pnlSMS = new DesignWidthPanel(DesignWidth);
    pnlSMS->setObjectName(QStringLiteral("pnlSMS"));
    // The maximum width, with a stretch on each side, keeps the panel centred when the area is
    // wider.
    pnlSMS->setMaximumWidth(DesignWidth);
    buildRightPanel();
    auto *centring = new QWidget;
    auto *centringLayout = new QHBoxLayout(centring);
    centringLayout->setContentsMargins(0, 0, 0, 0);
    centringLayout->addStretch(1);
    centringLayout->addWidget(pnlSMS);
    centringLayout->addStretch(1);
    scrSMS = new QScrollArea(this);
    scrSMS->setObjectName(QStringLiteral("scrSMS"));
    scrSMS->setFrameShape(QFrame::NoFrame);
    // A resizable scroll widget follows the viewport's width, so the stretches can centre the
    // panel. Below the panel's least width, scroll bars appear instead.
    scrSMS->setWidgetResizable(true);
    scrSMS->setWidget(centring);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_tools);
    layout->addWidget(m_listArea);
    layout->addWidget(scrSMS, 1);

    // Count changes from the model update the count label.
    connect(m_list, &RecipientListModel::countChanged, this,
            nelvo::WindowCommand(this, &TfrmSendSMS::RefreshCount));

    lblMobileCount->clear();
    lblLength->clear();
    lblSign->clear();
    datScheDate->setDate(nelvo::now().date());
    // The checkbox starts unchecked, so the schedule panel starts disabled.
    pnlScheDule->setEnabled(chkScheTime->isChecked());
    // Signature and opt-out settings reach the composer before RefreshLength, so the first length
    // shown already includes them.
    LoadSignature();
    m_composer.ResetLimit();
    RefreshLength();
    // Read once here; every send on this page passes this value as options.eashSendCount.
    m_eashSendCount = IniReadInt(configFile(), QStringLiteral("SMS"), QStringLiteral("EashSendCount"));

    // Ctrl+Enter sends as the button does, with its questions; a plain Enter stays a line break.
    nelvo::AddSendKeys(memContent, btnSendSMS);
    nelvo::AddDeleteKey(lstMobileList, btnDeleteMobile);
    nelvo::RememberLayout(this, QStringLiteral("frmSendSMS"));
}

TfrmSendSMS::~TfrmSendSMS()
{
    // A throw escaping a destructor would end the program, so a failed ini write is caught here.
    try {
        IniWriteFlag(configFile(), QStringLiteral("SMS"), QStringLiteral("LimitSingle"),
                     rbtnSingle->isChecked());
        IniWriteFlag(configFile(), QStringLiteral("SMS"), QStringLiteral("UsePage"), chkUePage->isChecked());
    } catch (const nelvo::Error &) {
        // The program is ending; the modes are simply not remembered.
    }
}

void TfrmSendSMS::buildLeftColumn(QWidget *column)
{
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    edtInput = new QLineEdit(column);
    edtInput->setObjectName(QStringLiteral("edtInput"));
    // The filter lets Enter in this box add the number; see eventFilter.
    edtInput->installEventFilter(this);
    // Typed, committed by an input method, pasted or dropped: only the digits stay.
    edtInput->setValidator(new DigitsValidator(edtInput));
    layout->addWidget(edtInput);
    btnPhoneAdd = makeButton(column, "btnPhoneAdd", QStringLiteral("添加"));
    layout->addWidget(btnPhoneAdd);
    auto *hint = new QLabel(QStringLiteral("（输入号码，按回车添加）"), column);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    btnTextfileInput = makeButton(column, "btnTextfileInput", QStringLiteral("文本导入"));
    btnExcelImport = makeButton(column, "btnExcelImport", QStringLiteral("Excel导入"));
    btnAddressInput = makeButton(column, "btnAddressInput", QStringLiteral("通讯录导入"));
    btnHistoryInput = makeButton(column, "btnHistoryInput", QStringLiteral("历史记录导入"));
    btnInputParagraph = makeButton(column, "btnInputParagraph", QStringLiteral("号段导入"));
    btnDeleteMobile = makeButton(column, "btnDeleteMobile", QStringLiteral("删除号码"));
    btnClearMobileList = makeButton(column, "btnClearMobileList", QStringLiteral("清空号码"));
    btnFilterNumber = makeButton(column, "btnFilterNumber", QStringLiteral("过滤号码"));
    for (QPushButton *button : {btnTextfileInput, btnExcelImport, btnAddressInput, btnHistoryInput,
                                btnInputParagraph, btnDeleteMobile, btnClearMobileList, btnFilterNumber})
        layout->addWidget(button);
    // The imports whose windows come with later work are present but not usable yet.
    for (QPushButton *later : {btnAddressInput})
        later->setEnabled(false);
    layout->addStretch();
    btnClearContent = makeButton(column, "btnClearContent", QStringLiteral("清空内容"));
    btnSelectPhrase = makeButton(column, "btnSelectPhrase", QStringLiteral("选择短语"));
    // btnSelectPhrase is disabled, and neither it nor btnAddressInput is connected to a handler
    // below.
    btnSelectPhrase->setEnabled(false);
    layout->addWidget(btnClearContent);
    layout->addWidget(btnSelectPhrase);

    connect(btnPhoneAdd, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSendSMS::btnPhoneAddClick));
    connect(btnTextfileInput, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSendSMS::btnTextfileInputClick));
    connect(btnExcelImport, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSendSMS::btnExcelImportClick));
    connect(btnHistoryInput, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSendSMS::btnHistoryInputClick));
    connect(btnInputParagraph, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSendSMS::btnInputParagraphClick));
    connect(btnDeleteMobile, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSendSMS::btnDeleteMobileClick));
    connect(btnClearMobileList, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSendSMS::btnClearMobileListClick));
    connect(btnFilterNumber, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSendSMS::btnFilterNumberClick));
}

// Precondition: pnlSMS exists already, because every control here is parented to it.
void TfrmSendSMS::buildRightPanel()
{
    chkScheTime = new QCheckBox(QStringLiteral("定时发送时间："), pnlSMS);
    chkScheTime->setObjectName(QStringLiteral("chkScheTime"));
    pnlScheDule = new QWidget(pnlSMS);
    pnlScheDule->setObjectName(QStringLiteral("pnlScheDule"));
    const ScheduleControls schedule = BuildScheduleControls(pnlScheDule);
    datScheDate = schedule.date;
    cbbHour = schedule.hour;
    cbbMin = schedule.minute;

    rbtnSingle = new QRadioButton(QStringLiteral("限制内容长度为一条短信"), pnlSMS);
    rbtnSingle->setObjectName(QStringLiteral("rbtnSingle"));
    // Single-message mode is the default until RestoreMode reads the stored choice on the first
    // show.
    rbtnSingle->setChecked(true);
    rbtnMuilt = new QRadioButton(QStringLiteral("不限制内容长度，发送时自动拆分"), pnlSMS);
    rbtnMuilt->setObjectName(QStringLiteral("rbtnMuilt"));
    chkUePage = new QCheckBox(QStringLiteral("多条自动添加页码"), pnlSMS);
    chkUePage->setObjectName(QStringLiteral("chkUePage"));
    btnPreviewContent = makeButton(pnlSMS, "btnPreviewContent", QStringLiteral("预览内容"));

    // Each edit's incoming and replaced text go to m_composer.Admit, and the callback returns its
    // answer.
    auto *content = new GuardedPlainTextEdit(pnlSMS);
    content->setAdmit([this](const QString &incoming, const QString &replaced) {
        return m_composer.Admit(incoming, replaced);
    });
    memContent = content;
    memContent->setObjectName(QStringLiteral("memContent"));
    memContent->setMinimumHeight(120);

    btnInputSign = makeButton(pnlSMS, "btnInputSign", QStringLiteral("短信签名(修改签名)："));
    btnInputSign->setFlat(true);
    btnInputSign->setToolTip(QStringLiteral("点击修改短信签名"));
    lblSign = new QLabel(pnlSMS);
    lblSign->setObjectName(QStringLiteral("lblSign"));
    lblSign->setMinimumWidth(60);
    // An ignored horizontal policy keeps a long signature from widening the panel; it still gets
    // at least 60 pixels.
    lblSign->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    chkSign = new QCheckBox(QStringLiteral("使用签名"), pnlSMS);
    chkSign->setObjectName(QStringLiteral("chkSign"));
    chkOptOutLine = new QCheckBox(QStringLiteral("添加退订提示"), pnlSMS);
    chkOptOutLine->setObjectName(QStringLiteral("chkOptOutLine"));
    lblLength = new QLabel(pnlSMS);
    lblLength->setObjectName(QStringLiteral("lblLength"));
    lblLength->setWordWrap(true);
    btnSendSMS = makeButton(pnlSMS, "btnSendSMS", QStringLiteral("发送短信"));
    btnSendSMS->setMinimumSize(110, 32);

    // Puts widgets in one horizontal line, with a trailing stretch unless told otherwise.
    auto row = [](std::initializer_list<QWidget *> widgets, bool trailingStretch = true) {
        auto *line = new QHBoxLayout;
        for (QWidget *w : widgets)
            line->addWidget(w);
        if (trailingStretch)
            line->addStretch();
        return line;
    };
    auto *panel = new QVBoxLayout(pnlSMS);
    panel->setContentsMargins(10, 6, 10, 6);
    panel->addLayout(row({chkScheTime, pnlScheDule}));
    panel->addLayout(row({rbtnSingle, rbtnMuilt}));
    panel->addLayout(row({chkUePage, btnPreviewContent}));
    panel->addWidget(memContent, 1);
    auto *signRow = row({btnInputSign, lblSign, chkSign, chkOptOutLine}, false);
    // Index 1 is lblSign, so the signature label takes the row's spare width.
    signRow->setStretch(1, 1);
    panel->addLayout(signRow);
    panel->addWidget(lblLength);
    auto *sendRow = new QHBoxLayout;
    sendRow->addStretch();
    sendRow->addWidget(btnSendSMS);
    panel->addLayout(sendRow);

    // clicked fires only on the user's click, not on setChecked, so LoadDraft and the constructor
    // set the panel's state themselves.
    connect(chkScheTime, &QCheckBox::clicked, this,
            nelvo::WindowCommand([this] { pnlScheDule->setEnabled(chkScheTime->isChecked()); }));
    connect(rbtnSingle, &QRadioButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSendSMS::rbtnModeClick));
    connect(rbtnMuilt, &QRadioButton::clicked, this, nelvo::WindowCommand(this, &TfrmSendSMS::rbtnModeClick));
    connect(chkUePage, &QCheckBox::clicked, this, nelvo::WindowCommand([this] {
                m_composer.setPageNumbers(chkUePage->isChecked());
                RefreshLength();
            }));
    connect(btnPreviewContent, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSendSMS::btnPreviewContentClick));
    // The composer gets the text first, because the preview button and the length label are both
    // worked out from it.
    connect(memContent, &QPlainTextEdit::textChanged, this, nelvo::WindowCommand([this] {
                m_composer.setContent(memContent->toPlainText());
                RefreshPreviewButton();
                RefreshLength();
            }));
    // Clearing emits textChanged, so the composer and the length follow.
    connect(btnClearContent, &QPushButton::clicked, memContent, &QPlainTextEdit::clear);
    connect(btnSendSMS, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSendSMS::btnSendSMSClick));
    connect(btnInputSign, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmSendSMS::btnInputSignClick));
    connect(chkSign, &QCheckBox::clicked, this, nelvo::WindowCommand(this, &TfrmSendSMS::chkSignClick));
    connect(chkOptOutLine, &QCheckBox::clicked, this,
            nelvo::WindowCommand(this, &TfrmSendSMS::chkOptOutLineClick));
}

// spare is the width left after the margins, the tools column, the two spacings and the panel's
// design width. It is clamped to MinListWidth..MaxListWidth. When spare falls below the minimum,
// the list stays at its minimum and the scroll area gets less than the design width.
void TfrmSendSMS::resizeEvent(QResizeEvent *event)
{
    // The number list gives up width first, down to its least; the right-hand panel keeps its design
    // width as long as that is possible.
    const QMargins margins = layout()->contentsMargins();
    const int spacing = layout()->spacing();
    const int spare = event->size().width() - margins.left() - margins.right() - m_tools->width() -
                      2 * spacing - DesignWidth;
    m_listArea->setFixedWidth(qBound(MinListWidth, spare, MaxListWidth));
    // The layout has placed the children for the old list width already; place them again now.
    layout()->activate();
    // The base handler runs after the list width is set and the layout redone.
    QWidget::resizeEvent(event);
}

bool TfrmSendSMS::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtInput && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Errors from the add are shown by RunShowingErrors. true consumes the key, so the
            // line edit does not handle Enter as well.
            nelvo::RunShowingErrors([this] { btnPhoneAddClick(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A missing UseSMSSIGN entry leaves the signature unused. The composer receives the same values
// the widgets show.
void TfrmSendSMS::LoadSignature()
{
    const QString signature = IniReadStr(configFile(), QStringLiteral("SMS"), QStringLiteral("SMSSIGN"));
    lblSign->setText(signature);
    const std::optional<bool> use =
        IniReadFlag(configFile(), QStringLiteral("SMS"), QStringLiteral("UseSMSSIGN"));
    chkSign->setChecked(use.value_or(false));
    m_composer.setSignature(signature);
    m_composer.setUseSign(chkSign->isChecked());
    const QString line = StoredOptOutLine();
    chkOptOutLine->setChecked(StoredAddOptOutLine());
    chkOptOutLine->setToolTip(QStringLiteral("在短信末尾添加“") + line + QStringLiteral("”"));
    m_composer.setOptOutLine(line);
    m_composer.setAddOptOutLine(chkOptOutLine->isChecked());
}

// Unlike btnInputSignClick, this does not write the signature to the ini.
void TfrmSendSMS::SetSignature(const QString &text)
{
    lblSign->setText(text);
    m_composer.setSignature(text);
    RefreshLength();
}

void TfrmSendSMS::RefreshLength()
{
    lblLength->setText(m_composer.LengthDisplay());
}

void TfrmSendSMS::RefreshCount()
{
    lblMobileCount->setText(QString::number(m_list->Count()));
}

void TfrmSendSMS::AddMobile(const QString &number)
{
    // The length is refreshed only when the model reports that the number was added.
    if (m_list->AddMobile(number))
        RefreshLength();
}

// draft.schedule has two levels. An empty outer value leaves the schedule as it is, an empty inner
// value unchecks it, and a time sets the controls. For example, 14:37 selects hour index 14 and
// minute index 7, because 37 / 5 is 7.
void TfrmSendSMS::LoadDraft(MessageDraft draft)
{
    if (draft.replaceNumbers)
        m_list->Clear();
    m_list->AddBulk(std::move(draft.numbers));
    if (draft.schedule) {
        const std::optional<QDateTime> &at = *draft.schedule;
        // setChecked does not emit clicked, so the panel's enabled state is set by hand on the
        // next line.
        chkScheTime->setChecked(at.has_value());
        pnlScheDule->setEnabled(at.has_value());
        if (at) {
            datScheDate->setDate(at->date());
            cbbHour->setCurrentIndex(at->time().hour());
            cbbMin->setCurrentIndex(at->time().minute() / 5);
        }
    }
    if (draft.withoutSignature) {
        // For this text only: the user's stored choice stays.
        chkSign->setChecked(false);
        m_composer.setUseSign(false);
    }
    if (draft.text)
        memContent->setPlainText(*draft.text);
    RefreshCount();
    RefreshLength();
}

void TfrmSendSMS::btnPhoneAddClick()
{
    const QString number = edtInput->text().trimmed();
    // A number that IsMobileNumber rejects is dropped without a message; the box is cleared either
    // way.
    if (IsMobileNumber(number))
        AddMobile(number);
    edtInput->clear();
}

void TfrmSendSMS::btnTextfileInputClick()
{
    const QString path = nelvo::prompts().openFileName(QStringLiteral("请选择(文本每行一个手机号码)!"), {});
    if (path.isEmpty())
        return;
    // The text-file import writes to m_list directly, so count and length are refreshed
    // afterwards.
    ImportTextFileCommand(*m_list, path, m_log);
    RefreshCount();
    RefreshLength();
}

void TfrmSendSMS::btnExcelImportClick()
{
    const QString path = nelvo::prompts().openFileName(
        QStringLiteral("请选择要导入号码的 Excel 文件"),
        {QStringLiteral("Excel 文件 (*.xls *.xlsx *.ods *.csv)"), QStringLiteral("所有文件 (*)")});
    if (path.isEmpty())
        return;
    TfrmSelectFileName wizard(this);
    // An opened workbook with no cells is reported before the wizard is shown. If OpenWorkbook
    // fails, the wizard still runs.
    if (wizard.OpenWorkbook(path) && nelvo::HoldsNoCells(*wizard.Workbook())) {
        ShowWarning(
            QStringLiteral("文件“%1”是空的，没有可以导入的号码。").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // On cancel, or when no workbook is open, the workbook is closed and the list is left
    // unchanged.
    if (wizard.exec() != QDialog::Accepted || !wizard.Workbook()) {
        wizard.CloseWorkbook();
        return;
    }
    QStringList rejected;
    bool found = false;
    {
        // The busy indicator covers only reading and adding; it ends before any message box opens.
        nelvo::BusyScope busy;
        ColumnNumbers read = ReadColumnNumbers(wizard.Workbook()->activeSheet(), wizard.ChosenColumn(),
                                               wizard.TitleRow() ? TitleRow::Present : TitleRow::Absent);
        // found is decided before the numbers move into the list.
        found = !read.numbers.isEmpty();
        NumberStore numbers;
        for (const QString &number : std::as_const(read.numbers))
            numbers.append(number);
        m_list->AddBulk(std::move(numbers));
        rejected = std::move(read.rejected);
        wizard.CloseWorkbook();
    }
    RefreshCount();
    RefreshLength();
    // A wrong column would otherwise look like a file without numbers: name the column that was read.
    if (!found) {
        ShowWarning(QStringLiteral("所选的列“%1”（第%2列）中没有找到手机号码，没有导入任何号码。")
                        .arg(wizard.cbb_1->currentText())
                        .arg(wizard.ChosenColumn()));
        return;
    }
    // As after a text file: the cells that are not numbers are kept in a file the user may open.
    ReportRejectedTokens(rejected);
}

void TfrmSendSMS::btnHistoryInputClick()
{
    // The picker is made once and kept, so its filters and last result survive between imports.
    if (!frmSMSHistory)
        frmSMSHistory = new TfrmSMSHistory(m_data, this);
    if (frmSMSHistory->Pick() != QDialog::Accepted)
        return;
    const std::optional<TfrmSMSHistory::Record> record = frmSMSHistory->CurrentRecord();
    if (!record)
        return;
    HistoryImportResult result;
    {
        nelvo::BusyScope busy;
        // The chosen send's number count and number list are passed to the import; only the count
        // is refreshed afterwards.
        result = ImportSendHistoryNumbers(*m_list, record->listCount, record->sendList);
    }
    RefreshCount();
    const QString message = HistoryImportMessage(result);
    if (!message.isEmpty())
        ShowWarning(message);
}

void TfrmSendSMS::btnInputParagraphClick()
{
    // The dialog closes with OK only on texts it has checked.
    TfrmCreateNumber dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    AddNumberSegment(dialog.StartSegment(), dialog.EndSegment(), dialog.Tails());
}

void TfrmSendSMS::AddNumberSegment(const QString &start, const QString &end, const QString &tails)
{
    // The bar counts in thousandths. It shows only when the work lasts over 300 ms, and it is
    // window-modal over this page.
    QProgressDialog progress(QStringLiteral("正在生成号码……"), QStringLiteral("取消"), 0, 1000, this);
    progress.setWindowTitle(QStringLiteral("号段导入"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    SegmentPlan plan;
    const SegmentAddResult result = ::AddNumberSegment(
        *m_list, start, end, tails,
        [&progress](qint64 done, qint64 total) {
            // For example, done 250 of total 1000 gives 250. A total of 0 is divided as 1, so
            // there is no division by zero.
            progress.setValue(int(done * 1000 / qMax<qint64>(total, 1)));
            // Clicks wait until the progress window stands between them and the list.
            QCoreApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents
                                                                 : QEventLoop::ExcludeUserInputEvents);
            // false after a cancel tells the generator to stop.
            return !progress.wasCanceled();
        },
        &plan);
    // reset hides the progress window before any warning appears.
    progress.reset();
    // Only a Refused result is reported, with the plan's message.
    if (result == SegmentAddResult::Refused)
        ShowWarning(plan.message());
    RefreshCount();
    RefreshLength();
}

void TfrmSendSMS::btnDeleteMobileClick()
{
    // Deletes the numbers in the selected cells; one row holds several numbers.
    m_list->DeleteEntries(lstMobileList->selectionModel()->selection());
    RefreshCount();
}

void TfrmSendSMS::btnClearMobileListClick()
{
    m_list->Clear();
    RefreshCount();
    RefreshLength();
}

void TfrmSendSMS::btnFilterNumberClick()
{
    m_list->FilterDuplicates();
    RefreshCount();
}

void TfrmSendSMS::rbtnModeClick()
{
    // The composer decides the final mode and may overrule the button that was clicked, with a
    // warning. The buttons are then set to its choice.
    const MessageComposer::ModeChoice choice = m_composer.ChooseMode(rbtnMuilt->isChecked());
    if (!choice.warning.isEmpty())
        ShowWarning(choice.warning);
    const bool multi = choice.multi;
    rbtnMuilt->setChecked(multi);
    rbtnSingle->setChecked(!multi);
    // Page numbers can be chosen only in multi mode.
    chkUePage->setEnabled(multi);
    RefreshPreviewButton();
    // The composer takes the checkbox's state whether or not it is enabled.
    m_composer.setPageNumbers(chkUePage->isChecked());
    RefreshLength();
}

void TfrmSendSMS::RestoreMode()
{
    // Settings missing or unreadable mean the safe mode: one message, no page numbers.
    const bool single =
        IniReadFlag(configFile(), QStringLiteral("SMS"), QStringLiteral("LimitSingle")).value_or(true);
    rbtnSingle->setChecked(single);
    rbtnMuilt->setChecked(!single);
    // In single mode UsePage is not read, and the checkbox keeps its current state.
    if (!single)
        chkUePage->setChecked(
            IniReadFlag(configFile(), QStringLiteral("SMS"), QStringLiteral("UsePage")).value_or(false));
    rbtnModeClick();
}

void TfrmSendSMS::BirthdayReminder()
{
    // Cleared first, so the early returns below can queue the reminder again.
    m_reminderQueued = false;
    // Hidden again before its turn came: the next showing asks.
    if (!isVisible())
        return;
    // Another question is open: this one waits until the user has answered it.
    if (QApplication::activeModalWidget()) {
        queueBirthdayReminder(200);
        return;
    }
    const QDate today = nelvo::now().date();
    const QString todayText = today.toString(Qt::ISODate);
    // Checked both in memory and in the ini, so a day's question comes once across restarts.
    if (m_birthdaysAskedOn == today ||
        IniReadStr(configFile(), QStringLiteral("SMS"), QStringLiteral("BirthdaysAskedOn")) == todayText)
        return;
    QStringList numbers;
    try {
        numbers = AddressBook(m_data).BirthdayMobiles(today);
    } catch (const nelvo::Error &) {
        // Without a database there is nobody to remind of; the database error is reported elsewhere.
        return;
    }
    if (numbers.isEmpty())
        return;
    // Remembered before asking, so that the question comes once a day, also across restarts, and a run that
    // ends while it is open does not bring it back at every start.
    m_birthdaysAskedOn = today;
    try {
        IniWriteStr(configFile(), QStringLiteral("SMS"), QStringLiteral("BirthdaysAskedOn"), todayText);
    } catch (const nelvo::Error &) {
        // Settings that cannot be written: this run still asks only once.
    }
    if (AskYesNo(QStringLiteral("今天您的联系人中有") + QString::number(numbers.size()) +
                 QStringLiteral("个人过生日，您是否要给他们发送生日祝福？")) != mrYes)
        return;
    // Each number goes through AddMobile, so the length is refreshed for every one actually added.
    for (const QString &number : std::as_const(numbers))
        AddMobile(number);
    ShowInfo(QStringLiteral(
        "系统已经将今天过生日的联系人手机号自动添加到发送列表中了，您可以编写内容后，直接发送！"));
}

// At most one reminder timer is pending at a time.
void TfrmSendSMS::queueBirthdayReminder(int delayMs)
{
    if (m_reminderQueued)
        return;
    m_reminderQueued = true;
    QTimer::singleShot(delayMs, this, nelvo::WindowCommand(this, &TfrmSendSMS::BirthdayReminder));
}

void TfrmSendSMS::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system and do not restore the mode or ask.
    if (event->spontaneous())
        return;
    // RestoreMode ends in rbtnModeClick, so a stored mode the composer does not allow is corrected
    // and warned about.
    RestoreMode();
    // Most sends start with the numbers.
    edtInput->setFocus();
    // Never asked from here: a modal question would run its own event loop while the main window is still
    // showing its children, and whatever it changes pulls the ground from under that.
    queueBirthdayReminder(0);
}

// A cancelled dialog keeps the current signature, and it is still written back to the ini.
void TfrmSendSMS::btnInputSignClick()
{
    bool ok = false;
    const QString current = lblSign->text();
    QString result = nelvo::prompts().inputLine(QStringLiteral("修改短信签名"),
                                                QStringLiteral("请输入新签名"), current, &ok);
    if (!ok)
        result = current;
    lblSign->setText(result);
    IniWriteStr(configFile(), QStringLiteral("SMS"), QStringLiteral("SMSSIGN"), result);
    m_composer.setSignature(result);
    RefreshLength();
}

// The choice is stored at once, unlike the length mode, which is stored on destruction.
void TfrmSendSMS::chkSignClick()
{
    m_composer.setUseSign(chkSign->isChecked());
    IniWriteFlag(configFile(), QStringLiteral("SMS"), QStringLiteral("UseSMSSIGN"), chkSign->isChecked());
    RefreshLength();
}

void TfrmSendSMS::chkOptOutLineClick()
{
    // The line may have changed in the settings since the window opened.
    m_composer.setOptOutLine(StoredOptOutLine());
    m_composer.setAddOptOutLine(chkOptOutLine->isChecked());
    StoreAddOptOutLine(chkOptOutLine->isChecked());
    RefreshLength();
}

// One preview window is kept and reused. It returns true only when the user accepts, which a send
// takes as permission to go on.
bool TfrmSendSMS::ShowPreview(const QStringList &parts, bool sending)
{
    if (!frmContentPreview)
        frmContentPreview = new TfrmContentPreview(this);
    frmContentPreview->Prepare(parts, sending);
    return frmContentPreview->exec() == QDialog::Accepted;
}

void TfrmSendSMS::RefreshPreviewButton()
{
    // Personalised texts are worth a look in either mode: each recipient's text is its own.
    btnPreviewContent->setEnabled(rbtnMuilt->isChecked() || UsesContactPlaceholders(m_composer.Content()));
}

void TfrmSendSMS::btnPreviewContentClick()
{
    // With contact placeholders, the preview shows what the first five numbers would receive.
    if (UsesContactPlaceholders(m_composer.Content())) {
        QList<PersonalisedText> texts;
        try {
            const NumberStore numbers = m_list->Numbers();
            QStringList first;
            NumberStore shown;
            // Stops at five numbers or at the end of the list, whichever comes first.
            for (qsizetype i = 0; i < numbers.size() && first.size() < 5; ++i) {
                first.append(numbers.at(i));
                shown.append(numbers.at(i));
            }
            // Contact values are loaded only for the numbers shown.
            texts = PersonaliseTexts(m_composer, first, LoadContactValues(m_data, &shown), StoredFallbacks());
        } catch (const nelvo::Error &error) {
            ShowWarning(error.text());
            return;
        }
        // No texts means the list had no numbers yet.
        if (texts.isEmpty()) {
            ShowInfo(QStringLiteral("请先输入手机号码，预览时显示前 5 个号码收到的短信。"));
            return;
        }
        if (!frmContentPreview)
            frmContentPreview = new TfrmContentPreview(this);
        frmContentPreview->Prepare(PersonalisedPreview(texts), false);
        frmContentPreview->setSummary(PersonalisedPreviewSummary(texts.size(), m_list->Count()));
        frmContentPreview->exec();
        return;
    }
    // When the signature leaves no room for text, the length display explains why and no preview
    // opens.
    if (m_composer.SignatureLeavesNoRoom()) {
        ShowWarning(m_composer.LengthDisplay());
        return;
    }
    ShowPreview(m_composer.SplitContent(), false);
}

void TfrmSendSMS::setSendingState(bool sending)
{
    // Seven controls are disabled during a send; the other import buttons stay enabled.
    for (QWidget *w : std::initializer_list<QWidget *>{btnSendSMS, btnPhoneAdd, edtInput, btnTextfileInput,
                                                       btnDeleteMobile, btnClearMobileList, btnFilterNumber})
        w->setEnabled(!sending);
}

void TfrmSendSMS::btnSendSMSClick()
{
    // A second click while a batch send is running does nothing.
    if (BatchSender::IsSending())
        return;
    // Interrupted sends are handled before a new one starts.
    RecoverInterruptedSendsBeforeSending(this, m_web, m_data);
    SendOptions options;
    // A past time leads to a question. Yes leaves no schedule time, so the send goes out at once;
    // No returns.
    if (chkScheTime->isChecked()) {
        // A time already over would be held by the gateway for nobody, or sent at once unannounced.
        if (!ScheduleIsPast(datScheDate->date(), cbbHour->currentText(), cbbMin->currentText()))
            options.scheduleTime =
                ScheduleTimeText(datScheDate->date(), cbbHour->currentText(), cbbMin->currentText());
        else if (!AskSendNowInstead())
            return;
    }
    const bool personalised = UsesContactPlaceholders(m_composer.Content());
    options.account = SignedInAccount();
    options.eashSendCount = m_eashSendCount;
    options.confirm = AskSendQuestion;
    options.preview = [this](const QStringList &parts) { return ShowPreview(parts, true); };
    // On the first progress that is not Finished, the window is created, offered a stop button and
    // shown. Finished deletes it and clears the pointer.
    options.progress = [this](const SendProgress &progress) {
        if (progress.stage == SendProgress::Stage::Finished) {
            delete frmSMSSending;
            frmSMSSending = nullptr;
            return;
        }
        if (!frmSMSSending) {
            frmSMSSending = new TfrmSMSSending(this);
            frmSMSSending->OfferStop();
            frmSMSSending->show();
        }
        frmSMSSending->ShowProgress(progress);
        // The window repaints and stays usable between batches.
        QCoreApplication::processEvents();
    };
    // Checks the pointer, because before the first progress no window exists yet.
    options.stopRequested = [this] { return frmSMSSending && frmSMSSending->StopRequested(); };
    setSendingState(true);
    // Text with contact placeholders goes through SendPersonalised with the stored fallbacks; any
    // other text goes through BatchSender.
    const SendReport report =
        personalised ? SendPersonalised(m_web, m_data, m_composer, *m_list, options, StoredFallbacks())
                     : BatchSender(m_web, m_data).Send(m_composer, *m_list, options);
    // Deleted again after return in case no Finished progress came; deleting a null pointer does
    // nothing.
    delete frmSMSSending;
    frmSMSSending = nullptr;
    // The notice comes before the controls are enabled again and before the count and length are
    // refreshed.
    ShowSendNotice(report.notice);
    setSendingState(false);
    RefreshCount();
    RefreshLength();
}
