// Draws the six pictures of the line indicator and writes them as PNG files:
//   drawpictures [folder]        (default: resources/images/lines)
// IMG_WHAT 657 x 657, IMG_RJ11 and IMG_USB 400 x 400, IMG_RING 300 x 300: colour with
// alpha; IMG_HOFF and IMG_HON 300 x 300: grey with alpha; 8 bits per channel. The
// program only reads the files; run this after changing a drawing and commit the result.
// Everything is drawn from shapes (no fonts), so the files come out the same on every
// machine.
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QTransform>

#include <png.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

enum class Channels { ColourAlpha, GreyAlpha };

// Writes the picture as an 8-bit PNG of the given channels. Qt's own writer has no grey
// with alpha, so libpng writes every file, the colour ones too, for one path.
bool writePng(const QImage& picture, const QString& file, Channels channels)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    FILE* out = std::fopen(QFile::encodeName(file).constData(), "wb");
    if (!out)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    const bool grey = channels == Channels::GreyAlpha;
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 grey ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t(image.width()) * (grey ? 2 : 4));
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        png_byte* o = row.data();
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            if (grey) {
                *o++ = png_byte(qGray(c));
            } else {
                *o++ = png_byte(qRed(c));
                *o++ = png_byte(qGreen(c));
                *o++ = png_byte(qBlue(c));
            }
            *o++ = png_byte(qAlpha(c));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}

QImage canvas(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void smooth(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// A handset in a box of 100 x 34 units lying on its back: earpiece at the left,
// mouthpiece at the right, the grip between them bowing upward.
QPainterPath handset()
{
    QPainterPath path;
    path.moveTo(0, 30);
    path.cubicTo(0, 10, 8, 2, 24, 4);      // back of the earpiece
    path.cubicTo(40, 0, 60, 0, 76, 4);     // top of the grip
    path.cubicTo(92, 2, 100, 10, 100, 30); // back of the mouthpiece
    path.lineTo(78, 34);
    path.cubicTo(76, 24, 72, 18, 64, 17); // inner edge of the mouthpiece
    path.cubicTo(56, 15, 44, 15, 36, 17); // underside of the grip
    path.cubicTo(28, 18, 24, 24, 22, 34); // inner edge of the earpiece
    path.closeSubpath();
    return path;
}

// The telephone's body in a 300-unit square: a rounded trapezoid with a dial of keys.
void drawBody(QPainter& p, const QColor& body, const QColor& edge, const QColor& keys)
{
    QPainterPath base;
    base.moveTo(70, 150);
    base.lineTo(230, 150);
    base.cubicTo(250, 150, 262, 160, 266, 178);
    base.lineTo(284, 256);
    base.cubicTo(288, 272, 280, 282, 262, 282);
    base.lineTo(38, 282);
    base.cubicTo(20, 282, 12, 272, 16, 256);
    base.lineTo(34, 178);
    base.cubicTo(38, 160, 50, 150, 70, 150);
    QLinearGradient shade(0, 150, 0, 282);
    shade.setColorAt(0, body.lighter(125));
    shade.setColorAt(1, body.darker(115));
    p.setPen(QPen(edge, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(shade);
    p.drawPath(base);
    // Twelve keys, three across and four down.
    p.setPen(QPen(edge, 3));
    p.setBrush(keys);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRoundedRect(QRectF(106 + col * 32, 176 + row * 24, 24, 16), 5, 5);
}

void drawHandset(QPainter& p, const QTransform& where, const QColor& fill, const QColor& edge)
{
    p.save();
    p.setTransform(where, true);
    p.setPen(QPen(edge, 6.0 / where.m11(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
    p.drawPath(handset());
    p.restore();
}

// A red bar from corner to corner: the thing drawn is missing.
void strikeOut(QPainter& p, int size)
{
    const double m = size * 0.12;
    p.setPen(QPen(QColor(255, 255, 255, 230), size * 0.13, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(m, m), QPointF(size - m, size - m));
    p.setPen(QPen(QColor(214, 28, 28), size * 0.085, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(m, m), QPointF(size - m, size - m));
}

// State 0: nothing known yet: a question mark on a blue disc.
QImage drawWhat()
{
    const int s = 657;
    QImage image = canvas(s);
    QPainter p(&image);
    smooth(p);
    QRadialGradient glow(s * 0.4, s * 0.35, s * 0.6);
    glow.setColorAt(0, QColor(120, 180, 255));
    glow.setColorAt(1, QColor(20, 80, 190));
    p.setPen(QPen(QColor(10, 50, 130), 16));
    p.setBrush(glow);
    p.drawEllipse(QRectF(16, 16, s - 32, s - 32));
    // The hook of the question mark: an arc, then a short stem.
    QPainterPath hook;
    hook.moveTo(210, 250);
    hook.cubicTo(210, 160, 270, 120, 330, 120);
    hook.cubicTo(400, 120, 452, 170, 452, 235);
    hook.cubicTo(452, 300, 400, 320, 365, 345);
    hook.cubicTo(340, 362, 330, 385, 330, 420);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 62, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(330, 515), 40, 40);
    return image;
}

// State 1: the telephone line is disconnected: a telephone plug, struck out.
QImage drawRj11()
{
    const int s = 400;
    QImage image = canvas(s);
    QPainter p(&image);
    smooth(p);
    // The cable, coming from below.
    p.setPen(QPen(QColor(70, 70, 78), 34, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(200, 300), QPointF(200, 392));
    // The clear plastic body and its latch.
    QLinearGradient plastic(120, 0, 280, 0);
    plastic.setColorAt(0, QColor(205, 222, 236));
    plastic.setColorAt(0.5, QColor(240, 246, 252));
    plastic.setColorAt(1, QColor(190, 208, 226));
    p.setPen(QPen(QColor(70, 96, 124), 6));
    p.setBrush(plastic);
    p.drawRoundedRect(QRectF(120, 70, 160, 240), 18, 18);
    p.setBrush(QColor(170, 192, 214));
    p.drawRoundedRect(QRectF(165, 190, 70, 90), 10, 10);
    // Four gold contacts at the top.
    p.setPen(QPen(QColor(150, 110, 10), 2));
    p.setBrush(QColor(232, 186, 40));
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(146 + i * 30, 76, 18, 56));
    strikeOut(p, s);
    return image;
}

// State 2: the device is not connected: a USB plug, struck out.
QImage drawUsb()
{
    const int s = 400;
    QImage image = canvas(s);
    QPainter p(&image);
    smooth(p);
    p.setPen(QPen(QColor(60, 60, 66), 30, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(200, 320), QPointF(200, 394));
    // The plug's body.
    p.setPen(QPen(QColor(20, 20, 24), 6));
    p.setBrush(QColor(45, 48, 56));
    p.drawRoundedRect(QRectF(130, 180, 140, 150), 20, 20);
    // The metal shell with its two windows.
    QLinearGradient metal(140, 0, 260, 0);
    metal.setColorAt(0, QColor(150, 156, 164));
    metal.setColorAt(0.5, QColor(235, 238, 242));
    metal.setColorAt(1, QColor(140, 146, 154));
    p.setPen(QPen(QColor(80, 86, 94), 6));
    p.setBrush(metal);
    p.drawRect(QRectF(145, 50, 110, 134));
    p.setBrush(QColor(30, 30, 34));
    p.drawRect(QRectF(168, 80, 22, 22));
    p.drawRect(QRectF(210, 80, 22, 22));
    // The USB trident on the body.
    p.setPen(QPen(QColor(220, 224, 230), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(200, 300), QPointF(200, 210));
    p.drawLine(QPointF(200, 280), QPointF(175, 255));
    p.drawLine(QPointF(200, 265), QPointF(225, 240));
    strikeOut(p, s);
    return image;
}

// States 3 and 4 (grey): the handset lifted off the telephone, or resting on it.
QImage drawPhone(bool lifted)
{
    const int s = 300;
    QImage image = canvas(s);
    QPainter p(&image);
    smooth(p);
    drawBody(p, QColor(150, 150, 150), QColor(40, 40, 40), QColor(235, 235, 235));
    QTransform where;
    if (lifted) {
        where.translate(36, 92);
        where.rotate(-24);
        where.scale(2.5, 2.5);
    } else {
        where.translate(24, 96);
        where.scale(2.52, 2.3);
    }
    drawHandset(p, where, QColor(95, 95, 95), QColor(30, 30, 30));
    if (lifted) {
        // The cord hanging from the lifted handset to the body.
        QPainterPath cord;
        cord.moveTo(40, 170);
        for (int i = 0; i < 6; ++i)
            cord.cubicTo(18, 180 + i * 16, 42, 186 + i * 16, 28, 196 + i * 16);
        p.setPen(QPen(QColor(40, 40, 40), 5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(cord);
    }
    return image;
}

// State 5: the line rings: a red telephone with the sound going out on both sides.
QImage drawRing()
{
    const int s = 300;
    QImage image = canvas(s);
    QPainter p(&image);
    smooth(p);
    drawBody(p, QColor(210, 40, 36), QColor(110, 10, 10), QColor(255, 236, 200));
    QTransform where;
    where.translate(24, 96);
    where.scale(2.52, 2.3);
    drawHandset(p, where, QColor(200, 30, 28), QColor(110, 10, 10));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(245, 170, 20), 12, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        const double r = 24 + i * 20;
        const QRectF left(70 - r, 84 - r, 2 * r, 2 * r);
        const QRectF right(230 - r, 84 - r, 2 * r, 2 * r);
        p.drawArc(left, 100 * 16, 70 * 16);
        p.drawArc(right, 10 * 16, 70 * 16);
    }
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/images/lines");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make the folder %s\n", qPrintable(folder));
        return 1;
    }
    struct Picture {
        const char* name;
        std::function<QImage()> draw;
        Channels channels;
    };
    const std::vector<Picture> all = {
        {"IMG_WHAT", drawWhat, Channels::ColourAlpha},
        {"IMG_RJ11", drawRj11, Channels::ColourAlpha},
        {"IMG_USB", drawUsb, Channels::ColourAlpha},
        {"IMG_HOFF", [] { return drawPhone(true); }, Channels::GreyAlpha},
        {"IMG_HON", [] { return drawPhone(false); }, Channels::GreyAlpha},
        {"IMG_RING", drawRing, Channels::ColourAlpha},
    };
    for (const Picture& picture : all) {
        const QString file = QDir(folder).filePath(QLatin1String(picture.name) + QStringLiteral(".png"));
        if (!writePng(picture.draw(), file, picture.channels)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
        std::printf("%s\n", qPrintable(file));
    }
    return 0;
}
