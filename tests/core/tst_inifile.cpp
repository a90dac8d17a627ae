/*
 * Exercises the INI read and write functions against a real file in a temporary folder. init
 * points m_file at config.ini in m_dir and deletes it before every test, so each test starts with
 * no file unless it writes one through writeBytes. readBytes returns the raw bytes for exact
 * comparison. The tests cover case-insensitive look-up, in-place rewriting that keeps other lines,
 * appended keys and sections, and defaults for unreadable values. They also cover flags, local
 * text encoding, two path spellings, refused writes, whole-file replacement, the 1 MB size limit
 * and the channel-length fallback.
 */
#include "IniFile.h"
#include "LocalCodec.h"
#include "NelvoError.h"
#include "TempProgramFolder.h"
#include "TgParams.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestIniFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Reset by init before each test; channelLengthFallsBackTo70 points it at a program folder's
    // config file instead.
    QString m_file;

    void writeBytes(const QByteArray &bytes)
    {
        QFile f(m_file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray readBytes() const
    {
        QFile f(m_file);
        // A missing file reads as empty bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init()
    {
        m_file = m_dir.path() + QStringLiteral("/config.ini");
        // Deleting the file keeps one test's writes from reaching the next, since m_dir lives as
        // long as the test object.
        QFile::remove(m_file);
    }

    void readsWithoutRegardToCase_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::newRow("as written") << "sms"
                                    << "CurrentFolder";
        QTest::newRow("section upper") << "SMS"
                                       << "CurrentFolder";
        QTest::newRow("key lower") << "Sms"
                                   << "currentfolder";
    }
    void readsWithoutRegardToCase()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        // The section is stored in lower case with CR LF line endings, so each table row except
        // the first looks it up with a different case.
        writeBytes("[sms]\r\nCurrentFolder=3\r\n");
        QCOMPARE(IniReadInt(m_file, section, key), 3);
    }

    void writeReplacesInPlaceAndKeepsOtherLines()
    {
        const QByteArray before = "; kept comment\r\n[sms]\r\nCurrentFolder=3\r\nodd line without equals\r\n"
                                  "\r\n[Proxy]\r\nProxyPWD=secret\r\n";
        writeBytes(before);
        // Written with an upper-case section name, the value still replaces the line inside the
        // existing [sms] section. Every other byte stays as it was: the comment, the line without
        // '=', the blank line and the CR LF endings.
        IniWriteInt(m_file, QStringLiteral("SMS"), QStringLiteral("CurrentFolder"), 5);
        QByteArray expected = before;
        expected.replace("CurrentFolder=3", "CurrentFolder=5");
        QCOMPARE(readBytes(), expected);
        // Exactly one header for the section, in either case.
        QCOMPARE(readBytes().count("[sms]") + readBytes().count("[SMS]"), 1);
        // The two programs spell this key differently; it is one entry.
        QCOMPARE(IniReadStr(m_file, QStringLiteral("Proxy"), QStringLiteral("ProxyPwd")),
                 QStringLiteral("secret"));
        // A third spelling of both section and key writes to that same line.
        IniWriteStr(m_file, QStringLiteral("proxy"), QStringLiteral("ProxyPwd"), QStringLiteral("changed"));
        QCOMPARE(IniReadStr(m_file, QStringLiteral("PROXY"), QStringLiteral("ProxyPWD")),
                 QStringLiteral("changed"));
        QCOMPARE(readBytes().count("Proxy"), 2); // the header and the one key line
    }

    void newKeysAndSectionsAreAdded()
    {
        QCOMPARE(IniReadStr(m_file, QStringLiteral("Account"), QStringLiteral("LoginID")), QString());
        // Starting from no file, the first write creates it. Keys for an existing section are
        // appended to it, and a new section follows after a blank line, all with CR LF endings.
        IniWriteStr(m_file, QStringLiteral("Account"), QStringLiteral("LoginID"), QStringLiteral("demo"));
        IniWriteStr(m_file, QStringLiteral("Account"), QStringLiteral("clientuser"), QStringLiteral("admin"));
        IniWriteInt(m_file, QStringLiteral("sequence"), QStringLiteral("cgroupsequence"), -7);
        QCOMPARE(readBytes(), QByteArray("[Account]\r\nLoginID=demo\r\nclientuser=admin\r\n\r\n"
                                         "[sequence]\r\ncgroupsequence=-7\r\n"));
        QCOMPARE(IniReadInt(m_file, QStringLiteral("sequence"), QStringLiteral("cgroupsequence")), -7);
    }

    void unreadableValuesReadAsDefault_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("expected");
        // Plain LF endings are read as well as CR LF.
        QTest::newRow("number") << QByteArray("[a]\nk=42\n") << 42;
        // Blanks around the key and the value are trimmed.
        QTest::newRow("blanks") << QByteArray("[a]\n  k =  42 \n") << 42;
        // A value that is not a whole number, an empty value, a key in another section or a line
        // without '=' all give the default passed in, -1 here.
        QTest::newRow("not a number") << QByteArray("[a]\nk=abc\n") << -1;
        QTest::newRow("empty") << QByteArray("[a]\nk=\n") << -1;
        QTest::newRow("other section") << QByteArray("[b]\nk=4\n") << -1;
        QTest::newRow("no equals") << QByteArray("[a]\nk\n") << -1;
        // A key spoiled by stray bytes does not match k, so the later k=6 line is the one read.
        QTest::newRow("stray bytes") << QByteArray("[a]\nk\xff\xfe=5\nk=6\n") << 6;
        QTest::newRow("stray bytes in value") << QByteArray("[a]\nk=\x81\n") << -1;
    }
    void unreadableValuesReadAsDefault()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, expected);
        writeBytes(content);
        QCOMPARE(IniReadInt(m_file, QStringLiteral("a"), QStringLiteral("k"), -1), expected);
    }

    void flags_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected"); // -1: not a valid flag
        // A stored -1 or any other nonzero number reads as true and 0 as false. The words true and
        // false count in any case. An empty value or other text gives no value, written as -1 in
        // this table.
        QTest::newRow("true as written") << QByteArray("-1") << 1;
        QTest::newRow("false as written") << QByteArray("0") << 0;
        QTest::newRow("any other number") << QByteArray("2") << 1;
        QTest::newRow("word") << QByteArray("TRUE") << 1;
        QTest::newRow("word false") << QByteArray("False") << 0;
        QTest::newRow("empty") << QByteArray("") << -1;
        QTest::newRow("other text") << QByteArray("yes") << -1;
    }
    void flags()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        writeBytes("[SMS]\r\nLimitSingle=" + value + "\r\n");
        const std::optional<bool> flag =
            IniReadFlag(m_file, QStringLiteral("sms"), QStringLiteral("limitsingle"));
        QCOMPARE(flag ? int(*flag) : -1, expected);
        // Writing true stores -1, replacing whatever value was there before.
        IniWriteFlag(m_file, QStringLiteral("SMS"), QStringLiteral("LimitSingle"), true);
        QCOMPARE(readBytes(), QByteArray("[SMS]\r\nLimitSingle=-1\r\n"));
    }

    void textIsStoredAsGbk()
    {
        // The text must not appear in the file as UTF-8 bytes but as encodeLocal bytes, and
        // reading decodes it back to the same string.
        const QString signature = QStringLiteral("【诺沃科技】欢迎您");
        IniWriteStr(m_file, QStringLiteral("SMS"), QStringLiteral("SMSSIGN"), signature);
        QVERIFY(readBytes().contains(signature.toUtf8()) == false);
        QVERIFY(readBytes().contains(nelvo::encodeLocal(signature)));
        // Pins encodeLocal to one fixed byte sequence for a known word, so a change of local
        // encoding fails here.
        QCOMPARE(nelvo::encodeLocal(QStringLiteral("欢迎")), QByteArray("\xbb\xb6\xd3\xad"));
        QCOMPARE(IniReadStr(m_file, QStringLiteral("sms"), QStringLiteral("smssign")), signature);
    }

    void bothPathSpellingsNameOneFile()
    {
        // The write uses backslashes and Config.ini, the read forward slashes and config.ini. Both
        // must reach one file under root's ini folder, named config.ini.
        TempProgramFolder folder;
        IniWriteStr(folder.bin() + QStringLiteral("..\\ini\\Config.ini"), QStringLiteral("Application"),
                    QStringLiteral("UpdateFile"), QStringLiteral("setup.exe"));
        QCOMPARE(IniReadStr(folder.bin() + QStringLiteral("../ini/config.ini"), QStringLiteral("application"),
                            QStringLiteral("updatefile")),
                 QStringLiteral("setup.exe"));
        QCOMPARE(QDir(folder.root() + QStringLiteral("/ini")).entryList(QDir::Files),
                 QStringList{QStringLiteral("config.ini")});
    }

    void refusedWriteRaisesAndChangesNothing()
    {
        // The folder does not exist, so the write cannot create the file.
        const QString path = m_dir.path() + QStringLiteral("/missing-folder/config.ini");
        try {
            IniWriteStr(path, QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("v"));
            QFAIL("a write into a missing folder must raise");
        } catch (const nelvo::Error &error) {
            // The error text is the fixed phrase followed by the full path.
            QCOMPARE(error.text(), QStringLiteral("Unable to write to ") + path);
        }
        // A failed write leaves no file behind.
        QVERIFY(!QFile::exists(path));
    }

    void writeReplacesTheFileWhole()
    {
        // A reader that opened the old file keeps seeing all of it: the new content arrives by rename,
        // never by truncating and rewriting the file a crash could interrupt.
        writeBytes("[a]\r\nk=old\r\n");
        QFile old(m_file);
        QVERIFY(old.open(QIODevice::ReadOnly));
        IniWriteStr(m_file, QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("new"));
        QCOMPARE(old.readAll(), QByteArray("[a]\r\nk=old\r\n"));
        QCOMPARE(readBytes(), QByteArray("[a]\r\nk=new\r\n"));
        // No other file remains in the folder after the write.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("config.ini")});
    }

    // A file of more than 1 MB is not read at every look-up, and a write must not shrink it to one key.
    void oversizedFileIsRefused()
    {
        // A comment line of x pads the content to (1 << 20) + 1 = 1048577 bytes, one byte over the
        // limit. The real key comes first, so a read that ignored the limit would still find it.
        QByteArray bytes("[a]\r\nk=v\r\n;");
        bytes += QByteArray((1 << 20) + 1 - bytes.size(), 'x');
        writeBytes(bytes);
        // IniFileProblem must report the size problem; if it does not, the text it gave is
        // printed.
        QVERIFY2(IniFileProblem(m_file).contains(QStringLiteral("超过 1 MB")),
                 qPrintable(IniFileProblem(m_file)));
        // Over the limit, a read gives the empty default, and a write throws nelvo::Error and
        // leaves every byte as it was.
        QCOMPARE(IniReadStr(m_file, QStringLiteral("a"), QStringLiteral("k")), QString());
        QVERIFY_THROWS_EXCEPTION(
            nelvo::Error, IniWriteStr(m_file, QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("w")));
        QCOMPARE(readBytes(), bytes);

        // Exactly 1 << 20 bytes is within the limit, so no problem is reported and k reads as v.
        writeBytes(bytes.left(1 << 20));
        QCOMPARE(IniFileProblem(m_file), QString());
        QCOMPARE(IniReadStr(m_file, QStringLiteral("a"), QStringLiteral("k")), QStringLiteral("v"));
    }

    void channelLengthFallsBackTo70_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("expected");
        // Only a positive stored ChannelLength is used; zero, negative, non-numeric or missing
        // values give 70.
        QTest::newRow("stored") << QByteArray("ChannelLength=64") << 64;
        QTest::newRow("zero") << QByteArray("ChannelLength=0") << 70;
        QTest::newRow("negative") << QByteArray("ChannelLength=-5") << 70;
        QTest::newRow("text") << QByteArray("ChannelLength=abc") << 70;
        QTest::newRow("missing") << QByteArray("LoginID=demo") << 70;
    }
    void channelLengthFallsBackTo70()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, expected);
        TempProgramFolder folder;
        // ReadChannelLength takes no path, so the test writes into the program folder's own config
        // file through m_file, and init resets m_file for the next test.
        m_file = folder.configFile();
        writeBytes("[Account]\r\n" + line + "\r\n");
        QCOMPARE(ReadChannelLength(), expected);
    }
};

// A QCoreApplication is enough, since only files are touched.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
