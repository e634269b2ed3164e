// The embedded images: every resource path is there, stored uncompressed,
// in the exact format the window and the About text expect; the
// application icon file; and the generator gives back the committed files.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QProcess>
#include <QResource>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

quint16 u16(const QByteArray &b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray &b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint8 u8(const QByteArray &b, int at) { return quint8(b.at(at)); }

const char *const kStatusIcons[] = {
    ":/image/disconnction.ICO", ":/image/connction.ICO", ":/image/download.ICO",
    ":/image/doing.ICO", ":/image/upgrade.ICO",
};

} // namespace

class TestImages : public QObject
{
    Q_OBJECT

private slots:
    void resourcePaths_data();
    void resourcePaths();
    void namesAreCaseExact();
    void statusIconPixmap_data();
    void statusIconPixmap();
    void icoHeader_data();
    void icoHeader();
    void logoPng();
    void appIcon();
    void generatorReproducesFiles();
};

void TestImages::resourcePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    for (const char *p : kStatusIcons)
        QTest::newRow(p) << QString::fromLatin1(p) << QSize(32, 32);
    QTest::newRow("folder") << QStringLiteral(":/image/folder.ico") << QSize(32, 32);
    QTest::newRow("logo") << QStringLiteral(":/image/logo.png") << QSize(461, 125);
}

void TestImages::resourcePaths()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    QResource res(path);
    QVERIFY2(res.isValid(), qPrintable(path));
    QCOMPARE(res.compressionAlgorithm(), QResource::NoCompression);
    // stored as the committed file, byte for byte
    const QString source = QStringLiteral(KORVANE_IMAGE_DIR "/") + path.mid(int(qstrlen(":/image/")));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(res.data()), int(res.size())), readAll(source));

    const QImage img(path);
    QVERIFY2(!img.isNull(), qPrintable(path));
    QCOMPARE(img.size(), size);
    QVERIFY(img.hasAlphaChannel());
}

void TestImages::namesAreCaseExact()
{
    // The status icons end in ".ICO", the folder icon in ".ico".
    QVERIFY(QFile::exists(":/image/connction.ICO"));
    QVERIFY(!QFile::exists(":/image/connction.ico"));
    QVERIFY(QFile::exists(":/image/folder.ico"));
    QVERIFY(!QFile::exists(":/image/folder.ICO"));
    const QStringList entries = QDir(":/image").entryList(QDir::Files, QDir::Name);
    QCOMPARE(entries, QStringList({"connction.ICO", "disconnction.ICO", "doing.ICO", "download.ICO",
                                   "folder.ico", "logo.png", "upgrade.ICO"}));
}

void TestImages::statusIconPixmap_data()
{
    QTest::addColumn<QString>("path");
    for (const char *p : kStatusIcons)
        QTest::newRow(p) << QString::fromLatin1(p);
}

void TestImages::statusIconPixmap()
{
    QFETCH(QString, path);

    // The window shows a status icon exactly like this.
    const QIcon icon(path);
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    const QPixmap pm = icon.pixmap(32, 32, QIcon::Normal, QIcon::Off);
    QCOMPARE(pm.size(), QSize(32, 32));

    // Unscaled: the pixmap is the stored image itself, mask included.
    const QImage shown = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage stored = QImage(path).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(shown, stored);
    int transparent = 0;
    int opaque = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            (qAlpha(shown.pixel(x, y)) == 0 ? transparent : opaque) += 1;
    QVERIFY2(transparent > 0 && opaque > 0, "the mask must cut the shape out");
}

void TestImages::icoHeader_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("bitCount");
    QTest::addColumn<int>("colourCount");
    QTest::addColumn<int>("bytes");
    for (const char *p : kStatusIcons)
        QTest::newRow(p) << QString::fromLatin1(p) << 4 << 16 << 766;
    QTest::newRow("folder") << QStringLiteral(":/image/folder.ico") << 24 << 0 << 3262;
}

void TestImages::icoHeader()
{
    QFETCH(QString, path);
    QFETCH(int, bitCount);
    QFETCH(int, colourCount);
    QFETCH(int, bytes);

    const QByteArray b = readAll(path);
    QCOMPARE(b.size(), bytes);
    // ICONDIR
    QCOMPARE(u16(b, 0), quint16(0));
    QCOMPARE(u16(b, 2), quint16(1)); // icon, not cursor
    QCOMPARE(u16(b, 4), quint16(1)); // one image
    // ICONDIRENTRY
    QCOMPARE(u8(b, 6), quint8(32));
    QCOMPARE(u8(b, 7), quint8(32));
    QCOMPARE(int(u8(b, 8)), colourCount);
    QCOMPARE(u16(b, 10), quint16(1));
    QCOMPARE(int(u16(b, 12)), bitCount);
    QCOMPARE(u32(b, 14), quint32(bytes - 22));
    QCOMPARE(u32(b, 18), quint32(22));
    // BITMAPINFOHEADER: colour and mask halves stacked, uncompressed
    QCOMPARE(u32(b, 22), quint32(40));
    QCOMPARE(u32(b, 26), quint32(32));
    QCOMPARE(u32(b, 30), quint32(64));
    QCOMPARE(u16(b, 34), quint16(1));
    QCOMPARE(int(u16(b, 36)), bitCount);
    QCOMPARE(u32(b, 38), quint32(0));
    // palette (if any), colour bits and a 1-bit mask fill the rest exactly
    const int xorBytes = 32 * 32 * bitCount / 8;
    const int andBytes = 32 * 4;
    QCOMPARE(22 + 40 + colourCount * 4 + xorBytes + andBytes, bytes);

    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("ico"));
    QCOMPARE(reader.imageCount(), 1);
}

void TestImages::logoPng()
{
    const QByteArray b = readAll(":/image/logo.png");
    QVERIFY(b.startsWith("\x89PNG\r\n\x1a\n"));
    QCOMPARE(b.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(qFromBigEndian<quint32>(b.constData() + 16), quint32(461));
    QCOMPARE(qFromBigEndian<quint32>(b.constData() + 20), quint32(125));
    QCOMPARE(u8(b, 24), quint8(8)); // bits per channel
    QCOMPARE(u8(b, 25), quint8(6)); // RGBA
    QCOMPARE(u8(b, 28), quint8(0)); // not interlaced

    QImageReader reader(":/image/logo.png");
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), QSize(461, 125));
}

void TestImages::appIcon()
{
    // IDI_ICON1 of the resource script: five 32-bit images, the largest a PNG.
    const QByteArray b = readAll(QStringLiteral(KORVANE_IMAGE_DIR "/app.ico"));
    QVERIFY(!b.isEmpty());
    QCOMPARE(u16(b, 2), quint16(1));
    QCOMPARE(u16(b, 4), quint16(5));
    const int sizes[] = {256, 48, 32, 24, 16};
    const quint32 bitmapBytes[] = {0, 9640, 4264, 2440, 1128};
    for (int i = 0; i < 5; ++i) {
        const int e = 6 + 16 * i;
        QCOMPARE(int(u8(b, e)), sizes[i] % 256);
        QCOMPARE(int(u8(b, e + 1)), sizes[i] % 256);
        QCOMPARE(u16(b, e + 6), quint16(32));
        const quint32 length = u32(b, e + 8);
        const quint32 offset = u32(b, e + 12);
        QVERIFY(offset + length <= quint32(b.size()));
        const QByteArray data = b.mid(int(offset), int(length));
        if (i == 0) {
            QVERIFY(data.startsWith("\x89PNG\r\n\x1a\n"));
        } else {
            QCOMPARE(length, bitmapBytes[i]);
            QCOMPARE(u32(data, 0), quint32(40));
            QCOMPARE(u16(data, 14), quint16(32));
        }
    }
    QCOMPARE(readAll(QStringLiteral(KORVANE_IMAGE_DIR "/app.rc")).contains("IDI_ICON1 ICON \"app.ico\""),
             true);

    QImageReader reader(QStringLiteral(KORVANE_IMAGE_DIR "/app.ico"));
    QCOMPARE(reader.imageCount(), 5);
    QList<QSize> read;
    do {
        read << reader.read().size();
    } while (reader.jumpToNextImage());
    QCOMPARE(read, QList<QSize>({{256, 256}, {48, 48}, {32, 32}, {24, 24}, {16, 16}}));
}

void TestImages::generatorReproducesFiles()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess gen;
    gen.start(QStringLiteral(KORVANE_IMAGEGEN), {out.path()});
    QVERIFY(gen.waitForFinished(60000));
    QCOMPARE(gen.exitStatus(), QProcess::NormalExit);
    QCOMPARE(gen.exitCode(), 0);
    const QStringList files = {"disconnction.ICO", "connction.ICO", "download.ICO", "doing.ICO",
                               "upgrade.ICO", "folder.ico", "logo.png", "app.ico", "app.rc"};
    for (const QString &name : files) {
        const QByteArray made = readAll(out.filePath(name));
        QVERIFY2(!made.isEmpty(), qPrintable(name));
        QVERIFY2(made == readAll(QStringLiteral(KORVANE_IMAGE_DIR "/") + name),
                 qPrintable(name + " differs from what tools/imagegen draws"));
    }
}

QTEST_MAIN(TestImages)
#include "tst_images.moc"
