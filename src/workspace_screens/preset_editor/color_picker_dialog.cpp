// The preset editor's colour picker.
#include "workspace_screens/preset_editor/color_picker_dialog.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/brand/abstract_color.h"
#include "core/brand/abstract_image.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/view_helpers.h"

namespace velmora::standalone {

namespace {

// Shows a modal layer over its parent with a centred card, from which a primary colour and then
// one of its shades are picked. Clicking a primary refills the ten shade buttons and takes shade
// 500 as the colour; clicking a shade takes the colour stored on that button. Both ways pass
// through chooseColor, which stores the colour, redraws the rings and reports it at once. Cancel
// and confirm both go through close, which reports the answer one time. The buttons must exist and
// the card must have its size before the opening colour is matched and the entrance animation is
// set up.
constexpr int kSwatch = 34;
constexpr int kPickerWidth = 420;
constexpr int kEnterMs = 200;
constexpr int kEnterRise = 200;
// Material "check" and "close".
constexpr char32_t kCheckGlyph = 0xe5ca;
constexpr char32_t kCloseGlyph = 0xe5cd;

// The colour travels with the button in its "swatch" property; markSwatch paints from it and a
// shade click reads it back. The button has no look of its own until markSwatch runs.
QPushButton* swatchButton(const QString& name, QRgb color) {
    auto* button = new QPushButton;
    button->setObjectName(name);
    button->setFixedSize(kSwatch, kSwatch);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("swatch", static_cast<uint>(color));
    return button;
}

// The radius is half the side, 34 / 2 = 17, which makes the square button a disc. The ring is part
// of the style sheet, so marking and unmarking rewrite the whole sheet.
void markSwatch(QPushButton* button, bool marked) {
    const QColor color = QColor::fromRgba(button->property("swatch").toUInt());
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: %2px; border: %3; }")
                              .arg(color.name(), QString::number(kSwatch / 2),
                                   marked ? QStringLiteral("3px solid #313a46") : QStringLiteral("none")));
}

QPushButton* iconButton(const QString& name, char32_t glyph) {
    auto* button = new QPushButton;
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(
        MyIcon::toIcon(IconGlyph{IconGlyph::Font::materialIcons, glyph}, 28, QColor(palette::kSlate)));
    button->setIconSize(QSize(28, 28));
    button->setFixedSize(40, 40);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
    return button;
}

}  // namespace

// The table is built on the first call and kept for the life of the program, so the references
// handed out stay valid. It holds 19 primaries with ten shades each, and the dialog's ten shade
// buttons rely on that length.
const QList<ColorPickerDialog::Swatch>& ColorPickerDialog::palette() {
    static const QList<Swatch> swatches = [] {
        // Shades 50 to 900 of each primary, as RGB.
        const QList<QList<QRgb>> rows = {
            {0xFFEBEE, 0xFFCDD2, 0xEF9A9A, 0xE57373, 0xEF5350, 0xF44336, 0xE53935, 0xD32F2F, 0xC62828,
             0xB71C1C},
            {0xFCE4EC, 0xF8BBD0, 0xF48FB1, 0xF06292, 0xEC407A, 0xE91E63, 0xD81B60, 0xC2185B, 0xAD1457,
             0x880E4F},
            {0xF3E5F5, 0xE1BEE7, 0xCE93D8, 0xBA68C8, 0xAB47BC, 0x9C27B0, 0x8E24AA, 0x7B1FA2, 0x6A1B9A,
             0x4A148C},
            {0xEDE7F6, 0xD1C4E9, 0xB39DDB, 0x9575CD, 0x7E57C2, 0x673AB7, 0x5E35B1, 0x512DA8, 0x4527A0,
             0x311B92},
            {0xE8EAF6, 0xC5CAE9, 0x9FA8DA, 0x7986CB, 0x5C6BC0, 0x3F51B5, 0x3949AB, 0x303F9F, 0x283593,
             0x1A237E},
            {0xE3F2FD, 0xBBDEFB, 0x90CAF9, 0x64B5F6, 0x42A5F5, 0x2196F3, 0x1E88E5, 0x1976D2, 0x1565C0,
             0x0D47A1},
            {0xE1F5FE, 0xB3E5FC, 0x81D4FA, 0x4FC3F7, 0x29B6F6, 0x03A9F4, 0x039BE5, 0x0288D1, 0x0277BD,
             0x01579B},
            {0xE0F7FA, 0xB2EBF2, 0x80DEEA, 0x4DD0E1, 0x26C6DA, 0x00BCD4, 0x00ACC1, 0x0097A7, 0x00838F,
             0x006064},
            {0xE0F2F1, 0xB2DFDB, 0x80CBC4, 0x4DB6AC, 0x26A69A, 0x009688, 0x00897B, 0x00796B, 0x00695C,
             0x004D40},
            {0xE8F5E9, 0xC8E6C9, 0xA5D6A7, 0x81C784, 0x66BB6A, 0x4CAF50, 0x43A047, 0x388E3C, 0x2E7D32,
             0x1B5E20},
            {0xF1F8E9, 0xDCEDC8, 0xC5E1A5, 0xAED581, 0x9CCC65, 0x8BC34A, 0x7CB342, 0x689F38, 0x558B2F,
             0x33691E},
            {0xF9FBE7, 0xF0F4C3, 0xE6EE9C, 0xDCE775, 0xD4E157, 0xCDDC39, 0xC0CA33, 0xAFB42B, 0x9E9D24,
             0x827717},
            {0xFFFDE7, 0xFFF9C4, 0xFFF59D, 0xFFF176, 0xFFEE58, 0xFFEB3B, 0xFDD835, 0xFBC02D, 0xF9A825,
             0xF57F17},
            {0xFFF8E1, 0xFFECB3, 0xFFE082, 0xFFD54F, 0xFFCA28, 0xFFC107, 0xFFB300, 0xFFA000, 0xFF8F00,
             0xFF6F00},
            {0xFFF3E0, 0xFFE0B2, 0xFFCC80, 0xFFB74D, 0xFFA726, 0xFF9800, 0xFB8C00, 0xF57C00, 0xEF6C00,
             0xE65100},
            {0xFBE9E7, 0xFFCCBC, 0xFFAB91, 0xFF8A65, 0xFF7043, 0xFF5722, 0xF4511E, 0xE64A19, 0xD84315,
             0xBF360C},
            {0xEFEBE9, 0xD7CCC8, 0xBCAAA4, 0xA1887F, 0x8D6E63, 0x795548, 0x6D4C41, 0x5D4037, 0x4E342E,
             0x3E2723},
            {0xFAFAFA, 0xF5F5F5, 0xEEEEEE, 0xE0E0E0, 0xBDBDBD, 0x9E9E9E, 0x757575, 0x616161, 0x424242,
             0x212121},
            {0xECEFF1, 0xCFD8DC, 0xB0BEC5, 0x90A4AE, 0x78909C, 0x607D8B, 0x546E7A, 0x455A64, 0x37474F,
             0x263238},
        };
        QList<Swatch> list;
        for (const QList<QRgb>& row : rows) {
            Swatch swatch;
            // The table has no alpha, so 0xF44336 becomes 0xFFF44336. Without the opaque alpha the
            // comparison with QColor::rgba() would not find an opaque colour.
            for (QRgb rgb : row) swatch.shades << (0xFF000000u | rgb);
            // The shades run 50, 100, 200, 300, 400, 500, so index 5 is shade 500.
            swatch.primary = swatch.shades.at(5);
            list << swatch;
        }
        return list;
    }();
    return swatches;
}

// The parent must not be null, as its rectangle sizes the layer. The constructor also shows the
// dialog and starts its entrance, so the caller has nothing more to call.
ColorPickerDialog::ColorPickerDialog(QWidget* parent, QColor current, std::function<void(QColor)> onChanged,
                                     std::function<void(bool)> onClosed)
    : QWidget(parent), _color(current), _onChanged(std::move(onChanged)), _onClosed(std::move(onClosed)) {
    setObjectName(QStringLiteral("ColorPickerDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(parent->rect());

    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("ColorPickerCard"));
    _card->setAttribute(Qt::WA_StyledBackground);
    _card->setStyleSheet(QStringLiteral("#ColorPickerCard { background: white; border-radius: 10px; }"));
    _card->setFixedWidth(kPickerWidth);
    auto* column = new QVBoxLayout(_card);
    column->setContentsMargins(20, 16, 20, 12);
    column->setSpacing(10);
    auto heading = [](const QString& text, int size) {
        auto* label = new QLabel(text);
        QFont font = label->font();
        font.setPixelSize(size);
        font.setWeight(QFont::DemiBold);
        label->setFont(font);
        return label;
    };
    column->addWidget(heading(QStringLiteral("Select color"), 18));
    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    const QList<Swatch>& swatches = palette();
    for (int i = 0; i < swatches.size(); ++i) {
        QPushButton* button = swatchButton(QStringLiteral("ColorPrimary-%1").arg(i), swatches.at(i).primary);
        connect(button, &QPushButton::clicked, this, [this, i] { choosePrimary(i, true); });
        // Eight primaries to a row: index 10 lands in row 1, column 2, and the 19 primaries fill
        // rows of 8, 8 and 3.
        grid->addWidget(button, i / 8, i % 8);
        _primaryButtons << button;
    }
    column->addLayout(grid);
    column->addWidget(heading(QStringLiteral("Select color shade"), 15));
    _shadeRow = new QHBoxLayout;
    _shadeRow->setSpacing(4);
    for (int i = 0; i < 10; ++i) {
        // White is a placeholder; choosePrimary gives the ten buttons their real colours before
        // the dialog is shown.
        QPushButton* button = swatchButton(QStringLiteral("ColorShade-%1").arg(i), palette::kWhite);
        // The colour is read at the click and not captured here, because the same ten buttons are
        // reused for whichever primary is chosen.
        connect(button, &QPushButton::clicked, this,
                [this, button] { chooseColor(button->property("swatch").toUInt()); });
        _shadeRow->addWidget(button);
        _shadeButtons << button;
    }
    column->addLayout(_shadeRow);
    auto* actions = new QHBoxLayout;
    _cancel = iconButton(QStringLiteral("ColorPickerCancel"), kCloseGlyph);
    _confirm = iconButton(QStringLiteral("ColorPickerConfirm"), kCheckGlyph);
    connect(_cancel, &QPushButton::clicked, this, [this] { close(false); });
    connect(_confirm, &QPushButton::clicked, this, [this] { close(true); });
    actions->addStretch();
    actions->addWidget(_cancel);
    actions->addWidget(_confirm);
    column->addLayout(actions);
    // The card's height must be settled here, since cardPosition uses it for the animation's start
    // and end points.
    _card->adjustSize();

    // The primary that holds the current colour among its shades, when one does.
    int found = -1;
    // The search stops at the first primary that has the exact colour, alpha included. For
    // 0xFFD32F2F that is index 0, where it is the shade 700.
    for (int i = 0; i < swatches.size() && found < 0; ++i)
        if (swatches.at(i).shades.contains(current.rgba())) found = i;
    // Opening does not count as a touch: the current colour is kept and nothing is reported. A
    // colour outside the palette shows the shades of primary 0 with no shade ringed.
    choosePrimary(found < 0 ? 0 : found, false);

    // Entering: up by 200 px from below while fading in.
    auto* opacity = new QGraphicsOpacityEffect(_card);
    _card->setGraphicsEffect(opacity);
    _enter = new QParallelAnimationGroup(this);
    auto* fade = new QPropertyAnimation(opacity, "opacity");
    fade->setDuration(kEnterMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    auto* rise = new QPropertyAnimation(_card, "pos");
    rise->setDuration(kEnterMs);
    rise->setStartValue(cardPosition() + QPoint(0, kEnterRise));
    rise->setEndValue(cardPosition());
    _enter->addAnimation(fade);
    _enter->addAnimation(rise);
    // The card is put at the animation's start point before show(), so it does not appear first at
    // its resting place.
    _card->move(cardPosition() + QPoint(0, kEnterRise));
    show();
    raise();
    _enter->start();
}

bool ColorPickerDialog::entering() const {
    return _enter && _enter->state() == QAbstractAnimation::Running;
}

// Centres the card. In a layer 1000 wide the 420 wide card starts at x = 290. A card taller than
// the layer is held at y = 0, so that its top stays in view.
QPoint ColorPickerDialog::cardPosition() const {
    return QPoint((width() - _card->width()) / 2, qMax(0, (height() - _card->height()) / 2));
}

// Loads the shades of the primary into the shade buttons first, because refreshMarks compares
// those stored colours with the current one. With touch set, the primary itself becomes the colour
// and is reported; without it only the rings are redrawn.
void ColorPickerDialog::choosePrimary(int index, bool touch) {
    _primary = index;
    const Swatch& swatch = palette().at(index);
    for (int i = 0; i < _shadeButtons.size(); ++i)
        _shadeButtons.at(i)->setProperty("swatch", swatch.shades.at(i));
    if (touch)
        chooseColor(swatch.primary);
    else
        refreshMarks();
}

// The colour is stored and the rings are drawn before the callback runs, so a callback that asks
// the dialog for its colour gets the new one.
void ColorPickerDialog::chooseColor(QRgb color) {
    _color = QColor::fromRgba(color);
    refreshMarks();
    if (_onChanged) _onChanged(_color);
}

// The primary's ring follows the chosen index, while a shade's ring follows the exact colour, so a
// primary can be ringed while none of its shades is.
void ColorPickerDialog::refreshMarks() {
    for (int i = 0; i < _primaryButtons.size(); ++i) markSwatch(_primaryButtons.at(i), i == _primary);
    for (QPushButton* button : _shadeButtons)
        markSwatch(button, button->property("swatch").toUInt() == _color.rgba());
}

// Hides QWidget::close() for calls made within this class. The flag makes a second click harmless,
// so the answer is reported once.
void ColorPickerDialog::close(bool confirmed) {
    if (_closed) return;
    _closed = true;
    // The callback is moved to a local first, because closing schedules the deletion of the dialog
    // that holds it. It then runs without needing any member.
    const auto onClosed = std::move(_onClosed);
    QWidget::close();
    if (onClosed) onClosed(confirmed);
}

void ColorPickerDialog::paintEvent(QPaintEvent*) {
    paintVeil(this, palette::kSlate, 0.4);
}

void ColorPickerDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // During the entrance the animation sets the position at each step, so a move made here would
    // be overwritten.
    if (!entering()) _card->move(cardPosition());
}

}  // namespace velmora::standalone
