// svgbmp IN.svg OUT.bmp: the picture at its own size on a transparent ground, as an image reader
// would give it, written as an uncompressed 32-bit bitmap with its alpha channel: reading it at
// start is a copy, where a PNG would have to be inflated and unfiltered first.

#include <QGuiApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>

namespace {

// Bitmap file with a version 5 information header: bit fields for blue, green, red and alpha,
// straight (not premultiplied) colours, rows from the bottom up.
QByteArray bitmapFile(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const quint32 width = quint32(image.width());
    const quint32 height = quint32(image.height());
    constexpr quint32 kFileHeader = 14;
    constexpr quint32 kInfoHeader = 124;
    constexpr quint32 kOffset = kFileHeader + kInfoHeader;
    const quint32 dataSize = width * height * 4;
    QByteArray out(qsizetype(kOffset + dataSize), '\0');
    auto *p = reinterpret_cast<uchar *>(out.data());
    const auto put16 = [p](quint32 at, quint16 v) { qToLittleEndian(v, p + at); };
    const auto put32 = [p](quint32 at, quint32 v) { qToLittleEndian(v, p + at); };
    p[0] = 'B';
    p[1] = 'M';
    put32(2, quint32(out.size()));
    put32(10, kOffset);
    put32(14, kInfoHeader);
    put32(18, width);
    put32(22, height);
    put16(26, 1);  // planes
    put16(28, 32); // bits per pixel
    put32(30, 3);  // bit fields
    put32(34, dataSize);
    put32(38, 2835); // 72 dpi
    put32(42, 2835);
    put32(54, 0x00ff0000); // red
    put32(58, 0x0000ff00); // green
    put32(62, 0x000000ff); // blue
    put32(66, 0xff000000); // alpha
    put32(70, 0x73524742); // "sRGB"
    for (quint32 y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(int(height - 1 - y)));
        for (quint32 x = 0; x < width; ++x)
            put32(kOffset + (y * width + x) * 4, line[x]);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: svgbmp IN.svg OUT.bmp\n", stderr);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "svgbmp: cannot read %s\n", argv[1]);
        return 1;
    }
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(QFileInfo(out).absolutePath());
    QFile file(out);
    const QByteArray data = bitmapFile(image);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        std::fprintf(stderr, "svgbmp: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
