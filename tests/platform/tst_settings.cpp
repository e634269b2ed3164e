#include "korvanesettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A store of each test's own: QSettings caches a file by its name,
        // size and time, so a file rewritten by hand under one name can be
        // missed.
        store = std::make_unique<QTemporaryDir>();
        QVERIFY(store->isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store->path());
    }

    void valuesSurviveANewSettingsObject()
    {
        {
            auto s = openKorvaneSettings();
            QVERIFY(!s->contains("last_save_path"));
            s->setValue("last_save_path", "/data/gps");
            s->setValue("last_fireware_path", "/fw/logger.hex");
            s->setValue("last_language_index", 2);
        }
        auto s = openKorvaneSettings();
        QCOMPARE(s->status(), QSettings::NoError);
        QCOMPARE(s->value("last_save_path").toString(), QStringLiteral("/data/gps"));
        QCOMPARE(s->value("last_fireware_path").toString(), QStringLiteral("/fw/logger.hex"));
        QCOMPARE(s->value("last_language_index", 0).toInt(), 2);
#ifndef Q_OS_WIN
        // The values went to the redirected per-user store, nowhere else.
        QCOMPARE(QFileInfo(s->fileName()).absolutePath(), QDir(store->path()).absolutePath());
        QVERIFY(QFileInfo::exists(s->fileName()));
        QCOMPARE(QFileInfo(s->fileName()).fileName(), QStringLiteral("Korvane.conf"));
#endif
    }

    void handWrittenCommasReadWhole_data()
    {
        QTest::addColumn<QByteArray>("written"); // the value in the file, as a user wrote it
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("withoutCopy"); // when no temporary file can be made

        // Hex digits after a comma ("2026", "fab") are kept apart from it.
        QTest::newRow("a comma") << QByteArray("/home/me/gps,2026")
                                 << "/home/me/gps,2026" << "/home/me/gps,2026";
        // Qt drops the spaces and tabs around an unquoted comma.
        QTest::newRow("spaces and tabs around commas")
            << QByteArray("/home/me/gps , 2026,\tv2") << "/home/me/gps , 2026,\tv2"
            << "/home/me/gps,2026,v2";
        QTest::newRow("empty parts") << QByteArray(",/data,,fab,") << ",/data,,fab," << ",/data,,fab,";
        QTest::newRow("only a comma") << QByteArray(",") << "," << ",";
        // Quotes and escapes read as Qt reads them in any value.
        QTest::newRow("quoted part") << QByteArray("\"/data/a,b\",c") << "/data/a,b,c" << "/data/a,b,c";
        QTest::newRow("escaped backslash, then a comma")
            << QByteArray("/data/a\\\\,b") << "/data/a\\,b" << "/data/a\\,b";
        // "\," is an escape Qt does not know, and drops.
        QTest::newRow("backslash and comma") << QByteArray("/x,y\\,z") << "/x,yz" << "/x,yz";
        QTest::newRow("comment") << QByteArray("/data/a,b ;old") << "/data/a,b" << "/data/a,b";
        // A part beginning with '@' makes the list a QVariantList.
        QTest::newRow("part beginning with @")
            << QByteArray("/home/me/gps, @2026") << "/home/me/gps, @2026" << "/home/me/gps,@2026";
    }

    void handWrittenCommasReadWhole()
    {
        QFETCH(QByteArray, written);
        QFETCH(QString, text);
        QFETCH(QString, withoutCopy);

        QVERIFY(writeByHand("last_save_path=" + written));

        auto s = openKorvaneSettings();
        QCOMPARE(readSettingsText(*s, "last_save_path", "unused"), text);

        const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        const QByteArray tmp = qgetenv("TMPDIR");
        const auto restore = qScopeGuard([&] {
            if (hadTmp)
                qputenv("TMPDIR", tmp);
            else
                qunsetenv("TMPDIR");
        });
        // A file, not a folder: nothing can be made in it, even by root.
        QVERIFY(QFile(store->filePath("not-a-folder")).open(QIODevice::WriteOnly));
        qputenv("TMPDIR", QFile::encodeName(store->filePath("not-a-folder")));
        QCOMPARE(readSettingsText(*s, "last_save_path", "unused"), withoutCopy);
    }

    void handWrittenUtf8ReadsAndSavesWhole_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("written"); // as a text editor saves it
        QTest::addColumn<QString>("text");

        QTest::newRow("data folder") << "last_save_path" << QByteArray("/home/me/Donn\xc3\xa9" "es GPS")
                                     << QString::fromUtf8("/home/me/Donn\xc3\xa9" "es GPS");
        QTest::newRow("firmware path") << "last_fireware_path" << QByteArray("/fw/M\xc3\xbcller.bin")
                                       << QString::fromUtf8("/fw/M\xc3\xbcller.bin");
        QTest::newRow("beyond Latin-1") << "last_save_path" << QByteArray("/data/\xe6\x97\xa5\xe6\x9c\xac")
                                        << QString::fromUtf8("/data/\xe6\x97\xa5\xe6\x9c\xac");
        // Read from the copy whose commas are escaped.
        QTest::newRow("with a comma") << "last_save_path" << QByteArray("/home/me/Donn\xc3\xa9" "es,2026")
                                      << QString::fromUtf8("/home/me/Donn\xc3\xa9" "es,2026");
        // As this program wrote it before: escapes, no codec (a hex digit
        // after an escape is escaped too).
        QTest::newRow("escaped") << "last_save_path" << QByteArray("/home/me/Donn\\xe9\\x65s GPS")
                                 << QString::fromUtf8("/home/me/Donn\xc3\xa9" "es GPS");
    }

    void handWrittenUtf8ReadsAndSavesWhole()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, written);
        QFETCH(QString, text);

        QVERIFY(writeByHand(key.toLatin1() + "=" + written));

        QCOMPARE(readSettingsText(*openKorvaneSettings(), key, "unused"), text);
        // Saved back as the window saves it at exit, it reads whole again.
        openKorvaneSettings()->setValue(key, text);
        QCOMPARE(readSettingsText(*openKorvaneSettings(), key, "unused"), text);
        QCOMPARE(openKorvaneSettings()->value("last_language_index").toInt(), 1);
    }

    void defaultsOutsideWindows()
    {
#ifdef Q_OS_WIN
        QCOMPARE(defaultSavedPath(), QStringLiteral("c:"));
        QCOMPARE(defaultBrowseStart(), QStringLiteral("c:\\"));
#else
        QCOMPARE(defaultSavedPath(), QDir::homePath());
        QCOMPARE(defaultBrowseStart(), QDir::homePath());
#endif
    }

private:
    // The settings file as an editor leaves it: the entry after a language.
    bool writeByHand(const QByteArray &entry)
    {
        QFile file(store->filePath("Korvane.conf"));
        return file.open(QIODevice::WriteOnly) && file.write("[General]\nlast_language_index=1\n" + entry + "\n") > 0;
    }

    std::unique_ptr<QTemporaryDir> store;
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
