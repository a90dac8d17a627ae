#pragma once

#include "MessageComposer.h"
#include "MessageDraft.h"

#include <QDate>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTableView;
class RecipientListModel;
class TLogMgr;
class TdmData;
class TfrmContentPreview;
class TfrmSMSHistory;
class TfrmSMSSending;
class TwebInterFace;

// The compose window: the recipient list, the text, the signature, the length mode, the sending time,
// and the send button. The rules live in MessageComposer, RecipientListModel and BatchSender; this window
// reads its controls, calls them and shows what they say.
class TfrmSendSMS : public QWidget
{
    Q_OBJECT
public:
    TfrmSendSMS(TwebInterFace &web, TdmData &data, TLogMgr *log, QWidget *parent = nullptr);
    ~TfrmSendSMS() override;

    // Hands a number to the recipient list, lowering the one-message limit to its carrier's.
    void AddMobile(const QString &number);
    // Takes over what the draft sets (numbers, text, sending time) and leaves the rest as it is.
    void LoadDraft(MessageDraft draft);
    // Shows a new signature and recomputes its length; the caller has stored it.
    void SetSignature(const QString &text);

    // Generates the numbers of the segments into the list, with progress that can be cancelled.
    void AddNumberSegment(const QString &start, const QString &end, const QString &tails);

    MessageComposer &Composer() { return m_composer; }
    RecipientListModel &List() { return *m_list; }

    // Design width of the right-hand panel; beyond it the panel stays centred.
    static constexpr int DesignWidth = 661;
    // The number list gives up width first, within these bounds.
    static constexpr int MinListWidth = 200;
    static constexpr int MaxListWidth = 600;

    QLineEdit *edtInput;
    QPushButton *btnPhoneAdd;
    QPushButton *btnTextfileInput;
    QPushButton *btnExcelImport;
    QPushButton *btnAddressInput;
    QPushButton *btnHistoryInput;
    QPushButton *btnInputParagraph;
    QPushButton *btnDeleteMobile;
    QPushButton *btnClearMobileList;
    QPushButton *btnFilterNumber;
    QPushButton *btnClearContent;
    QPushButton *btnSelectPhrase;
    QLabel *lblMobileCount;
    QTableView *lstMobileList;
    QScrollArea *scrSMS;
    QWidget *pnlSMS;
    QCheckBox *chkScheTime;
    QWidget *pnlScheDule;
    QDateEdit *datScheDate;
    QComboBox *cbbHour;
    QComboBox *cbbMin;
    QRadioButton *rbtnSingle;
    QRadioButton *rbtnMuilt;
    QCheckBox *chkUePage;
    QPushButton *btnPreviewContent;
    QPlainTextEdit *memContent;
    QPushButton *btnSendSMS;
    QPushButton *btnInputSign;
    QLabel *lblSign;
    QCheckBox *chkSign;
    // "添加退订提示": the account's opt-out line after the text, remembered between runs.
    QCheckBox *chkOptOutLine;
    QLabel *lblLength;
    TfrmContentPreview *frmContentPreview = nullptr;
    TfrmSMSSending *frmSMSSending = nullptr;
    TfrmSMSHistory *frmSMSHistory = nullptr;

    void btnPhoneAddClick();
    void btnTextfileInputClick();
    void btnExcelImportClick();
    void btnHistoryInputClick();
    void btnInputParagraphClick();
    void btnDeleteMobileClick();
    void btnClearMobileListClick();
    void btnFilterNumberClick();
    void btnSendSMSClick();
    void btnPreviewContentClick();
    void RefreshPreviewButton();
    // A text with address-book placeholders: one text per recipient, sent row by row.
    void btnInputSignClick();
    void chkSignClick();
    void chkOptOutLineClick();
    void rbtnModeClick();
    void RefreshLength();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLeftColumn(QWidget *column);
    void buildRightPanel();
    void LoadSignature();
    void RestoreMode();
    // Asks once a day, after the window is shown, whether today's birthday contacts go into the list.
    void BirthdayReminder();
    void queueBirthdayReminder(int delayMs);
    void RefreshCount();
    void setSendingState(bool sending);
    bool ShowPreview(const QStringList &parts, bool sending);

    TwebInterFace &m_web;
    TdmData &m_data;
    TLogMgr *m_log;
    MessageComposer m_composer;
    RecipientListModel *m_list;
    int m_eashSendCount = 100;
    QWidget *m_tools;
    QWidget *m_listArea;
    QDate m_birthdaysAskedOn;
    bool m_reminderQueued = false;
};
