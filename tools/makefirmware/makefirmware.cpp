// Makes a firmware file from plain text: every byte gets the scramble offset
// that the utility takes off again when it uploads the file.
#include "firmware.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: makefirmware <plain text file> <firmware file>\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "makefirmware: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray plain = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        std::fprintf(stderr, "makefirmware: cannot read %s\n", argv[1]);
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    const QByteArray stored = Firmware::encode(plain);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(stored) != stored.size() || !out.flush()) {
        std::fprintf(stderr, "makefirmware: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
