// korvane-imagegen <folder>
//
// Draws the program's own images and writes them into <folder>:
//   the five status icons (32x32, 16 colours with mask), folder.ico
//   (32x32, 24 bits with mask), logo.png (461x125 RGBA), and the
//   application icon app.ico with its resource script app.rc.
// The drawing is fixed and uses no fonts: the logo's lettering is shapes of
// its own. The status icons and app.rc come out the same byte for byte on
// every machine; smooth edges are left to Qt's raster engine and the PNG
// images to zlib, so elsewhere those may come out a shade or a few
// compressed bytes apart.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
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

// Premultiplied to straight alpha, rounded to nearest. Qt's own conversion
// takes a CPU-specific path (an approximate reciprocal on SSE4.1), which
// rounds differently from one processor to the next.
QImage straight(const QImage &drawn)
{
    const QImage pm = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(pm.size(), QImage::Format_ARGB32);
    for (int y = 0; y < pm.height(); ++y) {
        const QRgb *from = reinterpret_cast<const QRgb *>(pm.constScanLine(y));
        QRgb *to = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < pm.width(); ++x) {
            const int a = qAlpha(from[x]);
            auto channel = [a](int c) { return a == 0 ? 0 : qMin(255, (c * 255 + a / 2) / a); };
            to[x] = qRgba(channel(qRed(from[x])), channel(qGreen(from[x])), channel(qBlue(from[x])), a);
        }
    }
    return out;
}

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
    straight(img).save(&buffer, "PNG");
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

// The name in a bold geometric lettering of straight stems, diagonals and
// elliptic bowls, one outline per stroke.
using Outlines = QVector<QPainterPath>;

QPainterPath rect(qreal x, qreal y, qreal w, qreal h)
{
    QPainterPath p;
    p.addRect(x, y, w, h);
    return p;
}

QPainterPath shape(const QVector<QPointF> &points)
{
    QPainterPath p;
    p.addPolygon(QPolygonF(points));
    p.closeSubpath();
    return p;
}

// An elliptic ring of the x-height, centred on cx.
QPainterPath bowl(qreal cx, qreal rx)
{
    QPainterPath p;
    p.setFillRule(Qt::OddEvenFill);
    p.addEllipse(QPointF(cx, -22), rx, 23);
    p.addEllipse(QPointF(cx, -22), rx - 12, 11);
    return p;
}

// Adds the strokes of one letter, laid out from x = 0 on the baseline
// y = 0 (x-height 44, capitals 60, stems 12 wide), and returns its advance.
qreal letter(char c, Outlines &out)
{
    switch (c) {
    case 'K':
        out << rect(0, -60, 12, 60)
            << shape({{12, -26}, {38, -60}, {54, -60}, {12, -6}})
            << shape({{27, -33}, {37, -44}, {58, 0}, {42, 0}});
        return 58;
    case 'o':
        out << bowl(24, 24);
        return 48;
    case 'r': {
        QPainterPath shoulder;
        shoulder.moveTo(11, -30);
        shoulder.cubicTo(14, -40, 21, -45, 31, -45);
        shoulder.lineTo(31, -33);
        shoulder.cubicTo(21, -33, 15, -28, 11, -18);
        shoulder.closeSubpath();
        out << rect(0, -44, 12, 44) << shoulder;
        return 31;
    }
    case 'v':
        out << shape({{0, -44}, {13, -44}, {24, -13}, {35, -44}, {48, -44}, {31, 0}, {17, 0}});
        return 48;
    case 'a':
        out << bowl(23, 23) << rect(34, -44, 12, 44);
        return 46;
    case 'n': {
        QPainterPath arch;
        arch.moveTo(0, -22);
        arch.arcTo(QRectF(0, -45, 46, 46), 180, -180);
        arch.lineTo(34, -22);
        arch.arcTo(QRectF(12, -33, 22, 22), 0, 180);
        arch.closeSubpath();
        out << rect(0, -44, 12, 44) << arch << rect(34, -22, 12, 22);
        return 46;
    }
    case 'e': {
        // The bowl opens at the lower right, under the bar.
        QPainterPath cut;
        cut.moveTo(24, -22);
        cut.lineTo(60, -22);
        cut.lineTo(60, -2);
        cut.closeSubpath();
        out << bowl(24, 24).subtracted(cut) << rect(6, -26, 42, 8);
        return 48;
    }
    }
    return 0;
}

// Fills the lettering of `text` with its baseline's left end at `origin`,
// scaled to `width`.
void drawLettering(QPainter &p, const char *text, const QPointF &origin, qreal width, const QColor &colour)
{
    const qreal gap = 5;
    Outlines all;
    qreal x = 0;
    for (const char *c = text; *c; ++c) {
        if (x > 0)
            x += gap;
        Outlines strokes;
        const qreal advance = letter(*c, strokes);
        // One outline a letter: strokes filled one by one would leave a
        // light seam where their smoothed edges meet.
        QPainterPath outline;
        for (const QPainterPath &stroke : strokes)
            outline = outline.united(stroke);
        all << outline.translated(x, 0);
        x += advance;
    }
    p.save();
    p.translate(origin);
    p.scale(width / x, width / x);
    p.setPen(Qt::NoPen);
    for (const QPainterPath &path : all)
        p.fillPath(path, colour);
    p.restore();
}

QImage drawLogo()
{
    QImage img = canvas(461, 125);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    drawPin(p, QRectF(22, 10, 72, 102), QColor(0x1d, 0x5a, 0xb0), QColor(0xff, 0xff, 0xff));
    drawLettering(p, "Korvane", QPointF(116, 88), 336, QColor(0x10, 0x3a, 0x80));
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
    return iconFile({{32, 16, 4, bitmap4(straight(img))}});
}

} // namespace

int main(int argc, char *argv[])
{
    // QPainter wants an application object; no display is needed.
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
        app_images.append({size, 0, 32, bitmap32(straight(drawAppIcon(size)))});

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
                     iconFile({{32, 0, 24, bitmap24(straight(drawFolder()))}}))
        && writeFile(dir, "logo.png", png(drawLogo()))
        && writeFile(dir, "app.ico", iconFile(app_images))
        && writeFile(dir, "app.rc", rc);
    return ok ? 0 : 1;
}
