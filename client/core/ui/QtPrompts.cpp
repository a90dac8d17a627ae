/*
 * Implements the Prompts interface with Qt dialogs, each modal on the currently active window and
 * with its buttons captioned in Chinese. Message boxes give information and answer yes/no and
 * OK/cancel questions. Text input goes to the TfrmInput form or to a QInputDialog. File choices
 * use QFileDialog with the filters joined the way Qt expects, and opening files and links is left
 * to QDesktopServices.
 */
#include "QtPrompts.h"

#include "CommonHelpers.h"

#include "uit_Input.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

// Maps the interface's icon kinds onto QMessageBox icons; None, and any value the switch does not
// name, gives no icon.
QMessageBox::Icon toQt(nelvo::Prompts::Icon icon)
{
    switch (icon) {
    case nelvo::Prompts::Icon::Information:
        return QMessageBox::Information;
    case nelvo::Prompts::Icon::Warning:
        return QMessageBox::Warning;
    case nelvo::Prompts::Icon::Question:
        return QMessageBox::Question;
    case nelvo::Prompts::Icon::Error:
        return QMessageBox::Critical;
    case nelvo::Prompts::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

void QtPrompts::message(const QString &caption, const QString &text, Icon icon)
{
    QMessageBox box(toQt(icon), caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

bool QtPrompts::question(const QString &caption, const QString &text)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    // Any result other than Yes, including closing the box, counts as no.
    return box.exec() == QMessageBox::Yes;
}

bool QtPrompts::okCancel(const QString &caption, const QString &text, Icon icon)
{
    QMessageBox box(toQt(icon), caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    return box.exec() == QMessageBox::Ok;
}

QString QtPrompts::inputText(const QString &caption, const QString &prompt, const QString &initial,
                             int maxLen)
{
    // Multi-line text is asked by TfrmInput::Ask, which receives maxLen unchanged.
    return TfrmInput::Ask(caption, prompt, initial, maxLen);
}

QString QtPrompts::inputLine(const QString &caption, const QString &prompt, const QString &initial, bool *ok,
                             int maxLen)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    // The line edit's own limit holds for keys, input-method commits, paste and drop alike.
    if (maxLen > 0)
        if (auto *edit = dialog.findChild<QLineEdit *>())
            edit->setMaxLength(maxLen);
    // ok may be null; the caller then has only the returned string to go by.
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    // Cancel yields a null string whatever was typed.
    return accepted ? dialog.textValue() : QString();
}

QString QtPrompts::openFileName(const QString &title, const QStringList &filters)
{
    // Qt wants the filters in one string separated by ;; so {"Text (*.txt)", "All (*)"} becomes
    // "Text (*.txt);;All (*)". The empty directory leaves the start folder to Qt.
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QString(),
                                        filters.join(QStringLiteral(";;")));
}

QString QtPrompts::saveFileName(const QString &title, const QStringList &filters, const QString &suggested)
{
    QFileDialog dialog(QApplication::activeWindow(), title, suggested, filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog adds the selected type's extension itself, so that its question about an existing file
    // is about the file that will be written ("通讯录" typed, "通讯录.xls" there).
    auto suffixOf = [](const QString &filter) {
        // mid(2) drops the x and the dot from the result, so a result such as x.xls leaves just
        // xls.
        return WithFilterExtension(QStringLiteral("x"), filter).mid(2);
    };
    // value(0) gives an empty filter for an empty list; otherwise the first filter's suffix holds
    // until the user picks another.
    dialog.setDefaultSuffix(suffixOf(filters.value(0)));
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog, suffixOf](const QString &filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // QFileDialog adds the default suffix only to a name without any suffix, so the chosen
    // filter's extension is applied once more to the returned path.
    return WithFilterExtension(dialog.selectedFiles().constFirst(), dialog.selectedNameFilter());
}

bool QtPrompts::shellOpen(const QString &target)
{
    // A target containing :// is taken as a URL, anything else as a local path, so a path with
    // spaces or non-Latin characters is never parsed as a URL.
    const QUrl url = target.contains(QStringLiteral("://")) ? QUrl(target) : QUrl::fromLocalFile(target);
    return QDesktopServices::openUrl(url);
}

bool QtPrompts::openInTextEditor(const QString &path)
{
    // The desktop's handler for a text file is its text editor.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
