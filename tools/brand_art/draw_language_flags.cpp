// Draws the two flag pictures of the language menu entries, brand/assets/lang/en.jpg and it.jpg: 60 x 40
// pixels, shown at 18 x 14 in the menus. Run through tools/brand_art/draw-language-flags; the JPEGs are
// committed.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

constexpr int kWidth = 60;
constexpr int kHeight = 40;

QImage italian() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, 20, kHeight, QColor(0x00, 0x92, 0x46));
    p.fillRect(20, 0, 20, kHeight, Qt::white);
    p.fillRect(40, 0, 20, kHeight, QColor(0xCE, 0x2B, 0x37));
    return image;
}

// The United Kingdom's flag, simplified for a small picture: blue field, white diagonals with thin red
// ones over them, a white cross with a red cross inside.
QImage english() {
    const QColor blue(0x01, 0x21, 0x69);
    const QColor red(0xC8, 0x10, 0x2E);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(blue);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 8));
    p.drawLine(0, 0, kWidth, kHeight);
    p.drawLine(0, kHeight, kWidth, 0);
    p.setPen(QPen(red, 3));
    p.drawLine(0, 0, kWidth, kHeight);
    p.drawLine(0, kHeight, kWidth, 0);
    p.setPen(Qt::NoPen);
    p.fillRect(24, 0, 12, kHeight, Qt::white);
    p.fillRect(0, 14, kWidth, 12, Qt::white);
    p.fillRect(27, 0, 6, kHeight, red);
    p.fillRect(0, 17, kWidth, 6, red);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: draw_language_flags <brand/assets/lang>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    bool ok = italian().save(out + "/it.jpg", "JPG", 92);
    ok = english().save(out + "/en.jpg", "JPG", 92) && ok;
    if (!ok) std::fprintf(stderr, "cannot write the flags into %s\n", qPrintable(out));
    return ok ? 0 : 1;
}
