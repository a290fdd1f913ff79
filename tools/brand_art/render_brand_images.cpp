// Draws the brand's images (logos, layout and toolbar icons) into brand/assets with the brand colours
// and fonts, each at its own size and as a "@2x" variant of twice the pixels for high-density screens.
// The wide logos are trimmed: their transparent margins are cut and the drawing is scaled, keeping its
// aspect, to fill the width their file name gives, so that a logo centred on a screen looks centred.
// Run through tools/brand_art/render-brand-images; the PNGs are committed.
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

QString g_out;
QString g_fonts;

const QColor kGreen(0x1E, 0x8B, 0x3C);
const QColor kBlue(0x23, 0x57, 0x89);
const QColor kNearBlack(0x2C, 0x30, 0x36);
const QColor kWarmGrey(0x9A, 0x96, 0x96);
const QColor kSlate(0x31, 0x3A, 0x46);
const QColor kTeal(0x00, 0x67, 0x84);

// An image as a drawing in its own units: `size` units wide and high at 1x.
struct Art {
    QSizeF size;
    std::function<void(QPainter&)> draw;
};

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

QImage canvas(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The drawing into `pixels`, `scale` pixels per unit, its unit `origin` at the top left corner.
QImage render(const Art& art, QSize pixels, double scale, QPointF origin = {}) {
    QImage image = canvas(pixels);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    p.translate(-origin);
    art.draw(p);
    return image;
}

// The part of the drawing that is not transparent, in its units (measured at 8 pixels per unit).
QRectF inkBounds(const Art& art) {
    constexpr double kFine = 8;
    const QImage fine = render(art, (art.size * kFine).toSize(), kFine);
    int left = fine.width(), top = fine.height(), right = -1, bottom = -1;
    for (int y = 0; y < fine.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(fine.constScanLine(y));
        for (int x = 0; x < fine.width(); ++x) {
            if (qAlpha(row[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return QRectF(QPointF(), art.size);
    return QRectF(left / kFine, top / kFine, (right + 1 - left) / kFine, (bottom + 1 - top) / kFine);
}

void save(const QImage& image, const QString& path) {
    const QString full = g_out + "/" + path;
    QDir().mkpath(QFileInfo(full).absolutePath());
    if (!image.save(full)) std::fprintf(stderr, "cannot write %s\n", qPrintable(full));
}

QString variant2x(const QString& path) {
    const qsizetype dot = path.lastIndexOf('.');
    return path.left(dot) + "@2x" + path.mid(dot);
}

// The image at its size and its "@2x" variant.
void saveArt(const Art& art, const QString& path) {
    const QSize size = art.size.toSize();
    save(render(art, size, 1), path);
    save(render(art, size * 2, 2), variant2x(path));
}

// A trimmed logo: the drawing's ink, scaled to `width` pixels with its aspect kept, and its "@2x" variant.
void saveTrimmed(const Art& art, int width, const QString& path) {
    const QRectF ink = inkBounds(art);
    const double scale = width / ink.width();
    const int height = qRound(ink.height() * scale);
    save(render(art, QSize(width, height), scale, ink.topLeft()), path);
    save(render(art, QSize(width, height) * 2, 2 * scale, ink.topLeft()), variant2x(path));
}

// The product mark: a green rounded square with a white signing stroke that ends in a tick.
void drawMark(QPainter& p, const QRectF& box) {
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

Art markArt(double size, double inset) {
    return {QSizeF(size, size),
            [=](QPainter& p) { drawMark(p, QRectF(inset, inset, size - 2 * inset, size - 2 * inset)); }};
}

// Mark and the word "velmora".
Art wordmark(const QString& poppins) {
    constexpr double w = 350, h = w * 0.26;
    return {QSizeF(w, h), [=](QPainter& p) {
                const double markSize = h * 0.86;
                drawMark(p, QRectF(0, (h - markSize) / 2, markSize, markSize));
                QFont f = font(poppins, h * 0.62, 600);
                f.setLetterSpacing(QFont::AbsoluteSpacing, -h * 0.01);
                p.setFont(f);
                p.setPen(kNearBlack);
                const QRectF text(markSize + h * 0.18, 0, w - markSize - h * 0.18, h);
                p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, "velmora");
            }};
}

Art companyLogo(const QString& poppins) {
    constexpr double w = 190, h = w * 0.22;
    return {QSizeF(w, h), [=](QPainter& p) {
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
                p.drawText(QRectF(s * 1.3, 0, w - s * 1.3, h), Qt::AlignLeft | Qt::AlignVCenter, "KELVARO");
            }};
}

// The organisation sign-in emblem: a ring with a key-hole and the name below.
Art orvelLogo(const QString& poppins) {
    return {QSizeF(683, 768), [=](QPainter& p) {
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
                p.setFont(font(poppins, 120, 600));
                p.setPen(kBlue);
                p.drawText(QRectF(0, 560, 683, 170), Qt::AlignCenter, "orvel");
            }};
}

Art glyphIcon(int w, int h, const QString& fam, char32_t cp, const QColor& color, double px) {
    return {QSizeF(w, h), [=](QPainter& p) {
                QFont f(fam);
                f.setPixelSize(qRound(px));
                f.setHintingPreference(QFont::PreferNoHinting);
                p.setFont(f);
                p.setPen(color);
                p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, QString::fromUcs4(&cp, 1));
            }};
}

// A hardware code token: a slate fob with a small display showing a code and one green button, drawn
// upright to stand beside the code field.
Art tokenFob() {
    return {QSizeF(40, 50), [=](QPainter& p) {
                p.setPen(Qt::NoPen);
                p.setBrush(kSlate);
                p.drawRoundedRect(QRectF(7, 1, 26, 48), 7, 7);
                p.setBrush(QColor(0xE8, 0xF5, 0xEC));
                p.drawRoundedRect(QRectF(10.5, 6, 19, 11), 2, 2);
                p.setBrush(kGreen);
                for (int i = 0; i < 4; ++i) p.drawRect(QRectF(12.5 + i * 4, 10, 3, 3));
                p.drawEllipse(QPointF(20, 31), 5.5, 5.5);
                p.setBrush(QColor(0xE1, 0xE3, 0xE5));
                p.drawEllipse(QPointF(20, 44), 1.8, 1.8);
            }};
}

// Workspace layout icons: a window with optional left and right panels.
Art gridIcon(bool left, bool right, const QColor& ink) {
    return {QSizeF(40, 40), [=](QPainter& p) {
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
            }};
}

Art badge(int w, int h, const QString& text, const QColor& color, const QString& poppins) {
    return {QSizeF(w, h), [=](QPainter& p) {
                p.setPen(QPen(color, 2.5));
                p.setBrush(Qt::white);
                p.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), 7, 7);
                p.setFont(font(poppins, h * 0.5, 600));
                p.setPen(color);
                p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, text);
            }};
}

// A brand of the process platform: a teal ring mark and its name.
Art ringLogo(const QString& poppins, const QString& name, const QColor& ink) {
    constexpr double w = 600, h = w * 0.2367;
    return {QSizeF(w, h), [=](QPainter& p) {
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
                p.drawText(QRectF(s * 1.35, 0, w - s * 1.35, h), Qt::AlignLeft | Qt::AlignVCenter, name);
            }};
}

// A picture of the open workspace menu, shown by the guided tour while it points at the preferences
// entry: the tools title and entries, the layouts and logout, in one language.
// The workspace menu as it opens under the header's menu icon, for the tour step that points at its
// signature presets entry: the white panel with the tools title and entries, the layout title and
// entries (the last one, the default layout, selected), the log-out entry, in the menu's own colours,
// sizes and texts, which come from the translation file of the picture's language. The panel is taller
// than the picture's 337 units: its lower part fades out. The presets entry lies from 34 to 74 units
// down, under the tour's highlight (36 to 66).
Art staticMenu(const QString& poppins, const QString& material, const QString& languageCode) {
    QFile file(g_out + "/l10n/lang_" + languageCode + ".json");
    file.open(QIODevice::ReadOnly);
    const QJsonObject texts = QJsonDocument::fromJson(file.readAll()).object();
    const auto tr = [texts](const char* key) { return texts.value(QLatin1String(key)).toString(); };
    struct Row {
        enum Kind { title, item, divider } kind;
        QString text;
        QString icon;   // a Material Icons glyph
        QString image;  // or a brand image
        QColor outline;
        QColor text_colour;
    };
    const QColor green(0x1E, 0x8B, 0x3C);
    const QColor grey(0x6E, 0x6F, 0x71);
    const QColor red(0xDC, 0x35, 0x45);
    const QList<Row> rows{
        {Row::title, tr("menu.dash.tools.label"), {}, {}, {}, {}},
        {Row::item, tr("menu.dash.preferences.label"), {}, {}, green, grey},
        {Row::item, tr("menu.dash.settings.label"), {}, {}, green, grey},
        {Row::item, tr("menu.dash.support.label"), {}, {}, green, grey},
        {Row::divider, {}, {}, {}, {}, {}},
        {Row::title, tr("menu.dash.layout.label"), {}, {}, {}, {}},
        {Row::item, tr("menu.dash.layout.default"), QString(QChar(0xE871)), {}, green, grey},
        {Row::item, tr("menu.dash.layout.dynamic"), {}, "icon/grid-l.png", green, grey},
        {Row::item, tr("menu.dash.layout.left"), {}, "icon/grid-r.png", green, grey},
        {Row::item, tr("menu.dash.layout.right"), {}, "icon/grid-empty.png", green, grey},
        {Row::item, tr("menu.dash.layout.onlyleft"), QString(QChar(0xE8EC)), {}, green, grey},
        {Row::item, tr("menu.dash.layout.onlyright"), QString(QChar(0xE8EC)), {}, kBlue, kBlue},
        {Row::divider, {}, {}, {}, {}, {}},
        {Row::item, tr("btm.logout"), {}, {}, red, red},
    };
    return {QSizeF(226, 337), [=](QPainter& p) {
                const QColor frame(0xC9, 0xCB, 0xCE);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                {
                    QPainter& q = p;
                    q.setPen(QPen(frame, 1));
                    q.setBrush(Qt::white);
                    q.drawRoundedRect(QRectF(0.5, 0.5, 225, 400), 4, 4);
                    double y = 8;
                    for (const Row& row : rows) {
                        if (row.kind == Row::divider) {
                            q.setPen(QPen(frame, 1));
                            q.drawLine(QPointF(8, y + 10.5), QPointF(218, y + 10.5));
                            y += 20 + 4;
                            continue;
                        }
                        if (row.kind == Row::title) {
                            // One line, cut with an ellipsis, as the menu's titles.
                            const QFont title = font(poppins, 14, 600);
                            q.setFont(title);
                            q.setPen(QColor(0x2C, 0x30, 0x36));
                            q.drawText(QRectF(8, y, 210, 22), Qt::AlignLeft | Qt::AlignVCenter,
                                       QFontMetricsF(title).elidedText(row.text, Qt::ElideRight, 210));
                            y += 22 + 4;
                            continue;
                        }
                        const QRectF box(8.5, y + 0.5, 209, 39);
                        QColor fill = row.outline;
                        fill.setAlpha(28);
                        q.setPen(QPen(row.outline, 1));
                        q.setBrush(fill);
                        q.drawRoundedRect(box, 4, 4);
                        double x = 17;
                        if (!row.icon.isEmpty()) {
                            q.setFont(font(material, 26, 400));
                            q.setPen(row.text_colour);
                            q.drawText(QRectF(x, y + 7, 26, 26), Qt::AlignCenter, row.icon);
                            x += 26 + 8;
                        } else if (!row.image.isEmpty()) {
                            q.drawImage(QRectF(x, y + 13, 18, 14), QImage(g_out + "/" + row.image));
                            x += 18 + 8;
                        }
                        const QFont label = font(poppins, 14, 500);
                        q.setFont(label);
                        q.setPen(row.text_colour);
                        q.drawText(QRectF(x, y, 218 - 8 - x, 40), Qt::AlignLeft | Qt::AlignVCenter,
                                   QFontMetricsF(label).elidedText(row.text, Qt::ElideRight, 218 - 8 - x));
                        y += 40 + 4;
                    }
                    // The panel goes on below the picture: its lower part fades out.
                    q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                    QLinearGradient fade(0, 297, 0, 337);
                    fade.setColorAt(0, QColor(0, 0, 0, 255));
                    fade.setColorAt(1, QColor(0, 0, 0, 0));
                    q.fillRect(QRectF(0, 297, 226, 40), fade);
                }
            }};
}

}  // namespace

// A language flag, 30 x 20 units: Italian, three vertical bands; English, a red cross on white over blue
// with a white diagonal saltire.
Art flagArt(const QString& code) {
    return {QSizeF(30, 20), [code](QPainter& p) {
                const QRectF box(0, 0, 30, 20);
                if (code == "it") {
                    p.fillRect(QRectF(0, 0, 10, 20), QColor(0x00, 0x92, 0x46));
                    p.fillRect(QRectF(10, 0, 10, 20), QColor(0xF1, 0xF2, 0xF1));
                    p.fillRect(QRectF(20, 0, 10, 20), QColor(0xCE, 0x2B, 0x37));
                } else {
                    p.fillRect(box, QColor(0x01, 0x21, 0x69));
                    p.setPen(QPen(Qt::white, 4));
                    p.drawLine(box.topLeft(), box.bottomRight());
                    p.drawLine(box.bottomLeft(), box.topRight());
                    p.fillRect(QRectF(12, 0, 6, 20), Qt::white);
                    p.fillRect(QRectF(0, 7, 30, 6), Qt::white);
                    p.fillRect(QRectF(13.5, 0, 3, 20), QColor(0xC8, 0x10, 0x2E));
                    p.fillRect(QRectF(0, 8.5, 30, 3), QColor(0xC8, 0x10, 0x2E));
                }
                p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
                p.setBrush(Qt::NoBrush);
                p.drawRect(box.adjusted(0.25, 0.25, -0.25, -0.25));
            }};
}

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_brand_images <brand/assets>\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    g_fonts = g_out + "/fonts";
    const QString poppins = family("poppins-600-normal.woff");
    family("poppins-500-normal.woff");
    const QString material = family("MaterialIcons-Regular.ttf");
    const QString lucide = family("lucide.ttf");
    if (poppins.isEmpty() || material.isEmpty() || lucide.isEmpty()) {
        std::fprintf(stderr, "fonts missing in %s\n", qPrintable(g_fonts));
        return 1;
    }

    saveTrimmed(wordmark(poppins), 350, "logo/velmora-w350.png");
    saveTrimmed(wordmark(poppins), 230, "logo/velmora-w230.png");
    saveTrimmed(wordmark(poppins), 100, "logo/velmora-w100.png");
    saveTrimmed(companyLogo(poppins), 190, "logo/company-w190.png");
    saveTrimmed(ringLogo(poppins, "wextor", kSlate), 120, "icon/wextor-logo.png");
    saveTrimmed(ringLogo(poppins, "wextor", kSlate), 600, "icon/wextor-logo-big.png");
    saveTrimmed(ringLogo(poppins, "trelby", kBlue), 240, "icon/logo_trelby.png");
    saveArt(markArt(256, 8), "logo/velmora-logo.png");
    saveArt(markArt(32, 1), "icon/app_icon_32.png");
    saveArt(orvelLogo(poppins), "logo/logo-orvel-683-768.png");
    saveArt(glyphIcon(40, 40, lucide, 0xe0e8, kBlue, 28), "icon/globe-40x40.png");       // globe
    saveArt(glyphIcon(40, 40, material, 0xe8b8, kBlue, 30), "icon/settings-40x40.png");  // settings
    saveArt(glyphIcon(40, 40, lucide, 0xe5f2, kGreen, 28), "icon/signature-40x40.png");  // signature
    saveArt(glyphIcon(48, 48, material, 0xe0da, kGreen, 36), "icon/opin.png");           // vpn_key
    saveArt(glyphIcon(48, 48, material, 0xe625, kGreen, 36), "icon/otp-sms.png");        // sms
    saveArt(badge(80, 36, "P7M", kGreen, poppins), "icon/p7m-new-80x36.png");
    // The completion dialogs' code device pictures, 50 px.
    saveArt(glyphIcon(50, 50, material, 0xe625, kGreen, 40), "icon/otp-sms-green.png");     // sms
    saveArt(glyphIcon(50, 50, material, 0xe0be, kGreen, 40), "icon/otp-email-green.png");   // email
    saveArt(glyphIcon(50, 50, material, 0xe0da, kGreen, 40), "icon/otp-static-green.png");  // vpn_key
    saveArt(glyphIcon(50, 50, material, 0xe0bc, kBlue, 40), "icon/vasco.png");              // dialpad
    saveArt(glyphIcon(50, 50, material, 0xe0dc, kTeal, 40),
            "icon/logo-oath-mobile-round.png");                                        // phonelink_lock
    saveArt(glyphIcon(50, 50, material, 0xe32a, kSlate, 40), "icon/google-auth.png");  // security
    saveArt(tokenFob(), "icon/logo-onespan.png");
    saveArt(gridIcon(true, true, Qt::white), "icon/grid-l-r-white.png");
    saveArt(gridIcon(false, false, kSlate), "icon/grid-empty.png");
    saveArt(gridIcon(true, true, kSlate), "icon/grid-l-r.png");
    saveArt(gridIcon(true, false, kSlate), "icon/grid-l.png");
    saveArt(gridIcon(false, true, kSlate), "icon/grid-r.png");
    saveArt(flagArt("en"), "icon/lang-en.png");
    saveArt(flagArt("it"), "icon/lang-it.png");
    saveArt(staticMenu(poppins, material, "en"), "icon/static-menu-en.png");
    saveArt(staticMenu(poppins, material, "it"), "icon/static-menu-it.png");
    return 0;
}
