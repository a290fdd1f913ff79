// Draws the brand's images (logos, layout and toolbar icons) into brand/assets with the brand colours
// and fonts. Run through tools/brand_art/render-brand-images; the PNGs are committed.
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

QString g_out;
QString g_fonts;

const QColor kGreen(0x1E, 0x8B, 0x3C);
const QColor kBlue(0x23, 0x57, 0x89);
const QColor kNearBlack(0x2C, 0x30, 0x36);
const QColor kWarmGrey(0x9A, 0x96, 0x96);
const QColor kSlate(0x31, 0x3A, 0x46);
const QColor kTeal(0x00, 0x67, 0x84);

QString family(const QString& file) {
    const int id = QFontDatabase::addApplicationFont(g_fonts + "/" + file);
    return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
}

QFont font(const QString& fam, double px, int weight) {
    QFont f(fam);
    f.setPixelSize(qRound(px));
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void save(const QImage& image, const QString& path) {
    const QString full = g_out + "/" + path;
    QDir().mkpath(QFileInfo(full).absolutePath());
    if (!image.save(full)) std::fprintf(stderr, "cannot write %s\n", qPrintable(full));
}

QImage canvas(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The product mark: a green rounded square with a white signing stroke that ends in a tick.
void drawMark(QPainter& p, const QRectF& box) {
    p.setRenderHint(QPainter::Antialiasing);
    const double r = box.width() * 0.22;
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, kGreen.lighter(112));
    fill.setColorAt(1, kGreen.darker(108));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);
    const double s = box.width();
    QPainterPath stroke;
    stroke.moveTo(box.left() + s * 0.20, box.top() + s * 0.36);
    stroke.lineTo(box.left() + s * 0.44, box.top() + s * 0.72);
    stroke.lineTo(box.left() + s * 0.80, box.top() + s * 0.24);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, s * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(stroke);
}

// Mark and the word "velmora", fitted to a width.
QImage wordmark(int width, const QString& poppins) {
    const double h = width * 0.26;
    QImage image = canvas(width, qRound(h));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double markSize = h * 0.86;
    drawMark(p, QRectF(0, (h - markSize) / 2, markSize, markSize));
    QFont f = font(poppins, h * 0.62, 600);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -h * 0.01);
    p.setFont(f);
    p.setPen(kNearBlack);
    const QRectF text(markSize + h * 0.18, 0, width - markSize - h * 0.18, h);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, "velmora");
    return image;
}

QImage companyLogo(int width, const QString& poppins) {
    const double h = width * 0.22;
    QImage image = canvas(width, qRound(h));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = h * 0.62;
    const double y = (h - s) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    p.drawRect(QRectF(0, y, s * 0.45, s));
    p.setBrush(kTeal);
    p.drawRect(QRectF(s * 0.55, y, s * 0.45, s * 0.45));
    p.setBrush(kWarmGrey);
    p.drawRect(QRectF(s * 0.55, y + s * 0.55, s * 0.45, s * 0.45));
    QFont f = font(poppins, h * 0.42, 500);
    f.setLetterSpacing(QFont::AbsoluteSpacing, h * 0.06);
    p.setFont(f);
    p.setPen(kSlate);
    p.drawText(QRectF(s * 1.3, 0, width - s * 1.3, h), Qt::AlignLeft | Qt::AlignVCenter, "KELVARO");
    return image;
}

// The organisation sign-in emblem: a ring with a key-hole and the name below.
QImage orvelLogo(const QString& poppins) {
    QImage image = canvas(683, 768);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(341.5, 300);
    p.setPen(QPen(kBlue, 46));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 200, 200);
    p.setPen(Qt::NoPen);
    p.setBrush(kTeal);
    p.drawEllipse(c + QPointF(0, -40), 62, 62);
    QPainterPath stem;
    stem.moveTo(c + QPointF(-36, 0));
    stem.lineTo(c + QPointF(36, 0));
    stem.lineTo(c + QPointF(56, 120));
    stem.lineTo(c + QPointF(-56, 120));
    stem.closeSubpath();
    p.drawPath(stem);
    QFont f = font(poppins, 120, 600);
    p.setFont(f);
    p.setPen(kBlue);
    p.drawText(QRectF(0, 560, 683, 170), Qt::AlignCenter, "orvel");
    return image;
}

QImage glyphIcon(int w, int h, const QString& fam, char32_t cp, const QColor& color, double px) {
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f(fam);
    f.setPixelSize(qRound(px));
    p.setFont(f);
    p.setPen(color);
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, QString::fromUcs4(&cp, 1));
    return image;
}

// Workspace layout icons: a window with optional left and right panels.
QImage gridIcon(bool left, bool right, const QColor& ink) {
    QImage image = canvas(40, 40);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(5, 8, 30, 24);
    p.setPen(QPen(ink, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 3, 3);
    QColor fill = ink;
    fill.setAlpha(170);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    if (left) p.drawRect(QRectF(frame.left() + 2.5, frame.top() + 2.5, 7, frame.height() - 5));
    if (right) p.drawRect(QRectF(frame.right() - 9.5, frame.top() + 2.5, 7, frame.height() - 5));
    return image;
}

QImage badge(int w, int h, const QString& text, const QColor& color, const QString& poppins) {
    QImage image = canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2.5));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), 7, 7);
    p.setFont(font(poppins, h * 0.5, 600));
    p.setPen(color);
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, text);
    return image;
}

// The process platform's brand: a teal ring mark and its name.
QImage wextorLogo(int width, const QString& poppins, const QString& name, const QColor& ink) {
    const double h = width * 0.2367;
    QImage image = canvas(width, qRound(h));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = h * 0.78;
    const QRectF mark(h * 0.05, (h - s) / 2, s, s);
    p.setPen(QPen(kTeal, s * 0.16));
    p.setBrush(Qt::NoBrush);
    p.drawArc(mark.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1), 30 * 16, 300 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(mark.center(), s * 0.16, s * 0.16);
    p.setFont(font(poppins, h * 0.52, 600));
    p.setPen(ink);
    p.drawText(QRectF(s * 1.35, 0, width - s * 1.35, h), Qt::AlignLeft | Qt::AlignVCenter, name);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_brand_images <brand/assets>\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    g_fonts = g_out + "/fonts";
    const QString poppins = family("poppins-latin-600-normal.woff");
    family("poppins-latin-500-normal.woff");
    const QString material = family("MaterialIcons-Regular.ttf");
    const QString lucide = family("lucide.ttf");
    if (poppins.isEmpty() || material.isEmpty() || lucide.isEmpty()) {
        std::fprintf(stderr, "fonts missing in %s\n", qPrintable(g_fonts));
        return 1;
    }

    save(wordmark(350, poppins), "logo/velmora-w350.png");
    save(wordmark(230, poppins), "logo/velmora-w230.png");
    save(wordmark(100, poppins), "logo/velmora-w100.png");
    {
        QImage mark = canvas(256, 256);
        QPainter p(&mark);
        drawMark(p, QRectF(8, 8, 240, 240));
        save(mark, "logo/velmora-logo.png");
    }
    {
        QImage icon = canvas(32, 32);
        QPainter p(&icon);
        drawMark(p, QRectF(1, 1, 30, 30));
        save(icon, "icon/app_icon_32.png");
    }
    save(companyLogo(190, poppins), "logo/company-w190.png");
    save(orvelLogo(poppins), "logo/logo-orvel-683-768.png");
    save(glyphIcon(40, 40, lucide, 0xe0e8, kBlue, 28), "icon/globe-40x40.png");              // globe
    save(glyphIcon(40, 40, material, 0xe8b8, kBlue, 30), "icon/settings-40x40.png");         // settings
    save(glyphIcon(40, 40, lucide, 0xe5f2, kGreen, 28), "icon/signature-40x40.png");         // signature
    save(glyphIcon(48, 48, material, 0xe0da, kGreen, 36), "icon/opin.png");                  // vpn_key
    save(glyphIcon(48, 48, material, 0xe625, kGreen, 36), "icon/otp-sms.png");               // sms
    save(badge(80, 36, "P7M", kGreen, poppins), "icon/p7m-new-80x36.png");
    save(gridIcon(true, true, Qt::white), "icon/grid-l-r-white.png");
    save(gridIcon(false, false, kSlate), "icon/grid-empty.png");
    save(gridIcon(true, true, kSlate), "icon/grid-l-r.png");
    save(gridIcon(true, false, kSlate), "icon/grid-l.png");
    save(gridIcon(false, true, kSlate), "icon/grid-r.png");
    save(wextorLogo(120, poppins, "wextor", kSlate), "icon/wextor-logo.png");
    save(wextorLogo(600, poppins, "wextor", kSlate), "icon/wextor-logo-big.png");
    save(wextorLogo(240, poppins, "trelby", kBlue), "icon/logo_trelby.png");
    return 0;
}
