/*
 * Owns one named Qt SQL connection per TdmData, to a SQLite file or a PostgreSQL server, and runs
 * statements on it. Each constructor registers the connection under a unique name and tries Open
 * at once. Open checks the driver, connects through openServer or openFile, then brings the schema
 * up to date, recording the reason for any failure in m_openError. Query and ExecuteText reopen a
 * closed connection first and turn every failure into nelvo::Error. Free functions convert
 * date-times to and from their stored text and fetch a user's stored password.
 */
#include "DataModule.h"

#include "NelvoError.h"
#include "ProgramFolder.h"
#include "Schema.h"
#include "SqliteFunctions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSysInfo>

#include <atomic>

namespace {

QString nextConnectionName()
{
    // Atomic, so modules made on different threads never share a name; QSqlDatabase keys its
    // connections by name (conData0, conData1, …).
    static std::atomic<int> counter{0};
    return QStringLiteral("conData%1").arg(counter++);
}

// Refuses what SQLite would otherwise take silently: it creates a missing file and opens anything.
QString checkDatabaseFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("数据库文件不存在：%1").arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取数据库文件：%1（%2）").arg(path, file.errorString());
    // A SQLite 3 database begins with these 16 bytes, the last a NUL; a shorter or different start
    // means some other file.
    if (file.read(16) != QByteArray("SQLite format 3\0", 16))
        return QStringLiteral("数据库文件已损坏或不是本程序的数据库：%1").arg(path);
    return {};
}

// What another desktop sees of this connection (a send lock's holder): the program, the person and the
// computer.
QString applicationName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
    QString program = QCoreApplication::applicationName();
    if (program.isEmpty())
        program = QStringLiteral("Nelvodesk");
    return QStringLiteral("%1 %2@%3").arg(program, user, QSysInfo::machineHostName()).left(63);
}

// libpq's connection options: values with blanks or quotes are quoted as it expects.
QString connectOption(const QString &key, const QString &value)
{
    QString quoted = value;
    // Backslashes are doubled before quotes are escaped, so the backslash put in front of a quote
    // is not doubled itself; a'b becomes 'a\'b'.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return key + QStringLiteral("='") + quoted + QStringLiteral("'");
}

} // namespace

TdmData::TdmData() : TdmData(DatabaseSettings::Configured()) {}

TdmData::TdmData(const QString &databaseFile) : TdmData(DatabaseSettings::Sqlite(databaseFile)) {}

TdmData::TdmData(const DatabaseSettings &settings)
    : m_settings(settings), m_connectionName(nextConnectionName())
{
    // Registering only creates the connection object; a missing driver leaves it invalid, which
    // Open reports in m_openError instead of throwing, so the constructor always completes.
    QSqlDatabase::addDatabase(m_settings.driver, m_connectionName);
    Open();
}

TdmData::~TdmData()
{
    Close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString TdmData::DefaultDatabaseFile()
{
    return DatabaseSettings::Configured().file;
}

QSqlDatabase TdmData::conData() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool TdmData::IsOpen() const
{
    return conData().isOpen();
}

bool TdmData::Open()
{
    if (IsOpen())
        return true;
    if (!conData().isValid()) {
        m_openError = QStringLiteral("无法使用数据库驱动 %1（未安装？PostgreSQL 需要 libqt6sql6-psql）：%2")
                          .arg(m_settings.driver, m_settings.where());
        return false;
    }
    const bool opened = m_settings.isServer() ? openServer() : openFile();
    if (!opened)
        return false;
    QSqlDatabase db = conData();
    // The schema check runs on every successful open, including a reopen after Close; on failure
    // the connection is closed again, so IsOpen stays false and the next statement retries Open.
    const QString schemaError = EnsureSchema(db);
    if (!schemaError.isEmpty()) {
        m_openError =
            QStringLiteral("无法建立或升级数据库的表：%1（%2）").arg(m_settings.where(), schemaError);
        db.close();
        return false;
    }
    return true;
}

bool TdmData::openServer()
{
    QSqlDatabase db = conData();
    db.setHostName(m_settings.host);
    db.setPort(m_settings.port);
    db.setDatabaseName(m_settings.name);
    db.setUserName(m_settings.user);
    db.setPassword(m_settings.password);
    QStringList options{QStringLiteral("connect_timeout=10"),
                        connectOption(QStringLiteral("application_name"), applicationName())};
    if (!m_settings.sslMode.isEmpty())
        options << connectOption(QStringLiteral("sslmode"), m_settings.sslMode);
    if (!m_settings.gssEncMode.isEmpty())
        options << connectOption(QStringLiteral("gssencmode"), m_settings.gssEncMode);
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        m_openError = QStringLiteral("无法连接数据库服务器 %1，端口 %2，数据库 %3：%4")
                          .arg(m_settings.host)
                          .arg(m_settings.port)
                          .arg(m_settings.name, db.lastError().text().trimmed());
        return false;
    }
    // The server's notices (a table that is there already) are nobody's business at the desktop.
    QSqlQuery setup(db);
    // The result is ignored; the open counts as successful either way.
    setup.exec(QStringLiteral("SET client_min_messages = warning"));
    return true;
}

bool TdmData::openFile()
{
    const QString &file = m_settings.file;
    m_openError = checkDatabaseFile(file);
    if (!m_openError.isEmpty())
        return false;
    QSqlDatabase db = conData();
    db.setDatabaseName(file);
    // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        m_openError = QStringLiteral("无法打开数据库文件：%1（%2）").arg(file, db.lastError().text());
        return false;
    }
    // A file with a valid header can still be damaged; reading the catalogue finds that now, not later.
    QSqlQuery probe(db);
    // Either failure closes the connection, so a later Open starts again from the header check.
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !registerDateFunctions(db)) {
        // Held by another program past the busy wait: the file is sound, and the user should try again
        // rather than restore a backup.
        const QString code = probe.lastError().nativeErrorCode();
        // These two native codes are taken to mean the file is held, not damaged; any other code,
        // an empty one included, is reported as a damaged file.
        if (code == QLatin1String("5") || code == QLatin1String("6"))
            m_openError = QStringLiteral("数据库文件正被另一个程序占用，请稍后再试：%1（%2）")
                              .arg(file, probe.lastError().text());
        else
            m_openError = QStringLiteral("数据库文件已损坏或不是本程序的数据库：%1（%2）")
                              .arg(file, probe.lastError().text());
        db.close();
        return false;
    }
    // The triggers of the per-day totals give a statement inside a transaction a statement journal; on disk,
    // that is a temporary file written for every row a send or a receive run stores.
    probe.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
    return true;
}

void TdmData::Close()
{
    QSqlDatabase db = conData();
    if (db.isOpen())
        db.close();
}

void TdmData::ensureOpen()
{
    // Every statement goes through here, so a connection closed by Close is reopened and
    // schema-checked first; a failed open raises with the stored reason.
    if (!Open())
        throw nelvo::Error(m_openError);
}

QSqlQuery TdmData::Query(const QString &sql, SqlParams params)
{
    return Query(sql, QList<SqlParam>(params));
}

QSqlQuery TdmData::Query(const QString &sql, const QList<SqlParam> &params)
{
    ensureOpen();
    QSqlQuery query(conData());
    if (!query.prepare(sql))
        throw nelvo::Error(query.lastError().text());
    for (const SqlParam &param : params)
        query.bindValue(param.first, param.second);
    if (!query.exec())
        throw nelvo::Error(query.lastError().text());
    return query;
}

QSqlQuery TdmData::ExecuteText(const QString &sql)
{
    ensureOpen();
    QSqlQuery query(conData());
    // Unlike Query, the text is run directly without prepare or bound values.
    if (!query.exec(sql))
        throw nelvo::Error(query.lastError().text());
    return query;
}

QString DbDateTime(const QDateTime &when)
{
    // Fixed-width fields padded with zeros (month 03, not 3) make text order match time order.
    return when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QDateTime DateTimeFromDb(const QVariant &value)
{
    if (value.isNull())
        return {};
    // A value the driver already returns as a date-time is used as is. Text is parsed in the
    // stored form first, then as ISO 8601, which also accepts a 'T' separator; text that fits
    // neither gives an invalid QDateTime.
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    const QString text = value.toString();
    QDateTime when = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!when.isValid())
        when = QDateTime::fromString(text, Qt::ISODate);
    return when;
}

QString StoredPassword(TdmData &data, const QString &userName)
{
    QSqlQuery query =
        data.Query(QStringLiteral("select defaultpwd  from  \"user\" \nwhere  defaultname =:username"),
                   {{QStringLiteral(":username"), userName}});
    // No matching row yields empty text, the same as a null password, so callers cannot tell the
    // two apart.
    if (!query.next())
        return {};
    return query.value(0).toString();
}
