#ifndef DOWNLOADTEST_H
#define DOWNLOADTEST_H

// Shared by the download's window tests: sentences, the trace catcher and
// the folder listing.

#include "nmeagen.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>

using Files = QMap<QString, QByteArray>; // day-file name -> content

inline QString rmcAt(int y, int mo, int d, int h, int mi, int s)
{
    return QString::fromStdString(nmeagen::gprmc(y, mo, d, h, mi, s, 0, 48.8566, 2.3522));
}

inline QString rmc22(int h = 8, int mi = 5, int s = 9) { return rmcAt(2011, 6, 22, h, mi, s); }
inline QString rmc23(int h = 10, int mi = 0, int s = 0) { return rmcAt(2011, 6, 23, h, mi, s); }

inline QString gga(int s = 10)
{
    return QString::fromStdString(nmeagen::gpgga(8, 5, s, 0, 48.8566, 2.3522));
}

inline QString hpr(double heading = 85.9)
{
    return QString::fromStdString(nmeagen::ptnthpr(heading, -0.9, 0.8));
}

// The kept form of sentences: each followed by "\r\n".
inline QByteArray kept(const QStringList &sentences)
{
    QByteArray out;
    for (const QString &s : sentences)
        out += s.toLatin1() + "\r\n";
    return out;
}

inline Files filesIn(const QString &folder)
{
    Files files;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &name : names) {
        QFile f(folder + "/" + name);
        if (QFileInfo(f).isSymLink()) // the /dev/full stand-in: never read it
            files[name] = QByteArray("<symlink>");
        else if (f.open(QIODevice::ReadOnly))
            files[name] = f.readAll();
        else
            files[name] = QByteArray("<unreadable>");
    }
    return files;
}

// Catches the window's trace lines instead of printing them.
struct TraceCatcher
{
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtDebugMsg || type == QtInfoMsg) {
            lines().append(text);
            return;
        }
        // Start-up noise of the offscreen platform and the by-name wiring.
        if (text.contains("propagateSizeHints") || text.contains("connectSlotsByName"))
            return;
        fprintf(stderr, "%s\n", qPrintable(text));
    }
    static void install() { qInstallMessageHandler(&TraceCatcher::handler); }
};

#endif
