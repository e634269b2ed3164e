// korvane-imagegen <folder>
//
// Draws the program's own images and writes them into <folder>:
//   the five status icons (32x32, 16 colours with mask), folder.ico
//   (32x32, 24 bits with mask), logo.png (461x125 RGBA), and the
//   application icon app.ico with its resource script app.rc.
// The drawing is fixed and involves no randomness, so running it again
// gives the same files byte for byte (the logo's lettering needs the
// Liberation fonts installed).

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QVector>

#include <cstdio>

namespace {

// The 16 colours of the status icons (the classic VGA set, as RGB).
const QRgb kPalette[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
enum Colour {
    Black, Maroon, Green, Olive, Navy, Purple, Teal, Silver,
    Gray, Red, Lime, Yellow, Blue, Fuchsia, Aqua, White
};

QColor pal(Colour c) { return QColor(kPalette[c]); }

// Little-endian byte writer.
struct Bytes
{
    QByteArray data;
    void u8(int v) { data.append(char(v & 0xFF)); }
    void u16(int v) { u8(v); u8(v >> 8); }
    void u32(quint32 v) { u16(int(v & 0xFFFF)); u16(int(v >> 16)); }
};

int nearestPaletteIndex(QRgb rgb)
{
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < 16; ++i) {
        const int dr = qRed(rgb) - qRed(kPalette[i]);
        const int dg = qGreen(rgb) - qGreen(kPalette[i]);
        const int db = qBlue(rgb) - qBlue(kPalette[i]);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

bool opaque(QRgb argb) { return qAlpha(argb) >= 128; }

void bitmapHeader(Bytes &b, int size, int bitCount, int imageBytes)
{
    b.u32(40);             // header size
    b.u32(quint32(size));  // width
    b.u32(quint32(size * 2)); // height counts the colour and the mask halves
    b.u16(1);              // planes
    b.u16(bitCount);
    b.u32(0);              // no compression
    b.u32(quint32(imageBytes));
    b.u32(0);
    b.u32(0);
    b.u32(0);
    b.u32(0);
}

// The AND mask: one bit a pixel, set where the pixel is transparent, rows
// bottom up and padded to four bytes.
void andMask(Bytes &b, const QImage &img)
{
    const int rowBytes = ((img.width() + 31) / 32) * 4;
    for (int y = img.height() - 1; y >= 0; --y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < img.width(); ++x)
            if (!opaque(img.pixel(x, y)))
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        b.data.append(row);
    }
}

int maskBytes(int size) { return ((size + 31) / 32) * 4 * size; }

QByteArray bitmap4(const QImage &img)
{
    const int n = img.width();
    const int xorBytes = n * n / 2;
    Bytes b;
    bitmapHeader(b, n, 4, xorBytes + maskBytes(n));
    for (QRgb c : kPalette) {
        b.u8(qBlue(c));
        b.u8(qGreen(c));
        b.u8(qRed(c));
        b.u8(0);
    }
    for (int y = n - 1; y >= 0; --y) {
        for (int x = 0; x < n; x += 2) {
            const QRgb p0 = img.pixel(x, y);
            const QRgb p1 = img.pixel(x + 1, y);
            const int i0 = opaque(p0) ? nearestPaletteIndex(p0) : Black;
            const int i1 = opaque(p1) ? nearestPaletteIndex(p1) : Black;
            b.u8((i0 << 4) | i1);
        }
    }
    andMask(b, img);
    return b.data;
}

// Colour under the mask of the 24-bit icon. Qt 5's ICO reader ignores the
// mask of 24-bit images and shows these pixels, so they get the usual
// button face colour rather than black.
const QRgb kMaskedBackground = 0xEFEFEF;

QByteArray bitmap24(const QImage &img)
{
    const int n = img.width();
    const int rowBytes = (n * 3 + 3) / 4 * 4;
    Bytes b;
    bitmapHeader(b, n, 24, rowBytes * n + maskBytes(n));
    for (int y = n - 1; y >= 0; --y) {
        int written = 0;
        for (int x = 0; x < n; ++x) {
            const QRgb p = img.pixel(x, y);
            const QRgb c = opaque(p) ? p : kMaskedBackground;
            b.u8(qBlue(c));
            b.u8(qGreen(c));
            b.u8(qRed(c));
            written += 3;
        }
        for (; written < rowBytes; ++written)
            b.u8(0);
    }
    andMask(b, img);
    return b.data;
}

QByteArray bitmap32(const QImage &img)
{
    const int n = img.width();
    Bytes b;
    bitmapHeader(b, n, 32, n * n * 4 + maskBytes(n));
    for (int y = n - 1; y >= 0; --y) {
        for (int x = 0; x < n; ++x) {
            const QRgb p = img.pixel(x, y);
            b.u8(qBlue(p));
            b.u8(qGreen(p));
            b.u8(qRed(p));
            b.u8(qAlpha(p));
        }
    }
    // Only fully transparent pixels count as masked; the alpha channel
    // carries the soft edges.
    const int rowBytes = ((n + 31) / 32) * 4;
    for (int y = n - 1; y >= 0; --y) {
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < n; ++x)
            if (qAlpha(img.pixel(x, y)) == 0)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        b.data.append(row);
    }
    return b.data;
}

QByteArray png(const QImage &img)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return out;
}

struct IconImage
{
    int size;
    int colourCount; // 0 for 256 colours or more
    int bitCount;
    QByteArray data;
};

QByteArray iconFile(const QVector<IconImage> &images)
{
    Bytes b;
    b.u16(0);
    b.u16(1); // icon
    b.u16(images.size());
    quint32 offset = 6 + 16 * quint32(images.size());
    for (const IconImage &i : images) {
        b.u8(i.size >= 256 ? 0 : i.size);
        b.u8(i.size >= 256 ? 0 : i.size);
        b.u8(i.colourCount);
        b.u8(0);
        b.u16(1);
        b.u16(i.bitCount);
        b.u32(quint32(i.data.size()));
        b.u32(offset);
        offset += quint32(i.data.size());
    }
    for (const IconImage &i : images)
        b.data.append(i.data);
    return b.data;
}

QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// ---- the status icons: pixel-sized shapes in palette colours ----

void fill(QPainter &p, int x, int y, int w, int h, Colour c)
{
    p.fillRect(x, y, w, h, pal(c));
}

void frame(QPainter &p, int x, int y, int w, int h, Colour fillColour, Colour edge)
{
    fill(p, x, y, w, h, edge);
    fill(p, x + 1, y + 1, w - 2, h - 2, fillColour);
}

void polygon(QPainter &p, const QPolygon &poly, Colour c)
{
    p.setPen(pal(c));
    p.setBrush(pal(c));
    p.drawPolygon(poly);
}

// A plug whose pins point right; x is the left edge of its body.
void plug(QPainter &p, int x, int cy)
{
    fill(p, 0, cy - 1, x, 3, Black);                 // cable
    frame(p, x, cy - 6, 10, 13, Gray, Black);        // body
    fill(p, x + 2, cy - 4, 2, 9, Silver);            // grip
    fill(p, x + 10, cy - 4, 5, 2, Silver);           // pins
    fill(p, x + 10, cy + 3, 5, 2, Silver);
    fill(p, x + 10, cy - 3, 5, 1, Gray);
    fill(p, x + 10, cy + 4, 5, 1, Gray);
}

// A wall socket opening to the left; x is its left edge.
void socket(QPainter &p, int x, int cy)
{
    frame(p, x, cy - 9, 9, 19, White, Black);
    fill(p, x + 1, cy - 4, 3, 2, Black);
    fill(p, x + 1, cy + 3, 3, 2, Black);
    fill(p, x + 8, cy - 9, 1, 19, Gray);
}

QImage drawDisconnected()
{
    QImage img = canvas(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    plug(p, 3, 20);
    socket(p, 22, 20);
    // red cross over the gap
    p.setPen(QPen(pal(Red), 2, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(14, 2, 20, 8);
    p.drawLine(20, 2, 14, 8);
    return img;
}

QImage drawConnected()
{
    QImage img = canvas(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    plug(p, 6, 20);
    socket(p, 19, 20);
    // green tick above
    p.setPen(QPen(pal(Green), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPolyline(QPolygon({QPoint(11, 5), QPoint(15, 8), QPoint(22, 1)}));
    return img;
}

QImage drawDownload()
{
    QImage img = canvas(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    // tray
    fill(p, 3, 22, 3, 8, Navy);
    fill(p, 26, 22, 3, 8, Navy);
    fill(p, 3, 27, 26, 3, Navy);
    // arrow pointing down into it
    polygon(p, QPolygon({QPoint(12, 1), QPoint(19, 1), QPoint(19, 12), QPoint(25, 12),
                         QPoint(16, 24), QPoint(15, 24), QPoint(6, 12), QPoint(12, 12)}), Green);
    fill(p, 13, 2, 2, 11, Lime);
    return img;
}

QImage drawDoing()
{
    QImage img = canvas(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    // glass
    polygon(p, QPolygon({QPoint(8, 4), QPoint(23, 4), QPoint(23, 8), QPoint(17, 15), QPoint(17, 16),
                         QPoint(23, 23), QPoint(23, 27), QPoint(8, 27), QPoint(8, 23), QPoint(14, 16),
                         QPoint(14, 15), QPoint(8, 8)}), Black);
    polygon(p, QPolygon({QPoint(9, 5), QPoint(22, 5), QPoint(22, 8), QPoint(16, 15), QPoint(15, 15),
                         QPoint(9, 8)}), White);
    polygon(p, QPolygon({QPoint(15, 16), QPoint(16, 16), QPoint(22, 23), QPoint(22, 26), QPoint(9, 26),
                         QPoint(9, 23)}), White);
    // sand: what is left above, the falling grain, the heap below
    polygon(p, QPolygon({QPoint(11, 9), QPoint(20, 9), QPoint(16, 13), QPoint(15, 13)}), Yellow);
    fill(p, 15, 14, 2, 8, Olive);
    polygon(p, QPolygon({QPoint(15, 21), QPoint(16, 21), QPoint(21, 25), QPoint(10, 25)}), Yellow);
    // end caps
    frame(p, 5, 1, 22, 4, Maroon, Black);
    frame(p, 5, 27, 22, 4, Maroon, Black);
    return img;
}

QImage drawUpgrade()
{
    QImage img = canvas(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    // chip with its pins
    for (int y = 11; y <= 27; y += 4) {
        fill(p, 2, y, 4, 2, Silver);
        fill(p, 26, y, 4, 2, Silver);
    }
    frame(p, 6, 9, 20, 21, Gray, Black);
    fill(p, 8, 11, 2, 2, Silver); // pin-1 dot
    // arrow pointing up out of it
    polygon(p, QPolygon({QPoint(16, 1), QPoint(17, 1), QPoint(26, 11), QPoint(20, 11), QPoint(20, 25),
                         QPoint(13, 25), QPoint(13, 11), QPoint(7, 11)}), Green);
    fill(p, 14, 12, 2, 12, Lime);
    return img;
}

// ---- the folder icon: smooth, 24 bits ----

QImage drawFolder()
{
    QImage img = canvas(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor edge(0x8a, 0x5a, 0x00);
    // back with its tab
    QPainterPath back;
    back.moveTo(2, 7);
    back.lineTo(3, 5);
    back.lineTo(12, 5);
    back.lineTo(14, 8);
    back.lineTo(29, 8);
    back.lineTo(30, 9);
    back.lineTo(30, 27);
    back.lineTo(2, 27);
    back.closeSubpath();
    p.setPen(QPen(edge, 1));
    p.setBrush(QColor(0xe0, 0xa8, 0x20));
    p.drawPath(back);
    // a sheet of paper peeking out
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 10.5, 21, 10));
    // front flap
    QLinearGradient g(0, 12, 0, 27);
    g.setColorAt(0, QColor(0xff, 0xe0, 0x70));
    g.setColorAt(1, QColor(0xf0, 0xb0, 0x20));
    QPainterPath front;
    front.moveTo(1.5, 13.5);
    front.lineTo(30.5, 13.5);
    front.lineTo(29.5, 27.5);
    front.lineTo(2.5, 27.5);
    front.closeSubpath();
    p.setPen(QPen(edge, 1));
    p.setBrush(g);
    p.drawPath(front);
    return img;
}

// ---- the application icon: a map pin on a rounded square ----

void drawPin(QPainter &p, const QRectF &box, const QColor &colour, const QColor &hole)
{
    // A circle whose lower half runs into a point.
    const qreal w = box.width();
    const qreal r = w / 2;
    const QPointF c(box.center().x(), box.top() + r);
    QPainterPath pin;
    pin.moveTo(c.x(), box.bottom());
    pin.cubicTo(c.x() - r * 0.35, box.bottom() - (box.height() - r) * 0.35,
                c.x() - r, c.y() + r * 0.9, c.x() - r, c.y());
    pin.arcTo(QRectF(c.x() - r, c.y() - r, w, w), 180, -180);
    pin.cubicTo(c.x() + r, c.y() + r * 0.9,
                c.x() + r * 0.35, box.bottom() - (box.height() - r) * 0.35,
                c.x(), box.bottom());
    pin.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(pin);
    p.setBrush(hole);
    p.drawEllipse(c, r * 0.42, r * 0.42);
}

QImage drawAppIcon(int size)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(size / 256.0, size / 256.0);
    QLinearGradient g(0, 0, 0, 256);
    g.setColorAt(0, QColor(0x2b, 0x7b, 0xd8));
    g.setColorAt(1, QColor(0x10, 0x3a, 0x80));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 48, 48);
    // a track across the square, like a recorded route
    QPainterPath track;
    track.moveTo(28, 200);
    track.cubicTo(80, 150, 110, 230, 170, 170);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xa0, 0xd8, 0xff), 14, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(track);
    drawPin(p, QRectF(104, 28, 120, 170), QColor(0xff, 0xff, 0xff), QColor(0x1d, 0x5a, 0xb0));
    return img;
}

// ---- the About logo ----

QImage drawLogo()
{
    QImage img = canvas(461, 125);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    drawPin(p, QRectF(22, 10, 72, 102), QColor(0x1d, 0x5a, 0xb0), QColor(0xff, 0xff, 0xff));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(84);
    font.setBold(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    p.setFont(font);
    p.setPen(QColor(0x10, 0x3a, 0x80));
    p.drawText(QRect(112, 0, 349, 110), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Korvane"));
    // underline swoosh
    QLinearGradient g(112, 0, 455, 0);
    g.setColorAt(0, QColor(0x2b, 0x7b, 0xd8));
    g.setColorAt(1, QColor(0x2b, 0x7b, 0xd8, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(114, 104, 340, 8), 4, 4);
    return img;
}

bool writeFile(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        return false;
    }
    return true;
}

QByteArray statusIcon(const QImage &img)
{
    return iconFile({{32, 16, 4, bitmap4(img.convertToFormat(QImage::Format_ARGB32))}});
}

} // namespace

int main(int argc, char *argv[])
{
    // Fonts need a platform; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvane-imagegen <folder>\n");
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    QVector<IconImage> app_images;
    app_images.append({256, 0, 32, png(drawAppIcon(256))});
    for (int size : {48, 32, 24, 16})
        app_images.append({size, 0, 32, bitmap32(drawAppIcon(size).convertToFormat(QImage::Format_ARGB32))});

    const QByteArray rc =
        "// Application icon of the program file; Windows builds compile this\n"
        "// script into the executable.\n"
        "LANGUAGE 9, 1\n"
        "IDI_ICON1 ICON \"app.ico\"\n";

    bool ok = writeFile(dir, "disconnction.ICO", statusIcon(drawDisconnected()))
        && writeFile(dir, "connction.ICO", statusIcon(drawConnected()))
        && writeFile(dir, "download.ICO", statusIcon(drawDownload()))
        && writeFile(dir, "doing.ICO", statusIcon(drawDoing()))
        && writeFile(dir, "upgrade.ICO", statusIcon(drawUpgrade()))
        && writeFile(dir, "folder.ico",
                     iconFile({{32, 0, 24, bitmap24(drawFolder().convertToFormat(QImage::Format_ARGB32))}}))
        && writeFile(dir, "logo.png", png(drawLogo()))
        && writeFile(dir, "app.ico", iconFile(app_images))
        && writeFile(dir, "app.rc", rc);
    return ok ? 0 : 1;
}
