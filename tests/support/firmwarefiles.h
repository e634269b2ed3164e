#ifndef FIRMWAREFILES_H
#define FIRMWAREFILES_H

// Firmware files for the window tests, in the stored (scrambled) form.

#include "firmware.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace firmwarefiles {

// "@L0001 ...\n" to "@L<count> ...\n", of varying length.
inline QList<QByteArray> lines(int count)
{
    QList<QByteArray> out;
    for (int i = 1; i <= count; ++i)
        out.append("@L" + QByteArray::number(i).rightJustified(4, '0') + ' '
                   + QByteArray("0A1B2C3D").repeated(i % 4 + 1) + '\n');
    return out;
}

// Writes the lines as a firmware file; the path, or empty on failure.
inline QString write(const QTemporaryDir &dir, const QString &name, const QList<QByteArray> &lines)
{
    QByteArray plain;
    for (const QByteArray &line : lines)
        plain += line;
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(Firmware::encode(plain)) != plain.size())
        return QString();
    return file.fileName();
}

} // namespace firmwarefiles

#endif
