// Header, command bar, side bars and footer of the signing page.
#include "process_screens/signing_page/signing_bars.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "model/process_case/process_bean.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/signer/process/signer_bean.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_event.h"
#include "process/fields/field_service.h"
#include "viewkit/widgets/my_image.h"
#include "viewkit/widgets/my_text.h"

namespace velmora::process {

namespace {

constexpr int kLogoHeight = 55;
constexpr int kFlagHeight = 15;
constexpr int kLanguageBoxWidth = 150;
// Exclusive bound: a window 900 wide shows no case title, one 901 wide does.
constexpr int kTitleMinWindowWidth = 900;
const IconGlyph kExpandMore{IconGlyph::Font::materialIcons, 0xE5CF, IconGlyph::Variant::regular};

// An image of the brand `height` high at its own proportions.
MyImage* imageOfHeight(const QString& assetPath, int height) {
    const QPixmap pixmap = BrandImage::pixmap(assetPath);
    // The width follows from the pixmap's proportions: a 300 by 100 image asked for at height 55
    // becomes 165 wide. An image that is missing or has no height gets a square box instead, which
    // also avoids dividing by zero. A very narrow image keeps at least one pixel: 10 by 1000 at
    // height 15 rounds to 0 and is raised to 1.
    const int width = pixmap.isNull() || pixmap.height() == 0
                          ? height
                          : qMax(1, qRound(double(pixmap.width()) * height / pixmap.height()));
    return new MyImage(assetPath, width, height);
}

// Installs the row as the owner's own layout, so widgets added to it become children of `owner`.
// `SigningHeader::applyState()` relies on this when it casts `layout()` back to a QHBoxLayout.
QHBoxLayout* rowOf(QWidget* owner, const QMargins& margins) {
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(margins);
    row->setSpacing(8);
    return row;
}

}  // namespace

SigningBar::SigningBar(Qt::Edge border, QWidget* parent) : QWidget(parent), _border(border) {}

void SigningBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor::fromRgba(palette::kWarmGrey));
    // QRect's right and bottom are the last pixels inside the rectangle, so the lines drawn from
    // its corners stay within the widget. Each bar keeps one more pixel of margin on its border
    // side, so that its entries do not cover the line.
    const QRect r = rect();
    switch (_border) {
        case Qt::BottomEdge:
            painter.drawLine(r.bottomLeft(), r.bottomRight());
            break;
        case Qt::TopEdge:
            painter.drawLine(r.topLeft(), r.topRight());
            break;
        case Qt::RightEdge:
            painter.drawLine(r.topRight(), r.bottomRight());
            break;
        case Qt::LeftEdge:
            painter.drawLine(r.topLeft(), r.bottomLeft());
            break;
    }
}

// Header.

SigningHeader::SigningHeader(QWidget* parent) : SigningBar(Qt::BottomEdge, parent) {
    setObjectName(QStringLiteral("SigningHeader"));
    // The bottom margin of 1 is the room for the border line.
    auto* row = rowOf(this, QMargins(12, 0, 12, 1));
    // Takes the spare width and so holds the language box at the right end; the logo is later
    // inserted in front of it.
    row->addStretch(1);
    auto* languageBox = new QWidget;
    languageBox->setFixedWidth(kLanguageBoxWidth);
    auto* languageRow = rowOf(languageBox, QMargins());
    languageRow->setSpacing(6);
    _label = MyText::labelMedium(QString(), {.color = QColor::fromRgba(CommandColors::blue), .maxLines = 1});
    _languages = new CommandPopup(kExpandMore, QColor::fromRgba(CommandColors::blue), QPoint(-30, 40));
    _languages->setObjectName(QStringLiteral("languagePopup"));
    // Inside the fixed-width box the label and popup sit at the right; this stretch is entry 0,
    // which the flag's insert position counts on.
    languageRow->addStretch(1);
    languageRow->addWidget(_label);
    languageRow->addWidget(_languages);
    row->addWidget(languageBox);
}

// Can be called for every state: the logo and the flag are made again only when the height or the
// language code differs from the one remembered, while the label and the popup's entries are set
// each time.
void SigningHeader::applyState() {
    const double headerHeight = SigningConfVisible::instance().headerHeight;
    // The logo is 55 high but never taller than the header.
    const int logoHeight = qMax(1, qMin(kLogoHeight, int(headerHeight) - 2));
    auto* row = static_cast<QHBoxLayout*>(layout());
    // `_logoHeight` starts at -1 and the computed height is at least 1, so the first call makes
    // the logo. A header 60 high gives min(55, 58) = 55, one 40 high gives 38, and one of height 0
    // gives 1 rather than -2.
    if (logoHeight != _logoHeight) {
        _logoHeight = logoHeight;
        // Deleting the widget also takes it out of the row, so the new logo can go in at index 0,
        // left of the stretch.
        delete _logo;
        _logo = imageOfHeight(BrandImage::instance().logoTrelby, logoHeight);
        _logo->setObjectName(QStringLiteral("headerLogo"));
        row->insertWidget(0, _logo, 0, Qt::AlignVCenter);
    }
    const LanguageTypes language = SignerBean::instance().settings.language;
    const QString code = languageCode(language);
    if (code != _flagCode) {
        _flagCode = code;
        delete _flag;
        _flag = imageOfHeight(QStringLiteral("brand/assets/icon/lang-") + code + QStringLiteral(".png"),
                              kFlagHeight);
        // Index 1 lies between the leading stretch and the label. The old flag is already deleted
        // at this point, so the index is the same for the first flag and for each later one.
        static_cast<QHBoxLayout*>(_label->parentWidget()->layout())->insertWidget(1, _flag);
    }
    _label->setContent(velmora::languageLabel(language));
    _languages->setItems(SigningConfCommand::instance().languageList(), code, true);
}

// Command bar.

SigningCommand::SigningCommand(QWidget* parent) : SigningBar(Qt::BottomEdge, parent) {
    setObjectName(QStringLiteral("SigningCommand"));
    auto* row = rowOf(this, QMargins(8, 0, 8, 1));
    _start = new CommandRow(Qt::Horizontal, CommandStyle::command);
    _title = MyText::titleSmall(QString(), {.color = QColor::fromRgba(CommandColors::blue), .maxLines = 1});
    _title->setObjectName(QStringLiteral("caseTitle"));
    _end = new CommandRow(Qt::Horizontal, CommandStyle::command);
    row->addWidget(_start);
    row->addSpacing(12);
    // The title alone has a stretch factor, so while visible it takes the width that the two
    // command rows leave.
    row->addWidget(_title, 1);
    row->addWidget(_end);
}

QString SigningCommand::caseTitle() {
    // The case can be null, so both texts are tested behind that check and the translated text
    // covers a missing case as well as one with neither description nor name.
    const auto& loaded = SignerBean::instance().processBean().calvixCase;
    if (loaded && !loaded->description.isEmpty()) return loaded->description;
    if (loaded && !loaded->name.isEmpty()) return loaded->name;
    return LocaleService::translate(QStringLiteral("v3.info.case.name.empty"));
}

// The entries must be set before the keyboard step, which looks up the entry views in the end row
// by the same index as the items.
void SigningCommand::applyState() {
    const SigningConfCommand& command = SigningConfCommand::instance();
    _start->setItems(command.commandStart);
    _end->setItems(command.commandEnd);
    // The keyboard confirmed the last field to confirm: the completion's command takes it once it applies.
    FieldKeyboardFocus& keyboard = FieldService::instance().keyboardFocus;
    if (keyboard.completionWanted())
        for (int i = 0; i < _end->items().size(); ++i) {
            const CommandItem& item = _end->items()[i];
            QWidget* view = _end->itemView(i);
            // Only an enabled entry with a view and a `DoComplete` event takes the focus. When
            // there is none, `completionReached()` is not called here, and a later state can try
            // again.
            if (!item.enabled || !view || !std::dynamic_pointer_cast<const DoComplete>(item.event)) continue;
            keyboard.completionReached();
            view->setFocus(Qt::TabFocusReason);
        }
    const bool wide = SigningConfVisible::instance().width > kTitleMinWindowWidth;
    // The text is emptied as well as hidden, so a narrow window does not look up the case title at
    // all.
    _title->setContent(wide ? caseTitle() : QString());
    _title->setVisible(wide);
}

// Field palette.

SigningLeftFields::SigningLeftFields(QWidget* parent) : SigningBar(Qt::RightEdge, parent) {
    setObjectName(QStringLiteral("SigningLeftFields"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(6, 8, 7, 8);
}

void SigningLeftFields::applyState() {
    const SigningConfCommand& command = SigningConfCommand::instance();
    const bool collapsed = SigningConfVisible::instance().leftCollapsed;
    // `_collapsed` is an int so that it can start at -1, which equals neither 0 nor 1: the first
    // call therefore makes both groups, whichever way the bar starts.
    if (int(collapsed) != _collapsed) {
        // Collapsed and expanded draw the groups in other styles: both are made again.
        _collapsed = int(collapsed);
        // Deleting the two groups removes their entries from the column but leaves the stretch
        // between them. The loop that follows clears it; otherwise each switch would add another
        // stretch.
        delete _upper;
        delete _lower;
        while (_column->count() > 0) delete _column->takeAt(0);
        const CommandStyle style = collapsed ? CommandStyle::side : CommandStyle::command;
        _upper = new CommandRow(Qt::Vertical, style);
        _lower = new CommandRow(Qt::Vertical, style);
        _column->addWidget(_upper);
        _column->addStretch(1);
        _column->addWidget(_lower);
    }
    // Runs on every call, not just after a switch, so new command entries reach groups that were
    // kept.
    _upper->setItems(collapsed ? command.paletteCollapsed : command.paletteExpanded);
    _lower->setItems(collapsed ? command.leftPlain : command.leftToggle);
}

// Plain left strip.

SigningLeft::SigningLeft(QWidget* parent) : SigningBar(Qt::RightEdge, parent) {
    setObjectName(QStringLiteral("SigningLeft"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 8, 7, 8);
    _lower = new CommandRow(Qt::Vertical, CommandStyle::side);
    // The stretch comes first and pushes the list to the bottom of the strip.
    column->addStretch(1);
    column->addWidget(_lower);
}

void SigningLeft::applyState() {
    _lower->setItems(SigningConfCommand::instance().leftPlain);
}

// Right bar.

SigningRight::SigningRight(QWidget* parent) : SigningBar(Qt::LeftEdge, parent) {
    setObjectName(QStringLiteral("SigningRight"));
    auto* column = new QVBoxLayout(this);
    // The left margin is one wider than the right, since this bar's border line runs along its
    // left edge.
    column->setContentsMargins(7, 8, 6, 8);
    _panels = new CommandRow(Qt::Vertical, CommandStyle::side);
    _navigation = new CommandRow(Qt::Vertical, CommandStyle::side);
    column->addWidget(_panels);
    // Keeps the panels at the top and the navigation at the bottom.
    column->addStretch(1);
    column->addWidget(_navigation);
}

void SigningRight::applyState() {
    const SigningConfCommand& command = SigningConfCommand::instance();
    _panels->setItems(command.rightPanels);
    _navigation->setItems(command.rightNavigation);
}

// Footer.

SigningBottom::SigningBottom(QWidget* parent) : SigningBar(Qt::TopEdge, parent) {
    setObjectName(QStringLiteral("SigningBottom"));
    auto* row = rowOf(this, QMargins(12, 1, 12, 0));
    _text = MyText::bodySmall(QString(), {.color = QColor(Qt::black), .maxLines = 1});
    row->addWidget(_text, 1);
    // The logo is made once here; only the text is refreshed by `applyState()`.
    row->addWidget(imageOfHeight(BrandImage::instance().wextorLogo, kFlagHeight), 0, Qt::AlignVCenter);
}

void SigningBottom::applyState() {
    _text->setContent(LocaleService::translate(QStringLiteral("v3.footer.left.text")));
}

// Replaces the base painting instead of adding to it: the base fills with opaque white first, and
// the translucent fill would then have no effect.
void SigningBottom::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255, 246));
    painter.setPen(QColor::fromRgba(palette::kWarmGrey));
    painter.drawLine(rect().topLeft(), rect().topRight());
}

}  // namespace velmora::process
