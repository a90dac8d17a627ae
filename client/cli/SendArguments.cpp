/*
 * Holds the usage text and turns the command line into SendArguments. The parser picks exactly one
 * mode, checked in this order: migration, resume or abandon, rows, then the text send. Each mode
 * rejects options that belong to another mode. Every successful path starts from a default
 * SendArguments, so nothing the caller passed in carries over.
 */
#include "SendArguments.h"

#include "Clock.h"
#include "CommonHelpers.h"
#include "MessageTemplate.h"

#include <QCommandLineParser>
#include <QDateTime>

QString SendUsage()
{
    return QStringLiteral(
        "用法: nelvosend --text 内容 (--to 号码[,号码...] | --numbers 文件) [--split] "
        "[--page-numbers] [--sign]\n"
        "                [--at YYYYMMDDhhmm]\n"
        "       nelvosend --resume | --abandon\n"
        "       nelvosend --rows 文件 [--template 模板] [--at YYYYMMDDhhmm] [--again]\n"
        "       nelvosend --migrate-to-server\n"
        "  --text TEXT        短信内容；{姓名} {称呼} {公司} {职务} {生日} "
        "按通讯录逐个号码填入（缺少时用替代词），\n"
        "                     内容相同的号码一起发送\n"
        "  --to N[,N...]      接收号码，以逗号分隔\n"
        "  --numbers FILE     号码文本文件（每行一个号码，或以逗号分隔），同“文本导入”；\n"
        "                     或 .xls/.xlsx/.ods/.csv 表格：第一个表单的第一列，首行不是号码时视为标题\n"
        "  --split            内容超过一条短信时自动拆分发送（否则限制为一条短信）\n"
        "  --page-numbers     拆分后每条自动添加页码（需要 --split）\n"
        "  --sign             在内容后加上已保存的短信签名\n"
        "  --at YYYYMMDDhhmm  定时发送时间\n"
        "  --rows FILE        .xls/.xlsx/.ods/.csv 表格，每行一条短信：第一列号码，第二列内容；\n"
        "                     首行不是号码时视为标题。同“发Excel短信”的导入检查，每行单独发送\n"
        "  --template TEXT    与 --rows 同用：每行的内容由模板生成，第一行的标题是占位符（如 "
        "{姓名}、{积分}），\n"
        "                     缺少模板所用内容的行不导入\n"
        "  --again            与待发送或 3 天内已发送的短信（号码和内容都相同）重复的行也导入并发送；\n"
        "                     不给出时整个文件不导入，并列出这些行\n"
        "  --resume           继续发送上次中断的发送（包括 --rows 的发送）中尚未发送的号码，并补全发送记录\n"
        "  --abandon          补全上次中断的发送的记录，尚未发送的号码记为未发送（--rows 的未发送行留在\n"
        "                     “发Excel短信”的待发送短信中）\n"
        "  --migrate-to-server 把本机的 data.mdb 全部复制到 config.ini 的 [Database] "
        "指定的服务器（须为空数据库），\n"
        "                     本机文件保持不变\n"
        "有中断的发送时，新的发送会被拒绝（退出码 2），请先用 --resume 或 --abandon 处理。\n"
        "退出码: 0 全部号码（或全部行）发送成功；1 部分失败、结果未知或有号码、行未导入；\n"
        "        2 用法、设置错误、文件无法读取，或 --rows 的文件有重复的行\n");
}

bool ParseSendArguments(const QStringList &arguments, SendArguments &parsed, QString &error)
{
    QCommandLineParser parser;
    // With this mode, a single dash before a word is read as a long option, so -text works the
    // same as --text.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption text(QStringLiteral("text"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("N"));
    const QCommandLineOption numbers(QStringLiteral("numbers"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption split(QStringLiteral("split"));
    const QCommandLineOption pages(QStringLiteral("page-numbers"));
    const QCommandLineOption sign(QStringLiteral("sign"));
    const QCommandLineOption at(QStringLiteral("at"), QString(), QStringLiteral("YYYYMMDDhhmm"));
    const QCommandLineOption resume(QStringLiteral("resume"));
    const QCommandLineOption abandon(QStringLiteral("abandon"));
    const QCommandLineOption rows(QStringLiteral("rows"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption again(QStringLiteral("again"));
    const QCommandLineOption migrate(QStringLiteral("migrate-to-server"));
    const QCommandLineOption templateText(QStringLiteral("template"), QString(), QStringLiteral("TEXT"));
    parser.addOptions(
        {text, to, numbers, split, pages, sign, at, resume, abandon, rows, again, migrate, templateText});

    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("多余的参数：") + parser.positionalArguments().join(QLatin1Char(' '));
        return false;
    }
    // Options that take a value may appear only once. Otherwise the parser would quietly keep one
    // of several values.
    for (const QCommandLineOption *once : {&text, &to, &numbers, &at, &rows, &templateText})
        if (parser.values(*once).size() > 1) {
            error = QStringLiteral("--") + once->names().first() + QStringLiteral(" 只能给一次");
            return false;
        }
    if (parser.isSet(migrate)) {
        // The list includes the program name first. For example, "nelvosend --migrate-to-server
        // --again" has three entries and is refused.
        if (arguments.size() > 2) {
            error = QStringLiteral("--migrate-to-server 不能与其他参数一起使用");
            return false;
        }
        parsed = SendArguments{};
        parsed.migrateToServer = true;
        return true;
    }
    if (parser.isSet(resume) || parser.isSet(abandon)) {
        if (parser.isSet(resume) && parser.isSet(abandon)) {
            error = QStringLiteral("--resume 和 --abandon 只能选一个");
            return false;
        }
        // Each send-shaping option is refused alongside --resume or --abandon, because recovery
        // works only on what the interrupted send stored.
        for (const QCommandLineOption *send :
             {&text, &to, &numbers, &split, &pages, &sign, &at, &rows, &again, &templateText})
            if (parser.isSet(*send)) {
                error = QStringLiteral("--resume 和 --abandon 处理上次中断的发送，不能与 --") +
                        send->names().first() + QStringLiteral(" 一起使用");
                return false;
            }
        parsed = SendArguments{};
        parsed.resume = parser.isSet(resume);
        parsed.abandon = parser.isSet(abandon);
        return true;
    }
    QDateTime when;
    if (parser.isSet(at)) {
        const QString value = parser.value(at);
        when = QDateTime::fromString(value, QStringLiteral("yyyyMMddHHmm"));
        // The length check also requires exactly twelve characters, whatever the date format
        // accepts.
        if (value.size() != 12 || !when.isValid()) {
            error = QStringLiteral("--at 应为 YYYYMMDDhhmm：") + value;
            return false;
        }
        // The gateway would hold a past time for nobody or send at once; the script meant neither. The
        // minute under way still counts as now.
        QDateTime minute = nelvo::now();
        // Dropping seconds and milliseconds lets a time in the current minute pass. At 14:37:45, a
        // --at of 14:37 today is accepted and 14:36 is refused.
        minute.setTime(QTime(minute.time().hour(), minute.time().minute()));
        if (when < minute) {
            error = QStringLiteral("--at 的时间已经过去：") + value +
                    QStringLiteral("。要立即发送，请不要给出 --at");
            return false;
        }
    }
    if (parser.isSet(rows)) {
        // Every row brings its own number and text, sent as they stand.
        for (const QCommandLineOption *other : {&text, &to, &numbers, &split, &pages, &sign})
            if (parser.isSet(*other)) {
                error = QStringLiteral("--rows 不能与 --") + other->names().first() + QStringLiteral(" 同用");
                return false;
            }
        // --at is already checked above, so a scheduled rows send gets the same past-time check.
        parsed = SendArguments{};
        parsed.rowsFile = parser.value(rows);
        parsed.again = parser.isSet(again);
        parsed.templateText = parser.value(templateText);
        // A template with no placeholder would give every row the same text.
        if (parser.isSet(templateText) && UsedPlaceholders(parsed.templateText).isEmpty()) {
            error = QStringLiteral("--template 中没有占位符（如 {姓名}）");
            return false;
        }
        if (when.isValid())
            parsed.scheduleTime = when.toString(QStringLiteral("yyyy-MM-dd HH:mm:00"));
        return true;
    }
    if (parser.isSet(templateText)) {
        error = QStringLiteral("--template 只用于 --rows");
        return false;
    }
    if (parser.isSet(again)) {
        error = QStringLiteral("--again 只用于 --rows");
        return false;
    }
    if (!parser.isSet(text)) {
        error = QStringLiteral("缺少 --text");
        return false;
    }
    // Both options at once, or neither, are refused alike.
    if (parser.isSet(to) == parser.isSet(numbers)) {
        error = QStringLiteral("请给出 --to 或 --numbers 之一");
        return false;
    }
    // Page numbers are added only to the pieces of a split message.
    if (parser.isSet(pages) && !parser.isSet(split)) {
        error = QStringLiteral("--page-numbers 需要 --split");
        return false;
    }

    parsed = SendArguments{};
    parsed.text = parser.value(text);
    parsed.numbersFile = parser.value(numbers);
    parsed.split = parser.isSet(split);
    parsed.pageNumbers = parser.isSet(pages);
    parsed.sign = parser.isSet(sign);
    if (parser.isSet(to)) {
        // The same check as typing a number into the window, but a wrong one is an error here, not lost.
        for (const QString &token : parser.value(to).split(QLatin1Char(','))) {
            // Surrounding spaces are trimmed before the check. The error message quotes the token
            // exactly as it was typed.
            const QString number = token.trimmed();
            if (!IsMobileNumber(number)) {
                error = QStringLiteral("不是手机号码：“") + token + QStringLiteral("”");
                return false;
            }
            parsed.to.append(number);
        }
    }
    if (when.isValid())
        parsed.scheduleTime = parser.value(at) + QStringLiteral("00");
    return true;
}
