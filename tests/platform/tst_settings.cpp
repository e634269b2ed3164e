#include "korvanesettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(store.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store.path());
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
        QCOMPARE(QFileInfo(s->fileName()).absolutePath(), QDir(store.path()).absolutePath());
        QVERIFY(QFileInfo::exists(s->fileName()));
        QCOMPARE(QFileInfo(s->fileName()).fileName(), QStringLiteral("Korvane.conf"));
#endif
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
    QTemporaryDir store;
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
