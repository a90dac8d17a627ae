/*
 * A dialog for a start segment, an end segment and tails. The edits take digits only, and the
 * tails field also takes commas. Enter in an edit moves the focus instead of pressing a button.
 * The OK button checks the three texts with PlanNumberSegment: when the plan fails it shows the
 * plan's message and stays open, and otherwise it accepts. Callers read the texts back through the
 * three getters.
 */
#include "uit_CreateNumber.h"

#include "DigitsValidator.h"
#include "NumberSegments.h"
#include "Prompts.h"
#include "WindowCommand.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *makeEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(200);
    return edit;
}

} // namespace

TfrmCreateNumber::TfrmCreateNumber(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCreateNumber"));
    setWindowTitle(QStringLiteral("按号段生成号码"));

    edtStart = makeEdit(this, "edtStart");
    edtEnd = makeEdit(this, "edtEnd");
    edtEndOf = makeEdit(this, "edtEndOf");
    const QString tailHint = QStringLiteral("尾数可以是1位也可是多位，多个尾数用“，”分割！");
    edtEndOf->setToolTip(tailHint);
    // Digits only (tails also the comma the hint asks for), however the text arrives.
    edtStart->setValidator(new DigitsValidator(edtStart));
    edtEnd->setValidator(new DigitsValidator(edtEnd));
    edtEndOf->setValidator(new DigitsValidator(QLatin1Char(','), edtEndOf));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("开始号段："), edtStart);
    form->addRow(QStringLiteral("结束号段："), edtEnd);
    form->addRow(QStringLiteral("指定尾数："), edtEndOf);
    auto *hint = new QLabel(tailHint, this);
    hint->setWordWrap(true);
    form->addRow(QString(), hint);

    btnOk = new QPushButton(QStringLiteral("生成号码"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter moves between the boxes; only a click (or Space on a focused button) decides.
    for (QPushButton *button : {btnOk, btnCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // The filter on each edit catches Enter before the edit or the dialog sees it; see
    // eventFilter.
    for (QLineEdit *edit : {edtStart, edtEnd, edtEndOf})
        edit->installEventFilter(this);
    connect(btnOk, &QPushButton::clicked, this, nelvo::WindowCommand(this, &TfrmCreateNumber::btnOkClick));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmCreateNumber::StartSegment() const
{
    return edtStart->text();
}

QString TfrmCreateNumber::EndSegment() const
{
    return edtEnd->text();
}

QString TfrmCreateNumber::Tails() const
{
    return edtEndOf->text();
}

void TfrmCreateNumber::btnOkClick()
{
    // The plan is not kept; only its verdict decides whether the dialog closes.
    const SegmentPlan plan = PlanNumberSegment(StartSegment(), EndSegment(), Tails());
    if (!plan.ok()) {
        ShowWarning(plan.message());
        return;
    }
    // Accepted is reached only after a valid plan, so fields read after exec returns Accepted hold
    // input that PlanNumberSegment accepted.
    accept();
}

bool TfrmCreateNumber::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Both Return and the keypad's Enter move the focus to the next child. Returning true
        // swallows the key, so no button or edit reacts to it. Other events go on to QDialog's
        // filter.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
