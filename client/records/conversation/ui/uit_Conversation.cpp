/*
 * Builds the conversation window: a title with the number and contact, a note line, the messages
 * drawn as bubbles, and a reply box with a length display and a send button. TfrmConversation owns
 * a ConversationModel and a MessageComposer. Refresh rereads the model, updates the title and
 * notes, and scrolls to the newest message; btnReplyClick sends through SendReply and refreshes
 * once requests have gone out. ConversationWindows keeps one window per normalised number and
 * reuses it while it is alive; RefreshAll rereads every open window.
 */
#include "uit_Conversation.h"

#include "ConversationModel.h"
#include "GeneralErrorHandler.h"
#include "InterruptedSendAtStart.h"
#include "NelvoError.h"
#include "OptOutList.h"
#include "Prompts.h"
#include "RememberedLayout.h"
#include "ReplySend.h"
#include "SendPrompts.h"
#include "TgParams.h"
#include "WindowCommand.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

constexpr int Padding = 8; // inside a bubble
constexpr int Margin = 10; // between a bubble and the side it keeps to
constexpr int Spacing = 6; // between bubbles
constexpr int MetaGap = 4; // between the text and its time

// A message as a bubble: sent ones on the right, received ones on the left; the text wrapped to at most
// seven tenths of the width, its time and outcome under it in a smaller type.
class BubbleDelegate : public QStyledItemDelegate
{
public:
    explicit BubbleDelegate(QListView *view) : QStyledItemDelegate(view), m_view(view) {}

    // The height includes Spacing, and layoutOf puts each bubble Spacing / 2 below the row's top,
    // so neighbouring bubbles are Spacing apart.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const Layout layout = layoutOf(option, index, m_view->viewport()->width());
        return {m_view->viewport()->width(), layout.bubble.height() + Spacing};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The layout is computed at the origin and then shifted by the row's top-left corner.
        Layout layout = layoutOf(option, index, option.rect.width());
        layout.bubble.translate(option.rect.topLeft());
        layout.text.translate(option.rect.topLeft());
        layout.meta.translate(option.rect.topLeft());
        const bool received = index.data(ConversationModel::ReceivedRole).toBool();
        const auto outcome = MessageOutcome(index.data(ConversationModel::OutcomeRole).toInt());
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Insetting by half a pixel puts the one-pixel antialiased outline on pixel centres, so it
        // stays crisp.
        path.addRoundedRect(QRectF(layout.bubble).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Fixed light colours with dark text: readable under every skin.
        const QColor fill = received                            ? QColor(0xF2, 0xF2, 0xF2)
                            : outcome == MessageOutcome::Failed ? QColor(0xFB, 0xE3, 0xE3)
                                                                : QColor(0xDC, 0xF2, 0xCF);
        painter->fillPath(path, fill);
        painter->setPen(QColor(0xC8, 0xC8, 0xC8));
        painter->drawPath(path);
        painter->setPen(Qt::black);
        painter->setFont(option.font);
        painter->drawText(layout.text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                          index.data().toString());
        painter->setFont(metaFont(option.font));
        // The time line's colour follows the outcome: one colour for failed, one for unknown, and
        // a neutral one otherwise.
        painter->setPen(outcome == MessageOutcome::Failed    ? QColor(0xB0, 0x20, 0x20)
                        : outcome == MessageOutcome::Unknown ? QColor(0x9A, 0x60, 0x00)
                                                             : QColor(0x60, 0x60, 0x60));
        // The time line keeps to the same side as its bubble.
        painter->drawText(layout.meta, received ? Qt::AlignLeft : Qt::AlignRight, metaText(index));
        painter->restore();
    }

private:
    struct Layout
    {
        QRect bubble, text, meta;
    };

    static QFont metaFont(QFont font)
    {
        // pointSizeF() is not positive for a font sized in pixels, so 8 points is used then; a
        // 10-point font gives 8.5.
        font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 0.85 : 8);
        return font;
    }

    static QString metaText(const QModelIndex &index)
    {
        const QString time = index.data(ConversationModel::TimeRole).toString();
        const QString status = index.data(ConversationModel::StatusRole).toString();
        // A received message has an empty status, so its line is the time alone.
        return status.isEmpty() ? time : time + QStringLiteral("  ") + status;
    }

    static Layout layoutOf(const QStyleOptionViewItem &option, const QModelIndex &index, int width)
    {
        // For a width of 500 the bubble may be up to 350 wide; 120 is the floor for narrow views.
        const int widest = qMax(120, width * 7 / 10);
        const QFontMetrics text(option.font);
        const QFontMetrics meta(metaFont(option.font));
        const QString message = index.data().toString();
        const QRect textBox =
            text.boundingRect(QRect(0, 0, widest - 2 * Padding, 1 << 20), Qt::TextWordWrap, message);
        const QString metaLine = metaText(index);
        // The inner width is the wider of text and time line, capped at the wrap width: for widest
        // 350 the cap is 334.
        const int inner = qMin(widest - 2 * Padding, qMax(textBox.width(), meta.horizontalAdvance(metaLine)));
        const int height = Padding + textBox.height() + MetaGap + meta.height() + Padding;
        const int bubbleWidth = inner + 2 * Padding;
        const bool received = index.data(ConversationModel::ReceivedRole).toBool();
        // A sent bubble is placed against the right margin, but never left of Margin when the view
        // is narrower than the bubble.
        const int left = received ? Margin : qMax(Margin, width - Margin - bubbleWidth);
        Layout layout;
        layout.bubble = QRect(left, Spacing / 2, bubbleWidth, height);
        layout.text = QRect(left + Padding, Spacing / 2 + Padding, inner, textBox.height());
        // QRect::bottom() is one less than top plus height, hence the + 1.
        layout.meta = QRect(left + Padding, layout.text.bottom() + 1 + MetaGap, inner, meta.height());
        return layout;
    }

    QListView *m_view;
};

} // namespace

TfrmConversation::TfrmConversation(TdmData &data, TwebInterFace &web, const QString &number, QWidget *parent)
    : QWidget(parent, Qt::Window), m_data(data), m_web(web),
      m_model(new ConversationModel(data, gParams.LoginID, number, this)),
      m_composer(gParams.SmsLengths, gParams.ChannelLength)
{
    setObjectName(QStringLiteral("frmConversation"));
    // With the window deleted on close, the QPointer in ConversationWindows becomes null, and the
    // next Open builds a new window.
    setAttribute(Qt::WA_DeleteOnClose);

    // The caption names the number too, but a desktop without a title bar, or a narrow one, may not show it.
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    lblTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    auto *top = new QHBoxLayout;
    top->addWidget(lblTitle, 1);
    top->addWidget(btnRefresh);
    lblNote = new QLabel(this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    lblNote->hide();

    lstConversation = new QListView(this);
    lstConversation->setObjectName(QStringLiteral("lstConversation"));
    lstConversation->setModel(m_model);
    lstConversation->setItemDelegate(new BubbleDelegate(lstConversation));
    lstConversation->setSelectionMode(QAbstractItemView::NoSelection);
    lstConversation->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstConversation->setResizeMode(QListView::Adjust);
    lstConversation->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    lstConversation->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstConversation->setFocusPolicy(Qt::NoFocus);

    memReply = new QPlainTextEdit(this);
    memReply->setObjectName(QStringLiteral("memReply"));
    memReply->setPlaceholderText(QStringLiteral("输入回复内容"));
    // Sized for four lines of text plus 12 pixels of frame.
    memReply->setFixedHeight(memReply->fontMetrics().lineSpacing() * 4 + 12);
    lblLength = new QLabel(this);
    lblLength->setObjectName(QStringLiteral("lblLength"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    btnReply = new QPushButton(QStringLiteral("发送"), this);
    btnReply->setObjectName(QStringLiteral("btnReply"));
    auto *under = new QHBoxLayout;
    under->addWidget(lblLength);
    under->addWidget(lblStatus, 1);
    under->addWidget(btnReply);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblNote);
    layout->addWidget(lstConversation, 1);
    layout->addWidget(memReply);
    layout->addLayout(under);

    // The settings are applied before the first RefreshLength, so the initial length display
    // already follows them.
    ApplyStoredComposeSettings(m_composer);
    connect(memReply, &QPlainTextEdit::textChanged, this, [this] { RefreshLength(); });
    connect(btnReply, &QPushButton::clicked, this,
            nelvo::WindowCommand(this, &TfrmConversation::btnReplyClick));
    connect(btnRefresh, &QPushButton::clicked, this, nelvo::WindowCommand(this, &TfrmConversation::Refresh));
    resize(560, 640);
    // The constructor does not read the conversation, so the title shows only the number until
    // Refresh is called, as Open does.
    RefreshLength();
    ShowTitle();
}

const QString &TfrmConversation::Number() const
{
    return m_model->Number();
}

void TfrmConversation::ShowTitle()
{
    const ConversationData &conversation = m_model->Data();
    const QString number = OptOutList::Normalise(Number());
    const QString who = conversation.contactName.isEmpty()
                            ? number
                            : QStringLiteral("%1（%2）").arg(conversation.contactName, number);
    setWindowTitle(QStringLiteral("会话 - ") + who);
    lblTitle->setText(who);
}

void TfrmConversation::Refresh()
{
    m_model->Refresh();
    ShowTitle();
    const ConversationData &conversation = m_model->Data();
    QStringList notes;
    if (conversation.earlierLeftOut)
        notes << QStringLiteral("只显示最近 %1 条短信。").arg(Conversation::MaxMessages);
    if (conversation.olderGroupSendsNotSearched)
        notes << QStringLiteral("更早的群发（最近 %1 次以前）未查找。").arg(Conversation::MaxGroupSends);
    // The opt-out list is checked on every refresh, so the note follows changes made elsewhere.
    if (OptOutList(m_data, gParams.LoginID).Contains(Number()))
        notes << QStringLiteral("该号码在退订名单中，不能给它发短信。");
    if (conversation.entries.isEmpty())
        notes << QStringLiteral("与这个号码还没有往来的短信。");
    lblNote->setText(notes.join(QLatin1Char(' ')));
    lblNote->setVisible(!notes.isEmpty());
    // Oldest messages are first, so scrolling to the bottom shows the newest.
    lstConversation->scrollToBottom();
}

void TfrmConversation::RefreshLength()
{
    m_composer.setContent(memReply->toPlainText());
    lblLength->setText(m_composer.LengthDisplay());
}

void TfrmConversation::btnReplyClick()
{
    // Interrupted sends are recovered before this one, as before any send of the compose window.
    RecoverInterruptedSendsBeforeSending(this, m_web, m_data);
    m_composer.setContent(memReply->toPlainText());
    SendOptions options;
    options.account = SignedInAccount();
    options.confirm = AskSendQuestion;
    lblStatus->setText(QStringLiteral("正在发送……"));
    btnReply->setEnabled(false);
    SendReport report;
    // If sending throws, the button and status are restored before the exception travels on to the
    // WindowCommand wrapper.
    try {
        report = SendReply(m_web, m_data, m_composer, Number(), options);
    } catch (...) {
        btnReply->setEnabled(true);
        lblStatus->clear();
        throw;
    }
    btnReply->setEnabled(true);
    lblStatus->clear();
    // The text is cleared only when requests went out; otherwise it stays in the box for another
    // try.
    if (report.requests > 0) {
        memReply->clear();
        Refresh();
    }
    // A refusal or a failure is told as anywhere; a reply that went out shows in the conversation and
    // says so quietly.
    if (report.result == SendReport::Result::Completed && !report.notice.warning)
        lblStatus->setText(report.notice.text);
    else
        ShowSendNotice(report.notice);
}

ConversationWindows::ConversationWindows(TdmData &data, TwebInterFace &web, QWidget *owner)
    : m_data(data), m_web(web), m_owner(owner)
{
}

TfrmConversation *ConversationWindows::Open(const QString &number)
{
    // The key is the normalised number, so different written forms of one number open the same
    // window.
    const QString key = OptOutList::Normalise(number);
    // operator[] adds a null pointer for a new key, which the test below then fills.
    QPointer<TfrmConversation> &window = m_windows[key];
    if (!window) {
        // m_owner is the parent, but the Qt::Window flag set in the constructor keeps the window
        // top-level.
        window = new TfrmConversation(m_data, m_web, number, m_owner);
        // Every conversation opens at the size the last one was left at.
        nelvo::RememberLayout(window, QStringLiteral("frmConversation"));
    }
    window->Refresh();
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void ConversationWindows::RefreshAll()
{
    // Each refresh runs in its own RunShowingErrors, so an error in one window does not stop the
    // others from refreshing.
    for (const QPointer<TfrmConversation> &window : std::as_const(m_windows))
        if (window)
            nelvo::RunShowingErrors([&window] { window->Refresh(); });
}
