// The embedded images: every resource path is there, stored uncompressed,
// in the exact format the window and the About text expect; the
// application icon file; and the generator gives back the committed files.

#include <QBitArray>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QProcess>
#include <QResource>
#include <QSet>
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

// One image of an icon file, or a whole PNG file.
struct Picture
{
    QString what;
    QByteArray header; // what must match exactly: ICO entry fields and bitmap header, or PNG IHDR
    QImage pixels;     // ARGB32, alpha as stored; 255 for bitmaps without alpha
    QBitArray mask;    // bitmaps: set where the AND mask marks a pixel transparent
};

// The images of an ICO file, decoded here rather than by Qt's reader, which
// leaves out the mask of 24-bit images.
QVector<Picture> iconPictures(const QByteArray &file, const QString &name)
{
    QVector<Picture> out;
    const int count = file.size() >= 6 ? u16(file, 4) : 0;
    for (int i = 0; i < count && 6 + 16 * (i + 1) <= file.size(); ++i) {
        const int e = 6 + 16 * i;
        const QByteArray data = file.mid(int(u32(file, e + 12)), int(u32(file, e + 8)));
        Picture p;
        p.what = QStringLiteral("%1 image %2").arg(name).arg(i);
        if (data.startsWith("\x89PNG")) {
            p.header = file.mid(e, 8) + data.mid(8, 25);
            p.pixels = QImage::fromData(data, "PNG").convertToFormat(QImage::Format_ARGB32);
            out << p;
            continue;
        }
        const int n = data.size() >= 40 ? int(u32(data, 4)) : 0;
        const int bits = data.size() >= 40 ? u16(data, 14) : 0;
        const int colours = bits == 4 ? 16 : 0;
        const int xorRow = (n * bits + 31) / 32 * 4;
        const int andRow = (n + 31) / 32 * 4;
        const int pixelsAt = 40 + 4 * colours;
        const int maskAt = pixelsAt + xorRow * n;
        p.header = file.mid(e, 12) + data.left(pixelsAt); // the entry's length too: uncompressed
        if (n <= 0 || n > 256 || (bits != 4 && bits != 24 && bits != 32) || maskAt + andRow * n != data.size()) {
            p.header += "<not a bitmap this test reads>";
            out << p;
            continue;
        }
        p.pixels = QImage(n, n, QImage::Format_ARGB32);
        p.mask = QBitArray(n * n);
        for (int y = 0; y < n; ++y) {
            const int row = n - 1 - y; // bottom up
            for (int x = 0; x < n; ++x) {
                QRgb c;
                if (bits == 4) {
                    const int index = (u8(data, pixelsAt + row * xorRow + x / 2) >> (x % 2 ? 0 : 4)) & 15;
                    c = qRgb(u8(data, 40 + 4 * index + 2), u8(data, 40 + 4 * index + 1), u8(data, 40 + 4 * index));
                } else {
                    const int at = pixelsAt + row * xorRow + x * bits / 8;
                    c = qRgba(u8(data, at + 2), u8(data, at + 1), u8(data, at), bits == 32 ? u8(data, at + 3) : 255);
                }
                p.pixels.setPixel(x, y, c);
                p.mask.setBit(y * n + x, (u8(data, maskAt + row * andRow + x / 8) >> (7 - x % 8)) & 1);
            }
        }
        out << p;
    }
    return out;
}

Picture pngPicture(const QByteArray &file, const QString &name)
{
    Picture p;
    p.what = name;
    p.header = file.mid(8, 25);
    p.pixels = QImage::fromData(file, "PNG").convertToFormat(QImage::Format_ARGB32);
    return p;
}

// Smooth edges pass through Qt's raster engine, whose CPU-specific code may
// round a channel one way or the other; anything a viewer could see moves
// an edge pixel or a colour by far more than this.
const int kChannelTolerance = 2;

// The first pixel where two drawings differ by more than the tolerance, in
// premultiplied channels (so that the colour of a nearly transparent pixel
// counts as little as it shows); empty when they agree.
QString pixelDifference(const QImage &made, const QImage &committed)
{
    if (made.size() != committed.size())
        return QStringLiteral("size %1x%2, committed %3x%4")
            .arg(made.width()).arg(made.height()).arg(committed.width()).arg(committed.height());
    for (int y = 0; y < made.height(); ++y) {
        for (int x = 0; x < made.width(); ++x) {
            const QRgb a = qPremultiply(made.pixel(x, y));
            const QRgb b = qPremultiply(committed.pixel(x, y));
            const int d = qMax(qMax(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b))),
                               qMax(qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))));
            if (d > kChannelTolerance)
                return QStringLiteral("pixel (%1, %2) is #%3, committed #%4")
                    .arg(x).arg(y).arg(a, 8, 16, QLatin1Char('0')).arg(b, 8, 16, QLatin1Char('0'));
        }
    }
    return QString();
}

// The mask must agree wherever the stored alpha leaves no doubt: a pixel
// whose alpha is within the tolerance of nothing may go either way.
QString maskDifference(const Picture &made, const Picture &committed)
{
    if (made.mask.size() != committed.mask.size())
        return QStringLiteral("mask of %1 bits, committed %2").arg(made.mask.size()).arg(committed.mask.size());
    const int w = committed.pixels.width();
    for (int i = 0; i < committed.mask.size(); ++i) {
        const int alpha = qAlpha(committed.pixels.pixel(i % w, i / w));
        if (made.mask.testBit(i) != committed.mask.testBit(i) && alpha > kChannelTolerance)
            return QStringLiteral("mask differs at (%1, %2)").arg(i % w).arg(i / w);
    }
    return QString();
}

// A drawing, not an empty or flat canvas: clear and solid pixels, and more
// than a handful of shades between them.
bool isDrawing(const Picture &p)
{
    const QImage &img = p.pixels;
    bool clear = false, solid = false;
    QSet<QRgb> shades;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            const bool masked = !p.mask.isEmpty() && p.mask.testBit(y * img.width() + x);
            clear |= masked || qAlpha(c) == 0;
            solid |= !masked && qAlpha(c) == 255;
            if (shades.size() <= 16)
                shades.insert(c);
        }
    return clear && solid && shades.size() > 16;
}

// A pixel of the drawing itself: solid, and not cut out by the mask. Null
// when there is none.
QPoint solidPixel(const Picture &p)
{
    const QImage &img = p.pixels;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) == 255 && (p.mask.isEmpty() || !p.mask.testBit(y * img.width() + x)))
                return QPoint(x, y);
    return QPoint(-1, -1);
}

// The image with one channel (red, green, blue, alpha) of one pixel moved
// by `by`: up where there is room, else down.
QImage withChannelMoved(const QImage &img, QPoint at, int channel, int by)
{
    const QRgb c = img.pixel(at);
    int v[] = {qRed(c), qGreen(c), qBlue(c), qAlpha(c)};
    v[channel] += v[channel] + by <= 255 ? by : -by;
    QImage out = img.copy();
    out.setPixel(at, qRgba(v[0], v[1], v[2], v[3]));
    return out;
}

} // namespace

class TestImages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resourcePaths_data();
    void resourcePaths();
    void namesAreCaseExact();
    void statusIconPixmap_data();
    void statusIconPixmap();
    void icoHeader_data();
    void icoHeader();
    void logoPng();
    void appIcon();
    void generatorReproducesFiles_data();
    void generatorReproducesFiles();
    void generatorRedrawsImages_data();
    void generatorRedrawsImages();

private:
    QTemporaryDir generated;
};

void TestImages::initTestCase()
{
    QVERIFY(generated.isValid());
    QProcess gen;
    gen.start(QStringLiteral(KORVANE_IMAGEGEN), {generated.path()});
    // Only a hang stops it: it draws in well under a second.
    QVERIFY(gen.waitForFinished(120000));
    QCOMPARE(gen.exitStatus(), QProcess::NormalExit);
    QCOMPARE(gen.exitCode(), 0);
}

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

void TestImages::generatorReproducesFiles_data()
{
    QTest::addColumn<QString>("name");
    // Drawn pixel by pixel in palette colours, and text: the same bytes on
    // every machine.
    for (const char *p : kStatusIcons) {
        const char *name = p + qstrlen(":/image/");
        QTest::newRow(name) << QString::fromLatin1(name);
    }
    QTest::newRow("app.rc") << QStringLiteral("app.rc");
}

void TestImages::generatorReproducesFiles()
{
    QFETCH(QString, name);
    const QByteArray made = readAll(generated.filePath(name));
    QVERIFY2(!made.isEmpty(), qPrintable(name));
    QVERIFY2(made == readAll(QStringLiteral(KORVANE_IMAGE_DIR "/") + name),
             qPrintable(name + " differs from what tools/imagegen draws"));
}

void TestImages::generatorRedrawsImages_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("folder.ico") << QStringLiteral("folder.ico");
    QTest::newRow("app.ico") << QStringLiteral("app.ico");
    QTest::newRow("logo.png") << QStringLiteral("logo.png");
}

void TestImages::generatorRedrawsImages()
{
    QFETCH(QString, name);
    const QByteArray madeFile = readAll(generated.filePath(name));
    const QByteArray committedFile = readAll(QStringLiteral(KORVANE_IMAGE_DIR "/") + name);
    QVERIFY2(!madeFile.isEmpty(), qPrintable(name));
    QVERIFY2(!committedFile.isEmpty(), qPrintable(name));
    const bool png = name.endsWith(QLatin1String(".png"));
    const QVector<Picture> made = png ? QVector<Picture>{pngPicture(madeFile, name)} : iconPictures(madeFile, name);
    const QVector<Picture> committed =
        png ? QVector<Picture>{pngPicture(committedFile, name)} : iconPictures(committedFile, name);
    QCOMPARE(made.size(), committed.size());
    QVERIFY(!committed.isEmpty());

    for (int i = 0; i < committed.size(); ++i) {
        const Picture &m = made[i];
        const Picture &c = committed[i];
        const QString tell = c.what + " differs from what tools/imagegen draws: ";
        QVERIFY2(m.header == c.header, qPrintable(tell + "format"));
        QVERIFY2(!c.pixels.isNull() && isDrawing(c), qPrintable(c.what + " holds no drawing"));
        const QString pixels = pixelDifference(m.pixels, c.pixels);
        QVERIFY2(pixels.isEmpty(), qPrintable(tell + pixels));
        const QString mask = maskDifference(m, c);
        QVERIFY2(mask.isEmpty(), qPrintable(tell + mask));
        // The comparison holds every channel of a drawn pixel to the
        // tolerance: moved by one more, it fails; by exactly that, it passes.
        const QPoint solid = solidPixel(c);
        QVERIFY2(solid.x() >= 0, qPrintable(c.what + " has no solid pixel"));
        for (int channel = 0; channel < 4; ++channel) {
            const QString where = QStringLiteral("%1, channel %2 of (%3, %4)")
                                      .arg(c.what).arg(channel).arg(solid.x()).arg(solid.y());
            QVERIFY2(!pixelDifference(withChannelMoved(c.pixels, solid, channel, kChannelTolerance + 1), c.pixels)
                          .isEmpty(),
                     qPrintable(where + ": a change beyond the tolerance passes"));
            QVERIFY2(pixelDifference(withChannelMoved(c.pixels, solid, channel, kChannelTolerance), c.pixels).isEmpty(),
                     qPrintable(where + ": a change within the tolerance fails"));
        }
    }
}

QTEST_MAIN(TestImages)
#include "tst_images.moc"
