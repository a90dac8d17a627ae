/*
 * Builds the system settings dialog, fills it from the stored settings each time the program shows
 * it, and on closing writes back only what differs from what it showed. The constructor lays out
 * the auto-receive choice, the proxy group, the opt-out words and one fallback box per
 * address-book placeholder. showEvent calls FormShow, which records the shown values in the
 * m_shown members. done calls FormClose before the dialog closes; it compares the widgets against
 * those members, stores the differences and turns a nelvo::Error from storing into a warning.
 * FormShow must therefore run before FormClose for the comparisons to mean anything.
 */
#include "uit_systemconfig.h"

#include "AutoReceive.h"
#include "MessageTemplate.h"
#include "NelvoError.h"
#include "OptOutWords.h"
#include "Prompts.h"
#include "ProxySettings.h"
#include "TgParams.h"
#include "WindowCommand.h"
#include "webService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The same warning is used when the dialog shows a stored proxy that is unusable and when the user
// closes with unusable entries.
const QString kProxyWrong = QStringLiteral("您输入的代理服务器IP地址或端口错误！");

// The box is a child of parent, so Qt deletes it with the parent.
QLineEdit *edit(const char *name, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QLabel *label(const char *name, const QString &text, QWidget *parent)
{
    auto *caption = new QLabel(text, parent);
    caption->setObjectName(QString::fromLatin1(name));
    return caption;
}

} // namespace

const QList<int> &TfrmSystemConfig::Intervals()
{
    // The combo box lists these values in this order. FormShow falls back to the first one, 10,
    // when neither the run's interval nor the stored interval is in the list.
    static const QList<int> intervals{10, 15, 30, 60, 120, 300, 600, 900};
    return intervals;
}

TfrmSystemConfig::TfrmSystemConfig(TwebInterFace &web, QWidget *parent) : QDialog(parent), m_web(web)
{
    setObjectName(QStringLiteral("frmSystemConfig"));
    setWindowTitle(QStringLiteral("系统设置"));
    // CustomizeWindowHint drops the default decorations, so the title bar has only its title and
    // the close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("SimSun"), 9));
    resize(405, 295);

    chkAutoRec = new QCheckBox(QStringLiteral("自动接收短信"), this);
    chkAutoRec->setObjectName(QStringLiteral("chkAutoRec"));
    cbbAutoRec = new QComboBox(this);
    cbbAutoRec->setObjectName(QStringLiteral("cbbAutoRec"));
    // Each item shows its seconds as text and also carries them as item data. FormClose reads
    // currentData, not the text.
    for (int seconds : Intervals())
        cbbAutoRec->addItem(QString::number(seconds), seconds);
    auto *receiving = new QHBoxLayout;
    receiving->addWidget(label("Label1", QStringLiteral("每"), this));
    receiving->addWidget(cbbAutoRec);
    receiving->addWidget(label("Label2", QStringLiteral("秒接收一次"), this));
    receiving->addStretch();

    chkProxy = new QCheckBox(QStringLiteral("使用代理"), this);
    chkProxy->setObjectName(QStringLiteral("chkProxy"));
    grpProxy = new QGroupBox(QStringLiteral("代理服务器设置"), this);
    grpProxy->setObjectName(QStringLiteral("grpProxy"));
    // The group starts disabled. The toggled connection below and the explicit call at the end of
    // FormShow keep it in step with chkProxy.
    grpProxy->setEnabled(false);
    edtProxyIP = edit("edtProxyIP", grpProxy);
    edtPort = edit("edtPort", grpProxy);
    edtPort->setText(QStringLiteral("0"));
    edtUsername = edit("edtUsername", grpProxy);
    edtProxyPwd = edit("edtProxyPwd", grpProxy);
    edtProxyPwd->setEchoMode(QLineEdit::Password);
    auto *proxyForm = new QFormLayout(grpProxy);
    proxyForm->addRow(label("Label3", QStringLiteral("IP地址："), grpProxy), edtProxyIP);
    proxyForm->addRow(label("Label5", QStringLiteral("端口："), grpProxy), edtPort);
    proxyForm->addRow(label("Label4", QStringLiteral("用户名："), grpProxy), edtUsername);
    proxyForm->addRow(label("Label6", QStringLiteral("密码："), grpProxy), edtProxyPwd);

    grpOptOut = new QGroupBox(QStringLiteral("退订"), this);
    grpOptOut->setObjectName(QStringLiteral("grpOptOut"));
    memOptOutWords = new QPlainTextEdit(grpOptOut);
    memOptOutWords->setObjectName(QStringLiteral("memOptOutWords"));
    memOptOutWords->setToolTip(
        QStringLiteral("收到的短信（去掉首尾的空格和标点，不分大小写和全角半角）与其中一个"
                       "词相同时，发信号码自动加入退订名单"));
    memOptOutWords->setMinimumHeight(110);
    edtOptOutLine = edit("edtOptOutLine", grpOptOut);
    auto *optOutForm = new QFormLayout(grpOptOut);
    optOutForm->addRow(label("lblOptOutWords", QStringLiteral("退订词（每行一个）："), grpOptOut),
                       memOptOutWords);
    optOutForm->addRow(label("lblOptOutLine", QStringLiteral("退订提示："), grpOptOut), edtOptOutLine);

    grpFallbacks = new QGroupBox(QStringLiteral("个性化短信替代词（号码不在通讯录或缺少资料时）"), this);
    grpFallbacks->setObjectName(QStringLiteral("grpFallbacks"));
    auto *fallbackGrid = new QGridLayout(grpFallbacks);
    // Boxes are made only for placeholders that have an object name in the array below, so there
    // are at most five. Each box is keyed by its placeholder name, and FormShow and closeFallbacks
    // look it up by that name.
    const QStringList fallbackNames = ContactPlaceholders();
    const char *const fallbackObjects[] = {"edtFallbackName", "edtFallbackAddress", "edtFallbackCompany",
                                           "edtFallbackPosition", "edtFallbackBirthday"};
    for (int i = 0; i < fallbackNames.size() && i < 5; ++i) {
        QLineEdit *box = edit(fallbackObjects[i], grpFallbacks);
        m_fallbackEdits.insert(fallbackNames.at(i), box);
        auto *caption = new QLabel(QStringLiteral("{%1}：").arg(fallbackNames.at(i)), grpFallbacks);
        // The grid holds two placeholders per row. For example, i=1 goes to row 0, columns 2 and
        // 3, and i=4 goes to row 2, columns 0 and 1.
        fallbackGrid->addWidget(caption, i / 2, (i % 2) * 2);
        fallbackGrid->addWidget(box, i / 2, (i % 2) * 2 + 1);
    }

    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(chkAutoRec);
    layout->addLayout(receiving);
    layout->addWidget(chkProxy);
    layout->addWidget(grpProxy);
    layout->addWidget(grpOptOut);
    layout->addWidget(grpFallbacks);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(chkProxy, &QCheckBox::toggled, grpProxy, &QWidget::setEnabled);
    // done is overridden, so closing through this button, Escape or the title bar's close button
    // all pass through FormClose.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmSystemConfig::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows made by the program refill the dialog. A spontaneous show comes from the window
    // system, for example when the dialog is restored from minimized; refilling then would
    // overwrite edits the user has not saved yet.
    if (!event->spontaneous())
        FormShow();
}

void TfrmSystemConfig::FormShow()
{
    chkAutoRec->setChecked(gParams.AutoRecSMS == 1);
    int interval = gParams.AutoRecInterval;
    // The run's interval is tried first, then the stored one, then the first offered. For example,
    // a run value of 45 with 60 stored shows 60.
    if (!Intervals().contains(interval))
        interval = StoredAutoRecInterval();
    if (!Intervals().contains(interval))
        interval = Intervals().first();
    cbbAutoRec->setCurrentIndex(static_cast<int>(Intervals().indexOf(interval)));
    // This is the value that was shown, not necessarily gParams.AutoRecInterval; FormClose uses it
    // to tell a real choice from mere looking.
    m_shownInterval = interval;

    const ProxySettings stored = StoredProxySettings();
    edtProxyIP->setText(stored.address);
    // An empty stored port is shown as "0", the same text the constructor puts in the box.
    edtPort->setText(stored.port.isEmpty() ? QStringLiteral("0") : stored.port);
    edtUsername->setText(stored.user);
    edtProxyPwd->setText(stored.password);
    chkProxy->setChecked(StoredProxyInUse());
    // Each m_shown member keeps exactly what was shown, so the close-side comparisons only catch
    // the user's edits.
    m_shownWords = StoredOptOutWords();
    memOptOutWords->setPlainText(m_shownWords.join(QLatin1Char('\n')));
    m_shownLine = StoredOptOutLine();
    edtOptOutLine->setText(m_shownLine);
    m_shownFallbacks = StoredFallbacks();
    for (auto box = m_fallbackEdits.cbegin(); box != m_fallbackEdits.cend(); ++box)
        box.value()->setText(m_shownFallbacks.value(box.key()));
    // This is set directly because setChecked emits toggled only when the state actually changes.
    grpProxy->setEnabled(chkProxy->isChecked());
    // Pointed out once the dialog is up: a message box opened from its show event would run its own event
    // loop in the middle of the showing.
    if (chkProxy->isChecked() && !ProxySettingsUsable(stored))
        QTimer::singleShot(0, this, nelvo::WindowCommand([this] {
                               // The dialog may already be closed by the time the posted call
                               // runs; in that case no warning appears.
                               if (isVisible())
                                   ShowWarning(kProxyWrong);
                           }));
}

void TfrmSystemConfig::done(int result)
{
    // FormClose runs for every result, so a rejected close stores changes just as the Close button
    // does.
    FormClose();
    QDialog::done(result);
}

void TfrmSystemConfig::FormClose()
{
    const int interval = cbbAutoRec->currentData().toInt();
    // The run's settings always take the dialog's values; only the stored copies depend on the
    // comparisons below.
    gParams.AutoRecInterval = interval;
    gParams.AutoRecSMS = chkAutoRec->isChecked() ? 1 : 0;
    try {
        // Kept when the user chose it, or when receiving runs with it; merely looking changes nothing.
        if (interval != m_shownInterval || (gParams.AutoRecSMS == 1 && StoredAutoRecInterval() != interval))
            StoreAutoRecInterval(interval);
        // These three share one try block, so an error thrown while storing opt-out words skips
        // the fallbacks and the proxy.
        closeOptOut();
        closeFallbacks();
        closeProxy();
    } catch (const nelvo::Error &error) {
        ShowWarning(error.text());
    }
}

void TfrmSystemConfig::closeOptOut()
{
    QStringList words;
    // Blank lines are dropped and each word is trimmed, so "  stop \n\n退订" becomes ["stop", "退订"].
    // The list comparison depends on order, so reordering the words counts as a change.
    for (const QString &word : memOptOutWords->toPlainText().split(QLatin1Char('\n')))
        if (!word.trimmed().isEmpty())
            words.append(word.trimmed());
    if (words != m_shownWords)
        StoreOptOutWords(words);
    const QString line = edtOptOutLine->text().trimmed();
    if (line != m_shownLine)
        StoreOptOutLine(line);
}

void TfrmSystemConfig::closeFallbacks()
{
    for (auto box = m_fallbackEdits.cbegin(); box != m_fallbackEdits.cend(); ++box)
        if (box.value()->text().trimmed() != m_shownFallbacks.value(box.key()))
            StoreFallback(box.key(), box.value()->text());
}

void TfrmSystemConfig::closeProxy()
{
    // With the box unchecked, the proxy is turned off only when the stored setting still has it in
    // use. Otherwise nothing is written.
    if (!chkProxy->isChecked()) {
        if (StoredProxyInUse())
            StoreProxyOff();
        return;
    }
    const ProxySettings chosen{edtProxyIP->text().trimmed(), edtPort->text().trimmed(),
                               edtUsername->text().trimmed(), edtProxyPwd->text().trimmed()};
    // Unusable entries store nothing and leave the previous proxy in force. The dialog still
    // closes, because done goes on after FormClose returns.
    if (!ProxySettingsUsable(chosen)) {
        ShowWarning(kProxyWrong);
        return;
    }
    // Nothing is stored or applied when these same settings are already stored, in use and applied
    // to the web interface.
    if (StoredProxyInUse() && chosen == StoredProxySettings() && m_web.ProxyApplied())
        return;
    // Stored even when the gateway library cannot take it now: the next start applies it.
    StoreProxySettings(chosen);
    m_web.ApplyProxy(chosen.address, chosen.port, chosen.user, chosen.password);
}
