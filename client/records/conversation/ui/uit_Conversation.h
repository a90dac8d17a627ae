#pragma once

#include "MessageComposer.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class ConversationModel;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class TdmData;
class TwebInterFace;

// 会话: what the signed-in account exchanged with one number, chat-like (received on the left, sent on
// the right, each with its time and outcome), and a reply box that sends through the sending engine.
class TfrmConversation : public QWidget
{
    Q_OBJECT
public:
    TfrmConversation(TdmData &data, TwebInterFace &web, const QString &number, QWidget *parent = nullptr);

    // Reads the conversation again and shows its newest message.
    void Refresh();
    // "发送": the reply box's text to the number, after the usual question; the box empties and the
    // message shows once it went out.
    void btnReplyClick();

    ConversationModel &Model() { return *m_model; }
    const QString &Number() const;

    QLabel *lblTitle;
    QLabel *lblNote;
    QListView *lstConversation;
    QPlainTextEdit *memReply;
    QLabel *lblLength;
    QLabel *lblStatus;
    QPushButton *btnReply;
    QPushButton *btnRefresh;

private:
    void RefreshLength();
    void ShowTitle();

    TdmData &m_data;
    TwebInterFace &m_web;
    ConversationModel *m_model;
    MessageComposer m_composer;
};

// The 会话 windows of a run: one per number, brought to the front when it is asked for again.
class ConversationWindows
{
public:
    ConversationWindows(TdmData &data, TwebInterFace &web, QWidget *owner);

    TfrmConversation *Open(const QString &number);
    // After receiving: the open windows show what came.
    void RefreshAll();

private:
    TdmData &m_data;
    TwebInterFace &m_web;
    QWidget *m_owner;
    QHash<QString, QPointer<TfrmConversation>> m_windows;
};
