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

        QFile file(store->filePath("Korvane.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nlast_language_index=1\nlast_save_path=" + written + "\n");
        file.close();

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
    std::unique_ptr<QTemporaryDir> store;
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
