// The signing confirmation panel.
#include "workspace_screens/confirmation/omni_authentication.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/errors.h"
#include "core/localization/locale_service.h"
#include "core/utils/clock.h"
#include "core/validation/one_time_code.h"
#include "model/signer/standalone/signer.h"
#include "model/store/shared/store_service.h"
#include "signatures/embedding/pades_update_check.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/events/dash_events.h"
#include "standalone_screens/shared_views/widget_vari.h"
#include "viewkit/widgets/custom_tooltip.h"
#include "viewkit/widgets/dual_ring_spinner.h"
#include "viewkit/widgets/focus_ring.h"
#include "viewkit/widgets/modal_keys.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/view_helpers.h"
#include "workspace_model/state/signing_state.h"

namespace velmora::standalone {

namespace cq = confirm_quota;

namespace {

constexpr int kCardWidth = 600;
// A window narrower than the card and its margins gets a card as wide as it leaves, down to the narrowest
// card whose code row and buttons still fit.
constexpr int kNarrowMargin = 8;
constexpr int kNarrowestCard = 320;
constexpr int kCardTop = 200;
constexpr int kFooterHeight = 34;
constexpr int kDeviceBoxHeight = 50;

QString esc(const QString& text) {
    return text.toHtmlEscaped();
}

// The brand green as style sheets and rich text name it.
QString green() {
    return QColor::fromRgba(palette::kGreen).name();
}

QString number(qint64 value) {
    return QStringLiteral("<b style=\"color:%1\">%2</b>").arg(green()).arg(value);
}

// A rich text of a key family: string parts are endings of `family` (translated), numbers are shown in
// green bold.
QString sequence(const QString& family, std::initializer_list<QVariant> parts) {
    QString out;
    for (const QVariant& part : parts) {
        if (part.typeId() == QMetaType::QString)
            out += esc(lt(family + part.toString()));
        else
            out += number(part.toLongLong());
    }
    return out;
}

// What the run signs: the PDFs refused at confirmation are left out.
SigningCounts currentCounts() {
    const MultidocService::RunCounts run = MultidocService::instance().runCounts();
    return SigningCounts{run.pades, run.cades, run.padesTimestamps, run.cadesTimestamps};
}

QPushButton* textButton(const QString& name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    return button;
}

// Style sheets are set only when they change: a run applies a state every 200 ms.
void setSheet(QWidget* widget, const QString& sheet) {
    if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

void colourButton(QPushButton* button, QRgb colour) {
    setSheet(button,
             QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 4px;"
                            " padding: 0 18px; font-weight: 600; }")
                 .arg(QColor::fromRgba(colour).name()));
}

// A row that wraps: its items side by side, `spacing` apart, on as many lines as the width needs,
// `runSpacing` between the lines; a hidden item takes no room.
class WrappingRow : public QLayout {
public:
    WrappingRow(QWidget* parent, int spacing, int runSpacing)
        : QLayout(parent), _spacing(spacing), _runSpacing(runSpacing) {}
    ~WrappingRow() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }

    void addItem(QLayoutItem* item) override { _items << item; }
    int count() const override { return int(_items.size()); }
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override {
        // On one line.
        const QMargins m = contentsMargins();
        int width = 0, height = 0;
        for (QLayoutItem* item : _items) {
            if (item->isEmpty()) continue;
            width += (width ? _spacing : 0) + item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        return {width + m.left() + m.right(), height + m.top() + m.bottom()};
    }
    QSize minimumSize() const override {
        const QMargins m = contentsMargins();
        QSize size;
        for (QLayoutItem* item : _items)
            if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
        return size + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    int arrange(const QRect& rect, bool place) const {
        const QRect area = rect.marginsRemoved(contentsMargins());
        int x = area.x(), y = area.y(), line = 0;
        for (QLayoutItem* item : _items) {
            if (item->isEmpty()) continue;
            const QSize size = item->sizeHint();
            if (x > area.x() && x + size.width() > area.right() + 1) {
                x = area.x();
                y += line + _runSpacing;
                line = 0;
            }
            if (place) item->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + _spacing;
            line = std::max(line, size.height());
        }
        return y + line - rect.y() + contentsMargins().bottom();
    }

    QList<QLayoutItem*> _items;
    int _spacing;
    int _runSpacing;
};

// A small radio button with its text beside it, as one item of the row; a click on the text does nothing.
QRadioButton* choice(QLayout* row, const QString& name, QLabel** text) {
    auto* pair = new QWidget;
    auto* both = new QHBoxLayout(pair);
    both->setContentsMargins(0, 0, 0, 0);
    auto* radio = new QRadioButton;
    radio->setObjectName(name);
    radio->setAutoExclusive(false);
    radio->setStyleSheet(
        QStringLiteral("QRadioButton::indicator:checked { background: %1; border-radius: 6px; }")
            .arg(green()));
    *text = new QLabel;
    both->addWidget(radio);
    both->addWidget(*text);
    row->addWidget(pair);
    return radio;
}

}  // namespace

// The fade of a row of choices, on the program's clock: to fully visible or to invisible over 500 ms
// from wherever it stands. A faded-out row keeps its room (the lines around it stay in place) and is
// hidden, so it takes no pointer or keyboard input; a row that is absent takes no room at all.
class OptionsFade {
public:
    static constexpr int kDurationMs = 500;
    static constexpr int kFrameMs = 16;

    explicit OptionsFade(QWidget* row) : _row(row), _effect(new QGraphicsOpacityEffect(row)) {
        _effect->setOpacity(0);
        row->setGraphicsEffect(_effect);
        row->hide();
    }

    // `shown`: fade to visible (else to invisible); `animate` false sets the end at once (a card that
    // opens shows its rows as they stand).
    void fadeTo(bool shown, bool animate) {
        QSizePolicy policy = _row->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        _row->setSizePolicy(policy);
        const double target = shown ? 1 : 0;
        if (!animate) {
            stop();
            apply(target);
            return;
        }
        if (_timer && _timer->isActive() && _target == target) return;
        if (!_timer || !_timer->isActive()) {
            if (opacity() == target && _row->isVisibleTo(_row->parentWidget()) == shown) return;
        }
        _from = opacity();
        _target = target;
        _start = Clock::instance().nowMs();
        if (shown) _row->show();
        _timer = Clock::instance().createTimer();
        _timer->onTimeout = [this] { step(); };
        _timer->start(kFrameMs, true);
    }

    // No room and no fade: the row is not part of the card.
    void absent() {
        stop();
        apply(0);
        QSizePolicy policy = _row->sizePolicy();
        policy.setRetainSizeWhenHidden(false);
        _row->setSizePolicy(policy);
    }

    double opacity() const { return _row->isVisibleTo(_row->parentWidget()) ? _effect->opacity() : 0.0; }
    double target() const { return _target; }

private:
    void stop() {
        if (_timer) _timer->stop();
    }

    void step() {
        const double done = std::clamp(double(Clock::instance().nowMs() - _start) / kDurationMs, 0.0, 1.0);
        const double value = _from + (_target - _from) * done;
        if (done >= 1) {
            stop();
            apply(_target);
        } else {
            _effect->setEnabled(true);
            _effect->setOpacity(value);
        }
    }

    void apply(double value) {
        _target = value;
        _effect->setOpacity(value);
        // Fully visible draws directly; the effect is needed only in between.
        _effect->setEnabled(value < 1);
        _row->setVisible(value > 0);
    }

    QWidget* _row;
    QGraphicsOpacityEffect* _effect;
    std::unique_ptr<ClockTimer> _timer;
    double _from = 0;
    double _target = 0;
    qint64 _start = 0;
};

namespace {

// The hover texts of the card: custom tooltips, attached again only when their text changes, so a box
// already shown stays while progress states follow each other.
void hoverKey(QWidget* control, const QString& key, std::optional<int> width) {
    const QString source =
        QStringLiteral("key:") + key + QLatin1Char('/') + QString::number(width.value_or(0));
    if (control->property("hoverSource").toString() == source) return;
    control->setProperty("hoverSource", source);
    customTooltip(std::nullopt, width, key, std::nullopt, control);
}

void hoverRich(QWidget* control, const QString& richText) {
    const QString source = QStringLiteral("rich:") + richText;
    if (control->property("hoverSource").toString() == source) return;
    control->setProperty("hoverSource", source);
    customTooltipPlus(std::nullopt, richText, control);
}

struct DeviceBox {
    QString image;
    // The picture's width, or its height when `byHeight`.
    int size;
    QString tooltip;
    bool byHeight = false;
};

// The device box of a token device (the call-me button aside): the device's own picture.
DeviceBox deviceBox(const QString& device) {
    const QString icons = QStringLiteral("brand/assets/icon/");
    if (device == QLatin1String("OTPSMS"))
        return {icons + "otp-sms-green.png", 70, QStringLiteral("form.complete.extauth.sms.title")};
    if (device == QLatin1String("DPGO6"))
        return {icons + "vasco.png", 80, QStringLiteral("form.complete.extauth.vasco.title")};
    if (device == QLatin1String("OATHMOBILE") || device == QLatin1String("TOATHMOBILE"))
        return {icons + "logo-oath-mobile-round.png", 70, QStringLiteral("form.complete.extauth.oath.title")};
    if (device == QLatin1String("GOOGLET"))
        return {icons + "google-auth.png", 100, QStringLiteral("form.complete.extauth.authenticator.title")};
    if (device == QLatin1String("AUTOTEMP"))
        return {icons + "otp-static-green.png", 100, QStringLiteral("form.complete.extauth.autotemp.title")};
    if (device == QLatin1String("OTPEMAIL"))
        return {icons + "otp-email-green.png", 70, QStringLiteral("form.complete.extauth.email.title")};
    if (device == QLatin1String("EXTERNALONESPAN"))
        return {icons + "logo-onespan.png", 70, QStringLiteral("form.complete.externaonespan.email.title"),
                true};
    return {icons + "otp-static-green.png", 100, QStringLiteral("form.complete.extauth.auto.title")};
}

// The device picture at its size, at most as high as the box, from the pixels that suit the screen.
QPixmap loadDevicePicture(const DeviceBox& box, int boxHeight, qreal pixelRatio) {
    const QPixmap picture = BrandImage::pixmap(box.image, pixelRatio);
    if (picture.isNull()) return {};
    QSizeF size = picture.deviceIndependentSize();
    size.scale(box.byHeight ? QSizeF(1e6, box.size) : QSizeF(box.size, 1e6), Qt::KeepAspectRatio);
    if (size.height() > boxHeight) size.scale(QSizeF(1e6, boxHeight), Qt::KeepAspectRatio);
    QPixmap scaled =
        picture.scaled((size * pixelRatio).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(pixelRatio);
    return scaled;
}

}  // namespace

OmniAuthentication::OmniAuthentication(QWidget* parent)
    : QWidget(parent), _callMe([this] {
          if (_shown != AuthPanelStage::none) redraw();
      }) {
    setObjectName(QStringLiteral("OmniAuthentication"));
    setAttribute(Qt::WA_StyledBackground, false);
    _codeExpiry = Clock::instance().createTimer();
    _codeExpiry->onTimeout = [this] { codeExpired(); };
    ModalKeys::attach(this, {QStringLiteral("cancel"), QStringLiteral("close")});

    // The card's children are made in the order they stack and take the keyboard in.
    makeCard();
    makeConfirmationBlock();
    makeCodeRow();
    makeButtons();
    makeFooter();
    makeWaitingVeil();
    makeCheckingBox();

    hide();
}

void OmniAuthentication::makeCard() {
    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("authCard"));
    _card->setAttribute(Qt::WA_StyledBackground);
    _card->setStyleSheet(
        QStringLiteral("#authCard { background: white; border: 2px solid %1; border-radius: 10px; }")
            .arg(green()));

    _header = new QLabel(_card);
    _header->setObjectName(QStringLiteral("authHeader"));
    _header->setAlignment(Qt::AlignCenter);
    _header->setTextFormat(Qt::RichText);
    // On a narrow card the header takes a second line rather than being cut.
    _header->setWordWrap(true);
    _divider = new QWidget(_card);
    _divider->setObjectName(QStringLiteral("authDivider"));
    _divider->setStyleSheet(QStringLiteral("background: #e9e9e9;"));
}

// A count line of one kind: its text, then its clock icon, which shows or hides the time-stamp choices.
QHBoxLayout* OmniAuthentication::makeCountLine(QLabel*& line, QToolButton*& clock, const QString& name) {
    auto* row = new QHBoxLayout;
    line = new QLabel;
    line->setObjectName(name);
    line->setTextFormat(Qt::RichText);
    clock = new QToolButton;
    clock->setObjectName(name + QStringLiteral("Clock"));
    clock->setAutoRaise(true);
    clock->setCursor(Qt::PointingHandCursor);
    clock->setIconSize(QSize(24, 24));
    connect(clock, &QToolButton::clicked, this, [this] {
        if (cq::timestampIcon(_quota) != cq::TimestampIcon::available) return;
        _state.tspOptionsShown = !_state.tspOptionsShown;
        redraw();
    });
    row->addWidget(line);
    row->addSpacing(12);
    row->addWidget(clock);
    row->addStretch();
    return row;
}

// The row of time-stamp choices under a count line: its label, then a radio button per choice.
QWidget* OmniAuthentication::makeTimestampChoices(const QString& kind,
                                                  std::initializer_list<ChoiceSlot> choices) {
    auto* options = new QWidget;
    // Spacing 10 and 4 between the lines it wraps into on a narrow card.
    auto* row = new WrappingRow(options, 10, 4);
    row->setContentsMargins(40, 0, 0, 0);
    auto* label = new QLabel(options);
    label->setObjectName(kind + QStringLiteral("ChangeLabel"));
    row->addWidget(label);
    for (const ChoiceSlot& slot : choices) {
        const QString name = kind + slot.suffix;
        QLabel* text = nullptr;
        *slot.radio = choice(row, name, &text);
        text->setObjectName(name + QStringLiteral("Text"));
        const bool pades = kind == QLatin1String("pades");
        const ConfirmTimestamp value = slot.value;
        connect(*slot.radio, &QRadioButton::clicked, this,
                [this, pades, value] { chooseTimestamp(pades, value); });
    }
    return options;
}

// The CAdES envelope menu at the end of the CAdES count line: parallel or nested.
void OmniAuthentication::makeCadesTypeMenu(QHBoxLayout* cadesRow) {
    _cadesTypeLabel = new QLabel;
    _cadesTypeLabel->setObjectName(QStringLiteral("cadesTypeLabel"));
    _cadesType = new QToolButton;
    _cadesType->setObjectName(QStringLiteral("cadesType"));
    _cadesType->setPopupMode(QToolButton::InstantPopup);
    _cadesType->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    _cadesType->setAutoRaise(true);
    _cadesType->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 16px; }").arg(green()));
    _cadesType->setIcon(
        MyIcon::toIcon(BrandImage::instance().iconDown, 18, QColor::fromRgba(palette::kGreen)));
    auto* menu = new QMenu(_cadesType);
    for (CadesTypeList type : {CadesTypeList::parallel, CadesTypeList::matrioska}) {
        QAction* action = menu->addAction(cadesTypeLabel(type));
        connect(action, &QAction::triggered, this, [type] {
            MultidocService::instance().submissionParams.setCadesType(type);
            WorkspaceSeams::sendToWorkspace(std::make_shared<AuthenticationEvent>());
        });
    }
    _cadesType->setMenu(menu);
    cadesRow->insertWidget(cadesRow->count() - 1, _cadesTypeLabel);
    cadesRow->insertWidget(cadesRow->count() - 1, _cadesType);
}

// The confirmation block: a count line per kind with its clock icon, then its choices.
void OmniAuthentication::makeConfirmationBlock() {
    _block = new QWidget(_card);
    auto* block = new QVBoxLayout(_block);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(4);
    block->addLayout(makeCountLine(_padesLine, _padesClock, QStringLiteral("padesLine")));
    _padesOptions = makeTimestampChoices(
        QStringLiteral("pades"), {{QStringLiteral("None"), &_padesNone, ConfirmTimestamp::none},
                                  {QStringLiteral("All"), &_padesAll, ConfirmTimestamp::all},
                                  {QStringLiteral("Choose"), &_padesChoose, ConfirmTimestamp::choose}});
    block->addWidget(_padesOptions);
    _padesFade = std::make_unique<OptionsFade>(_padesOptions);
    QHBoxLayout* cadesRow = makeCountLine(_cadesLine, _cadesClock, QStringLiteral("cadesLine"));
    makeCadesTypeMenu(cadesRow);
    block->addLayout(cadesRow);
    _cadesOptions = makeTimestampChoices(QStringLiteral("cades"),
                                         {{QStringLiteral("None"), &_cadesNone, ConfirmTimestamp::none},
                                          {QStringLiteral("All"), &_cadesAll, ConfirmTimestamp::all}});
    block->addWidget(_cadesOptions);
    _cadesFade = std::make_unique<OptionsFade>(_cadesOptions);
    block->addStretch();
}

// The code row: the code field and the device box, centred.
void OmniAuthentication::makeCodeRow() {
    _codeRow = new QWidget(_card);
    auto* row = new QHBoxLayout(_codeRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    _codeLabel = new QLabel;
    _codeLabel->setObjectName(QStringLiteral("codeLabel"));
    _code = new QLineEdit;
    _code->setObjectName(QStringLiteral("codeField"));
    _code->setFixedWidth(180);
    _reveal = _code->addAction(
        MyIcon::toIcon(BrandImage::instance().iconVerified2, 18, QColor::fromRgba(palette::kWarmGrey)),
        QLineEdit::TrailingPosition);
    _reveal->setObjectName(QStringLiteral("codeReveal"));
    _reveal->setCheckable(true);
    connect(_reveal, &QAction::toggled, this,
            [this](bool reveal) { _code->setEchoMode(reveal ? QLineEdit::Normal : QLineEdit::Password); });
    // The show/hide switch is a Tab stop of its own, after the code.
    makeActionTabStop(_code, _reveal);
    connect(_code, &QLineEdit::returnPressed, this, [this] { submit(); });
    column->addWidget(_codeLabel);
    column->addWidget(_code);
    row->addLayout(column);
    row->addSpacing(16);
    _deviceImage = new QLabel;
    _deviceImage->setObjectName(QStringLiteral("deviceImage"));
    _deviceImage->setFixedHeight(kDeviceBoxHeight);
    _deviceImage->setAlignment(Qt::AlignCenter);
    _callButton = textButton(QStringLiteral("callMe"), nullptr);
    connect(_callButton, &QPushButton::clicked, this, [this] {
        if (acts()) WorkspaceSeams::sendToWorkspace(std::make_shared<CallOtpEvent>());
    });
    row->addWidget(_deviceImage);
    row->addWidget(_callButton);
    row->addStretch();
}

// Cancel, confirm and the close of a completed run.
void OmniAuthentication::makeButtons() {
    _cancel = textButton(QStringLiteral("cancel"), _card);
    colourButton(_cancel, palette::kBlue);
    connect(_cancel, &QPushButton::clicked, this, [this] {
        // During the check it gives the check up as well.
        if (acts() || _shown == AuthPanelStage::checking)
            WorkspaceSeams::sendToWorkspace(std::make_shared<SigningClosingEvent>());
    });
    _confirm = textButton(QStringLiteral("confirm"), _card);
    connect(_confirm, &QPushButton::clicked, this, [this] { submit(); });
    _close = textButton(QStringLiteral("close"), _card);
    _close->setText(QStringLiteral("Close"));
    colourButton(_close, palette::kGreen);
    connect(_close, &QPushButton::clicked, this, [this] {
        if (_shown == AuthPanelStage::completed)
            WorkspaceSeams::sendToWorkspace(std::make_shared<FieldUnLockEvent>());
    });
}

// The footer: a line, the failure text and the run's progress.
void OmniAuthentication::makeFooter() {
    _footer = new QWidget(_card);
    auto* column = new QVBoxLayout(_footer);
    column->setContentsMargins(10, 0, 10, 6);
    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #e9e9e9;"));
    column->addWidget(line);
    _failure = new QLabel;
    _failure->setObjectName(QStringLiteral("failure"));
    _failure->setStyleSheet(QStringLiteral("color: #a52d35;"));
    _failure->setAlignment(Qt::AlignCenter);
    _failure->setWordWrap(true);
    // Documents' names and paths are shown as they stand, each on its line: never read as markup.
    _failure->setTextFormat(Qt::PlainText);
    _progress = new QProgressBar;
    _progress->setObjectName(QStringLiteral("progress"));
    _progress->setFixedHeight(20);
    _progress->setRange(0, 1000);
    _progress->setAlignment(Qt::AlignCenter);
    _progress->setStyleSheet(
        QStringLiteral("QProgressBar { background: #dde4ea; border: none; color: black; }"
                       " QProgressBar::chunk { background: %1; }")
            .arg(green()));
    column->addWidget(_failure);
    column->addWidget(_progress);
    // The buttons' hover texts leave the failure line below them readable.
    for (QWidget* button : {static_cast<QWidget*>(_cancel), static_cast<QWidget*>(_confirm)})
        CustomTooltip::keepClearOf(button, _failure);
}

// While the remote signature session is open the card's body takes no input.
void OmniAuthentication::makeWaitingVeil() {
    _waiting = new QWidget(_card);
    _waiting->setObjectName(QStringLiteral("waiting"));
    _waiting->setAttribute(Qt::WA_StyledBackground);
    _waiting->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 230);"));
}

// While the documents are checked: what goes on, a spinner, and the document being checked.
void OmniAuthentication::makeCheckingBox() {
    _checkingBox = new QWidget(_card);
    _checkingBox->setObjectName(QStringLiteral("checkingBox"));
    auto* column = new QVBoxLayout(_checkingBox);
    column->setContentsMargins(10, 0, 10, 0);
    column->setSpacing(12);
    column->addStretch();
    _checkingText = new QLabel;
    _checkingText->setObjectName(QStringLiteral("checkingText"));
    _checkingText->setTextFormat(Qt::PlainText);
    _checkingText->setAlignment(Qt::AlignCenter);
    _checkingText->setWordWrap(true);
    _checkingText->setStyleSheet(QStringLiteral("color: black; font-size: 16px;"));
    column->addWidget(_checkingText);
    column->addWidget(new DualRingSpinner(QColor::fromRgba(palette::kGreen), 44, 5, 1200), 0,
                      Qt::AlignHCenter);
    _checkingDocument = new QLabel;
    _checkingDocument->setObjectName(QStringLiteral("checkingDocument"));
    // A document's name is shown as it stands.
    _checkingDocument->setTextFormat(Qt::PlainText);
    _checkingDocument->setAlignment(Qt::AlignCenter);
    _checkingDocument->setStyleSheet(QStringLiteral("color: black; font-size: 14px;"));
    column->addWidget(_checkingDocument);
    column->addStretch();
    _checkingBox->hide();
}

OmniAuthentication::~OmniAuthentication() = default;

double OmniAuthentication::optionsOpacity(bool pades) const {
    return (pades ? _padesFade : _cadesFade)->opacity();
}

void OmniAuthentication::initValues() {
    const SigningCounts counts = currentCounts();
    const cq::InitialChoices choices = cq::initialChoices(counts, Signer::instance().perm);
    SubmissionParams& params = MultidocService::instance().submissionParams;
    params.timestampPades = choices.pades;
    params.timestampCades = choices.cades;
    if (choices.initCadesType) params.initCadesType();
    // A code typed for an earlier run is never sent with this one.
    params.otp.clear();
}

void OmniAuthentication::showStage(AuthPanelStage stage, bool fieldsUpdable, bool failedType) {
    const AuthPanelStage previous = _stage;
    _stage = stage;
    _failedType = failedType;
    // The state that unlocks the fields right after the confirmation opened keeps the card; any other
    // state ends that.
    if (fieldsUpdable && previous == AuthPanelStage::authentication) _stay = true;
    if (!fieldsUpdable) _stay = false;
    const AuthPanelStage before = _shown;
    _shown = stage != AuthPanelStage::none ? stage
                                           : (_stay ? AuthPanelStage::authentication : AuthPanelStage::none);
    // Each opening starts with an empty code field.
    if (before == AuthPanelStage::none && _shown != AuthPanelStage::none) {
        emptyCodeFor(Signer::instance().session.otpRequest());
        _reveal->setChecked(false);
    }
    // The code field takes the keyboard when it first shows: at the card's opening, or after the check.
    if (_shown != before && (before == AuthPanelStage::none || before == AuthPanelStage::checking ||
                             _shown == AuthPanelStage::failed))
        _takeFocus = true;
    if (_shown == AuthPanelStage::none) _codeExpiry->stop();
    redraw();
}

void OmniAuthentication::applyState(const omni::SigningState& state) {
    const QString name = state.name();
    AuthPanelStage stage = AuthPanelStage::none;
    if (name == QLatin1String("CheckingState"))
        stage = AuthPanelStage::checking;
    else if (name == QLatin1String("AuthenticationState"))
        stage = AuthPanelStage::authentication;
    else if (name == QLatin1String("ProcessingState"))
        stage = AuthPanelStage::processing;
    else if (name == QLatin1String("FailedState"))
        stage = AuthPanelStage::failed;
    else if (name == QLatin1String("CompletedState"))
        stage = AuthPanelStage::completed;
    showStage(stage, name == QLatin1String("FieldsUpdableState"),
              state.stateType == omni::OmniStateType::failed);
}

bool OmniAuthentication::acts() const {
    return _shown == AuthPanelStage::authentication || _shown == AuthPanelStage::failed;
}

bool OmniAuthentication::nothingToSign() const {
    const SignerSession& session = Signer::instance().session;
    return _shown == AuthPanelStage::failed &&
           session.code == QLatin1String(MultidocService::kPadesLocalCode) &&
           session.causeCode == QLatin1String(PAdESUpdateCheck::kRefused);
}

void OmniAuthentication::redraw() {
    if (_shown == AuthPanelStage::none) {
        hide();
        return;
    }
    // Rows of choices fade while the card stays; a card that opens shows them as they stand.
    _animateFades = !isHidden();
    if (parentWidget()) setGeometry(parentWidget()->rect());
    show();
    raise();
    Signer& signer = Signer::instance();
    const SubmissionParams& params = MultidocService::instance().submissionParams;
    const SigningCounts counts = currentCounts();
    _state.tspEnabled = signer.settings().tspCades || signer.settings().tspPades;
    _state.cardHeight = cq::cardHeight(_state.tspEnabled, counts);
    _quota = cq::checkQuotas(counts, params.timestampPades, params.timestampCades, signer.perm);
    _state.tspOk = _quota.tspOk;
    _state.tspShort = _quota.tspShort();
    _state.signOk = _quota.signOk;
    buildHeader();
    buildConfExtensions();
    buildBody();
    buildConfirm();
    buildFooter();
    buildChecking();
    _waiting->setVisible(_shown == AuthPanelStage::processing && !signer.session.sessionId.isEmpty());
    placeCard();
    update();
}

void OmniAuthentication::buildHeader() {
    const QString family = _shown == AuthPanelStage::processing ? QStringLiteral("form.complete.docs.signing")
                                                                : QStringLiteral("form.complete.docs.tosign");
    const qint64 documents = MultidocService::instance().runCounts().documents;
    const qint64 open = DocumentsStack::instance().numActiveDoc() - 1;
    _header->setText(sequence(
        family, {QStringLiteral(".1"), documents, QStringLiteral(".2"), open, QStringLiteral(".3")}));
}

void OmniAuthentication::buildConfExtensions() {
    Signer& signer = Signer::instance();
    const SubmissionParams& params = MultidocService::instance().submissionParams;
    const SigningCounts counts = currentCounts();
    const bool disabled = signer.perm.disabledTimestamp();
    const qint64 a = _quota.padesNeed, b = _quota.cadesNeed, c = _quota.timestampsNeeded(),
                 w = _quota.timestampsLeft;
    const QString tsaNumber = signer.perm.tsaNumber;
    const cq::TimestampIcon icon = cq::timestampIcon(_quota);
    if (icon != cq::TimestampIcon::available) _state.tspOptionsShown = true;

    const auto hover = [&](bool pades) -> QString {
        const qint64 own = pades ? a : b;
        switch (icon) {
            case cq::TimestampIcon::exhausted: {
                const QString family = own != 0 ? QStringLiteral("form.complete.tsp.n.exau.tooltip")
                                                : QStringLiteral("form.complete.tsp.exau.tooltip");
                QString text = esc(lt(family + ".1"));
                if (own != 0 && pades) text += number(c);
                text += esc(lt(family + ".2"));
                if (own != 0 && !pades) text += number(c);
                if (own == 0 || pades) text += number(tsaNumber.toLongLong());
                return text + esc(lt(family + ".3"));
            }
            case cq::TimestampIcon::shortOf:
                return sequence(QStringLiteral("form.complete.tsp.notenough.tooltip"),
                                {QStringLiteral(".1"), c, QStringLiteral(".2"), w, QStringLiteral(".3")});
            case cq::TimestampIcon::available: {
                const QString kind = pades ? QStringLiteral("pades") : QStringLiteral("cades");
                const QString base = QStringLiteral("form.complete.") + kind + QStringLiteral(".tsp.");
                if (own != 0 && w != -1)
                    return sequence(base + "n.disp.tooltip",
                                    {QStringLiteral(".1"), c, QStringLiteral(".2"), w, QStringLiteral(".3")});
                if (own != 0)
                    return sequence(base + "n.undef.tooltip",
                                    {QStringLiteral(".1"), c, QStringLiteral(".2")});
                if (w != -1)
                    return sequence(base + "disp.tooltip",
                                    {QStringLiteral(".1"), QStringLiteral(".2"), w, QStringLiteral(".3")});
                return sequence(base + "undef.tooltip", {QStringLiteral(".1")});
            }
        }
        return {};
    };
    const QColor iconColour =
        QColor::fromRgba(icon == cq::TimestampIcon::available ? palette::kGreen : palette::kBrownRed);
    const bool optionsVisible = _state.tspOptionsShown || _state.tspShort;

    _padesLine->setVisible(counts.pades > 0);
    _padesLine->setText(sequence(QStringLiteral("form.complete.pades.number"),
                                 {QStringLiteral(".1"), counts.pades, QStringLiteral(".2")}));
    _padesClock->setVisible(counts.pades > 0 && !disabled);
    _padesClock->setIcon(MyIcon::toIcon(BrandImage::instance().iconTimestamp, 24, iconColour));
    hoverRich(_padesClock, hover(true));
    if (counts.pades > 0 && !disabled)
        _padesFade->fadeTo(optionsVisible, _animateFades);
    else
        _padesFade->absent();
    _padesOptions->findChild<QLabel*>(QStringLiteral("padesChangeLabel"))
        ->setText(lt(QStringLiteral("form.complete.pades.change.tsp")));
    _padesOptions->findChild<QLabel*>(QStringLiteral("padesNoneText"))
        ->setText(lt(QStringLiteral("form.complete.pades.sign.none")));
    _padesOptions->findChild<QLabel*>(QStringLiteral("padesAllText"))
        ->setText(QString::number(counts.pades) + QLatin1Char(' ') +
                  lt(QStringLiteral("form.complete.pades.sign.num")));
    const bool chooseOffered = counts.padesTimestamps > 0 && counts.padesTimestamps < counts.pades;
    _padesChoose->setVisible(chooseOffered);
    auto* chooseText = _padesOptions->findChild<QLabel*>(QStringLiteral("padesChooseText"));
    chooseText->setVisible(chooseOffered);
    _padesChoose->parentWidget()->setVisible(chooseOffered);
    chooseText->setText(QString::number(counts.padesTimestamps) + QLatin1Char(' ') +
                        lt(QStringLiteral("form.complete.pades.sign.num")));
    _padesNone->setChecked(params.timestampPades == ConfirmTimestamp::none);
    _padesAll->setChecked(params.timestampPades == ConfirmTimestamp::all);
    _padesChoose->setChecked(params.timestampPades == ConfirmTimestamp::choose);

    _cadesLine->setVisible(counts.cades > 0);
    _cadesLine->setText(sequence(QStringLiteral("form.complete.cades.number"),
                                 {QStringLiteral(".1"), counts.cades, QStringLiteral(".2")}));
    _cadesClock->setVisible(counts.cades > 0 && !disabled);
    _cadesClock->setIcon(MyIcon::toIcon(BrandImage::instance().iconTimestamp, 24, iconColour));
    hoverRich(_cadesClock, hover(false));
    if (counts.cades > 0 && !disabled)
        _cadesFade->fadeTo(optionsVisible, _animateFades);
    else
        _cadesFade->absent();
    _cadesOptions->findChild<QLabel*>(QStringLiteral("cadesChangeLabel"))
        ->setText(lt(QStringLiteral("form.complete.cades.change.tsp")));
    _cadesOptions->findChild<QLabel*>(QStringLiteral("cadesNoneText"))
        ->setText(lt(QStringLiteral("form.complete.cades.sign.none")));
    _cadesOptions->findChild<QLabel*>(QStringLiteral("cadesAllText"))
        ->setText(QString::number(counts.cades) + QLatin1Char(' ') +
                  lt(QStringLiteral("form.complete.cades.sign.num")));
    _cadesNone->setChecked(params.timestampCades == ConfirmTimestamp::none);
    _cadesAll->setChecked(params.timestampCades == ConfirmTimestamp::all);

    const bool typeShown = counts.cades > 0 && FieldsService::instance().isSigningCadesP7mFile();
    _cadesTypeLabel->setVisible(typeShown);
    _cadesTypeLabel->setText(lt(QStringLiteral("form.complete.cades.type.title")));
    _cadesType->setVisible(typeShown);
    _cadesType->setText(cadesTypeLabel(params.cadesTypeList));
    hoverKey(_cadesType, QStringLiteral("form.complete.cades.type.title.tooltip"), std::nullopt);
}

void OmniAuthentication::chooseTimestamp(bool pades, ConfirmTimestamp choice) {
    if (!_state.tspOptionsShown) {
        redraw();  // puts the radio buttons back as the choice stands
        return;
    }
    SubmissionParams& params = MultidocService::instance().submissionParams;
    (pades ? params.timestampPades : params.timestampCades) = choice;
    WorkspaceSeams::sendToWorkspace(std::make_shared<AuthenticationEvent>());
    redraw();
}

void OmniAuthentication::buildBody() {
    Signer& signer = Signer::instance();
    const SignerToken& token = signer.token;
    _callMe.onBuild(signer.session.lastSmsMinutes());
    const bool callOffered = _callMe.shown() && token.isOnline();
    const bool asked = token.isValid() && !nothingToSign() && _shown != AuthPanelStage::checking;
    _codeRow->setVisible(asked);
    if (!asked) return;
    // A new code was sent while the card shows (a choice asked for one): it starts from an empty field.
    if (signer.session.otpRequest() != _codeRequest) emptyCodeFor(signer.session.otpRequest());
    watchCodeExpiry();

    const bool runnable = _quota.runnable();
    _code->setReadOnly(!runnable);
    // A code pasted from its message stands as the code: blanks and separators go. The validator takes the
    // length too (a length limit of the field would cut the pasted text before its blanks are out).
    const OneTimeCodeRules rules{cq::codeMaxLength(token), cq::codeDigitsOnly(token)};
    if (auto* validator = _code->findChild<OneTimeCodeValidator*>(QString(), Qt::FindDirectChildrenOnly))
        validator->setRules(rules);
    else
        _code->setValidator(new OneTimeCodeValidator(rules, _code));
    _code->setMaxLength(32767);
    _code->setInputMethodHints(rules.digitsOnly ? Qt::ImhDigitsOnly : Qt::ImhNone);
    // Static codes and temporary passwords are hidden while typed; the eye shows them on demand.
    const bool hidden = cq::codeHidden(token);
    _reveal->setVisible(hidden);
    if (!hidden)
        _code->setEchoMode(QLineEdit::Normal);
    else if (!_reveal->isChecked())
        _code->setEchoMode(QLineEdit::Password);

    QString label = lt(QStringLiteral("form.complete.extauth.decoration"));
    QString border = QStringLiteral("black");
    if (token.isOnline()) {
        label += QStringLiteral("   ") + QLatin1Char(' ') + signer.session.prefix + QLatin1Char(' ');
        _code->setPlaceholderText(QString());
    } else {
        _code->setPlaceholderText(lt(QStringLiteral("form.complete.extauth.title")));
        if (_failedType) border = QStringLiteral("#a52d35");
    }
    _codeLabel->setText(label);
    setSheet(_code, QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 6px 10px;"
                                   " font-size: 18px; }")
                        .arg(border));
    // The code field takes the keyboard when the card opens, and after a failed run with its text selected,
    // so that a new code typed replaces the one refused; otherwise the keyboard stays where the person put
    // it (a choice, the eye, a button), also while states follow each other.
    if (_code->isVisibleTo(this) && (_takeFocus || !isAncestorOf(QApplication::focusWidget()))) {
        _code->setFocus(Qt::OtherFocusReason);
        if (_shown == AuthPanelStage::failed) _code->selectAll();
    }
    _takeFocus = false;

    const bool sms = token.device == QLatin1String("OTPSMS");
    _callButton->setVisible(sms && callOffered);
    _deviceImage->setVisible(!(sms && callOffered));
    _callButton->setText(lt(QStringLiteral("menu.dash.call.label")));
    colourButton(_callButton, runnable ? palette::kGreen : palette::kWarmGrey);
    const DeviceBox box = deviceBox(token.device);
    // Read and scaled again only when the device or the screen's density changed (a run redraws the
    // card every 200 ms).
    if (_devicePicture != box.image || _deviceImage->pixmap().devicePixelRatio() != devicePixelRatioF()) {
        const QPixmap picture = loadDevicePicture(box, kDeviceBoxHeight, devicePixelRatioF());
        _deviceImage->setPixmap(picture);
        _devicePicture = box.image;
        _deviceImage->setFixedWidth(
            std::max(int(std::ceil(picture.deviceIndependentSize().width())), box.byHeight ? 0 : box.size));
    }
    hoverKey(_deviceImage, box.tooltip, std::nullopt);
}

void OmniAuthentication::emptyCodeFor(quint64 request) {
    _codeRequest = request;
    _code->clear();
}

void OmniAuthentication::watchCodeExpiry() {
    const Signer& signer = Signer::instance();
    const std::optional<QDateTime> until =
        signer.token.isOnline() ? signer.session.smsPendingUntil() : std::nullopt;
    const qint64 left = until ? Clock::instance().now().msecsTo(*until) : 0;
    if (left <= 0) {
        _codeExpiry->stop();
        _codeExpiryAt = {};
        if (until) codeExpired();
        return;
    }
    if (*until == _codeExpiryAt && _codeExpiry->isActive()) return;
    _codeExpiryAt = *until;
    _codeExpiry->start(left, false);
}

void OmniAuthentication::codeExpired() {
    // Once for the code the field answers, so that what is typed after it stays.
    if (!acts() || Signer::instance().session.otpRequest() != _codeRequest || _expiredRequest == _codeRequest)
        return;
    _expiredRequest = _codeRequest;
    _code->clear();
}

void OmniAuthentication::buildConfirm() {
    // While the documents are checked the card takes nothing but Cancel: no run can start before it is
    // known which PDFs it leaves out.
    const bool checking = _shown == AuthPanelStage::checking;
    const bool editing = _shown != AuthPanelStage::completed;
    const bool nothing = nothingToSign();
    _cancel->setVisible(editing);
    _confirm->setVisible(editing && !nothing && !checking);
    _close->setVisible(!editing);
    // With nothing to sign the card only closes: the keyboard goes to its button.
    if (nothing && (_takeFocus || !isAncestorOf(QApplication::focusWidget()))) {
        _cancel->setFocus(Qt::OtherFocusReason);
        _takeFocus = false;
    }
    _cancel->setText(lt(QStringLiteral("menu.dash.complete.cancel.label")));
    _confirm->setText(lt(QStringLiteral("menu.dash.complete.label")));
    colourButton(_confirm, _quota.runnable() ? palette::kGreen : palette::kWarmGrey);
    QString tip = QStringLiteral("form.complete.submit.submitable");
    if (!_quota.signOk)
        tip = QStringLiteral("form.complete.submit.not.sign");
    else if (!_quota.tspOk)
        tip = QStringLiteral("form.complete.submit.not.tsp");
    hoverKey(_confirm, tip, 250);
    for (QPushButton* button : {_cancel, _confirm, _close}) button->adjustSize();
}

void OmniAuthentication::buildChecking() {
    const bool checking = _shown == AuthPanelStage::checking;
    _checkingBox->setVisible(checking);
    _block->setVisible(!checking);
    if (!checking) return;
    // Cancel stays in reach below the check's progress.
    _cancel->raise();
    const MultidocService::CheckProgress& check = MultidocService::instance().checkProgress;
    _checkingText->setText(lt(QStringLiteral("form.complete.checking")));
    _checkingDocument->setText(check.name.isEmpty() ? QString()
                                                    : LocaleService::translateParams(
                                                          QStringLiteral("form.complete.checking.document"),
                                                          {check.name, QString::number(check.checked + 1),
                                                           QString::number(check.documents)}));
    // The keyboard leaves what opened the card: a press of it would ask for a second check.
    if (!isAncestorOf(QApplication::focusWidget())) _card->setFocus(Qt::OtherFocusReason);
}

QString OmniAuthentication::failureText(const SignerSession& session) {
    // A general code tells little: the message follows the cause's code when there is one, and the
    // cause's code and text follow the run's code.
    const QString code = session.code;
    const QString messageCode = session.causeCode.isEmpty() ? code : session.causeCode;
    QString text = MessageErrors::signing(messageCode) + QStringLiteral(" [") + code;
    if (session.causeCode == QLatin1String(PAdESUpdateCheck::kRefused))
        // The cause's text names the PDFs refused, one a line, each with why and what to do: its code stands
        // beside the run's, so that no code runs into the first name.
        text += QStringLiteral(", ") + session.causeCode + QStringLiteral("]\n") + session.causeText;
    else if (!session.causeCode.isEmpty() && session.causeCode != code)
        text += QStringLiteral("]\n") + session.causeCode + QLatin1Char('-') + session.causeText;
    else if (session.causeCode.isEmpty() && !session.causeText.isEmpty())
        text += QStringLiteral("]\n") + session.causeText;
    else
        text += QLatin1Char(']');
    // What the run signed before it failed, or before a close or logout stopped it, is kept: the person
    // learns which documents wait to be saved.
    const QStringList& kept = MultidocService::instance().keptByLastRun;
    const bool stopped = code == QLatin1String(MultidocService::kStoppedCode);
    if (!kept.isEmpty())
        text += QLatin1Char('\n') +
                LocaleService::translateParams(stopped ? QStringLiteral("code.error.sign.stopped.kept")
                                                       : QStringLiteral("code.error.sign.kept"),
                                               {kept.join(QStringLiteral(", "))});
    return text;
}

void OmniAuthentication::buildFooter() {
    const bool failed = _shown == AuthPanelStage::failed;
    const bool progress = _shown == AuthPanelStage::processing || _shown == AuthPanelStage::completed;
    const MultidocService& service = MultidocService::instance();
    const SignProgressStatus& status = service.signProgressStatus;
    const SignerSession& session = Signer::instance().session;
    // The PDFs the writer refused at confirmation beside others it signs are named while the card stands,
    // unless the whole run was refused for them (the failure names them then).
    QString refused;
    if (!service.refusedDocuments.isEmpty() && _shown != AuthPanelStage::completed &&
        _shown != AuthPanelStage::checking &&
        !(failed && session.code == QLatin1String(MultidocService::kPadesLocalCode)))
        refused = LocaleService::translateParams(QStringLiteral("code.error.sign.refused"),
                                                 {service.refusedDocuments.text(RefusalReader::workspace)});
    _failure->setVisible(failed || !refused.isEmpty());
    QString text;
    if (failed) {
        // A run that signed well and then could not save tells why the save failed.
        const shared::StoreService& store = shared::StoreService::instance();
        text = session.success && !store.lastSaveFailure.isEmpty() ? store.saveFailureText()
                                                                   : failureText(session);
    }
    if (!refused.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + refused;
    _failure->setText(text);
    const bool bar = progress && !std::isnan(status.percent);
    _progress->setVisible(bar);
    if (bar) {
        _progress->setValue(int(std::lround(std::clamp(status.percent, 0.0, 1.0) * 1000)));
        _progress->setFormat(status.percentStatusTxt());
    }
    _footer->setVisible(failed || bar || !refused.isEmpty());
}

void OmniAuthentication::submit() {
    // Confirm and Enter share this: the typed code goes to the workspace controller, and a run starts
    // only in the states that take it and only when the quotas cover it.
    WorkspaceSeams::sendToWorkspace(std::make_shared<OnOtpTypedEvent>(_code->text(), _codeRequest));
    if (!acts() || !_quota.runnable() || nothingToSign()) return;
    WorkspaceSeams::sendToWorkspace(std::make_shared<ProcessEvent>(SignProgressStatusType::processing));
}

int OmniAuthentication::cardWidth() const {
    return std::clamp(width() - 2 * kNarrowMargin, kNarrowestCard, kCardWidth);
}

void OmniAuthentication::placeCard() {
    // The card is 600 wide, or as wide as a narrower window leaves; what it holds wraps to that width, and
    // the card grows by what the header and the block then need beyond their usual room.
    const int cardWidth = this->cardWidth();
    const int inner = cardWidth - 20;
    const int headerHeight = std::max(30, _header->heightForWidth(inner));
    const int grownHeader = headerHeight - 30;
    const int blockRoom = std::max(0, int(_state.cardHeight) - 45 - 150);
    const int blockNeeds = _block->layout()->hasHeightForWidth()
                               ? _block->layout()->totalHeightForWidth(inner)
                               : _block->sizeHint().height();
    const int grownBlock = std::max(0, blockNeeds - blockRoom);
    // A failure told on more than one line makes the footer, and the card with it, taller.
    int footer = kFooterHeight;
    if (_failure->isVisibleTo(_card))
        footer = std::max(kFooterHeight, _failure->heightForWidth(inner) + 1 + 6 + 6);
    const int height = int(_state.cardHeight) + grownHeader + grownBlock;
    const int cardHeight = height + footer - kFooterHeight;
    // 200 from the top, or higher in a window too short for that.
    const int top = std::min(kCardTop, std::max(kNarrowMargin, this->height() - cardHeight - kNarrowMargin));
    _card->setGeometry((width() - cardWidth) / 2, top, cardWidth, cardHeight);
    _header->setGeometry(10, 6, inner, headerHeight);
    _divider->setGeometry(10, 40 + grownHeader, inner, 1);
    _block->setGeometry(10, 45 + grownHeader, inner, blockRoom + grownBlock);
    _codeRow->setGeometry(10, height - 100 - 64, inner, 64);
    int right = cardWidth - 30;
    for (QPushButton* button : {_confirm, _close, _cancel}) {
        if (!button->isVisibleTo(_card)) continue;
        right -= button->width();
        button->move(right, height - 40 - button->height());
        right -= 16;
    }
    _footer->setGeometry(0, height - kFooterHeight, cardWidth, footer);
    _waiting->setGeometry(2, 44 + grownHeader, cardWidth - 4, std::max(0, height - 44 - grownHeader - 45));
    _waiting->raise();
    _checkingBox->setGeometry(10, 45 + grownHeader, inner, std::max(0, height - 45 - grownHeader - 10));
}

void OmniAuthentication::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_shown != AuthPanelStage::none) placeCard();
}

void OmniAuthentication::paintEvent(QPaintEvent*) {
    // The light grey veil over the whole window.
    paintVeil(this, palette::kLightGrey, 0.4);
}

void OmniAuthentication::mousePressEvent(QMouseEvent* event) {
    // The veil takes every press outside the card.
    event->accept();
}

}  // namespace velmora::standalone
