// The options card of the selected field to sign.
#include "workspace_screens/fields/field_tosign_settings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "model/signer/standalone/signer.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/pdffield_handle.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/events/dash_events.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/preview_image.h"
#include "viewkit/widgets/view_helpers.h"
#include "workspace_model/state/signing_state.h"
#include "workspace_screens/confirmation/omni_authentication.h"

namespace velmora::standalone {

namespace {

// A preset's picture as the button's icon, kept in proportion within 220 x 60: its size and its picture at
// that size come from the pool (PreviewImage); the icon is set once they are there.
void showPreview(QPushButton* button, const QByteArray& png) {
    // The button can be deleted before the picture is ready, as showMode clears the preset list
    // each time it shows it. The guarded pointer turns null then, and the late callback does
    // nothing.
    QPointer<QPushButton> shown(button);
    const auto again = [shown, png] {
        if (shown) showPreview(shown, png);
    };
    // The function hands itself over as the callback and starts again from the top when called, so
    // each pass gets as far as the facts and picture at hand allow.
    const std::optional<PreviewImage::Facts> facts = PreviewImage::facts(png, button, again);
    if (!facts || !facts->size.isValid()) return;
    // The picture fills the 220 x 60 box in one direction and keeps its shape: 1000 x 200 becomes
    // 220 x 44, and 300 x 300 becomes 60 x 60. Small pictures are enlarged by the same rule.
    const QSizeF drawn = QSizeF(facts->size).scaled(QSizeF(220, 60), Qt::KeepAspectRatio);
    const PreviewImage::Shown picture =
        PreviewImage::picture(png, drawn, button->devicePixelRatioF(), button, again);
    // A picture that is not exact for this size is not used; the button keeps its empty face until
    // a later pass brings the exact one.
    if (!picture.exact || picture.image.isNull()) return;
    button->setIcon(QIcon(QPixmap::fromImage(picture.image)));
    button->setIconSize(drawn.toSize());
}

// The button is made without a parent; the header layout it is added to gives it one. The tooltip
// text also serves as the accessible name.
QToolButton* iconButton(const QString& name, const IconGlyph& glyph, QRgb colour, const QString& tooltip) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(MyIcon::toIcon(glyph, 24, QColor::fromRgba(colour)));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

QWidget* indentedLine(int indent) {
    QWidget* line = filledLine(palette::kPaleGrey);
    line->setContentsMargins(indent, 0, indent, 0);
    return line;
}

// A row that reacts to a press anywhere on it.
class TapRow : public QWidget {
public:
    explicit TapRow(std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on release, and only if the left button comes up inside the row, so a press can be
    // called off by sliding away from it.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

// A compact green check box and its text, in a row that taps as a whole.
QCheckBox* switchRow(QVBoxLayout* column, const QString& name, const QString& text,
                     std::function<void()> onTap, QLabel** label = nullptr) {
    // The same action goes to the row and to the box. The caption lets its mouse events pass to
    // the row, while the enabled box handles its own, so one tap runs the action once wherever it
    // lands.
    auto* row = new TapRow(onTap);
    row->setObjectName(name + QStringLiteral("Row"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 2, 10, 2);
    auto* box = new QCheckBox;
    box->setObjectName(name);
    box->setStyleSheet(
        QStringLiteral("QCheckBox::indicator:checked { background: %1; border: 1px solid %1; }")
            .arg(QColor::fromRgba(palette::kGreen).name()));
    // The box reports the tap; its shown value comes from the field at each state.
    QObject::connect(box, &QCheckBox::clicked, box, [box, onTap](bool) {
        // The box has already flipped itself when this runs, so it is flipped back before the
        // action is sent. A checked box that is clicked stays checked until showMode sets it from
        // the field's settings. Calling setChecked does not emit clicked, so this does not call
        // itself.
        box->setChecked(!box->isChecked());
        onTap();
    });
    auto* caption = new QLabel(text);
    QFont font = caption->font();
    font.setPixelSize(15);
    font.setWeight(QFont::Medium);
    caption->setFont(font);
    layout->addWidget(box);
    layout->addSpacing(8);
    layout->addWidget(caption, 1);
    column->addWidget(row);
    if (label) *label = caption;
    return box;
}

}  // namespace

// The field starts as the empty handle, so the button handlers have an object to read before
// showMode puts the selected field in its place.
FieldTosignSettings::FieldTosignSettings(QWidget* parent) : QWidget(parent), _field(PdfFieldHandle::empty()) {
    setObjectName(QStringLiteral("FieldTosignSettings"));
    // The overlay lets every press through except on the card.
    setAttribute(Qt::WA_NoSystemBackground);
    _card = new QWidget(this);
    _card->setObjectName(QStringLiteral("fieldSettingsCard"));
    _card->setAttribute(Qt::WA_StyledBackground);
    // The rule is tied to the card's object name; without that selector the border and rounding
    // would also be applied to the widgets inside the card.
    _card->setStyleSheet(QStringLiteral(
        "#fieldSettingsCard { background: white; border: 2px solid #e9e9e9; border-radius: 10px; }"));
    // This size is repeated in the mask in showMode. A larger card without a larger mask would be
    // cut off and would not take presses in the cut part.
    _card->setFixedSize(250, 250);
    buildOptions();
    buildPresets();
    hide();
}

FieldTosignSettings::~FieldTosignSettings() = default;

// Builds the face with the field's options. Its controls mostly send events to the workspace and
// do not change the field themselves; the new values come back through applyState and showMode.
// The typed reason is the exception, being written to the field directly. This face and the preset
// list occupy the same rectangle, and showMode makes one of them visible.
void FieldTosignSettings::buildOptions() {
    _options = new QWidget(_card);
    _options->setGeometry(0, 10, 250, 230);
    auto* column = new QVBoxLayout(_options);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(6, 0, 6, 0);
    auto* remove = iconButton(QStringLiteral("delete"), BrandImage::instance().iconMinus, palette::kGreen,
                              lt("mdl.field.settings.delete"));
    connect(remove, &QToolButton::clicked, this, [this] {
        // The field is read at the moment of the click, not when the button was built, so the
        // event names the field then shown. The empty key of a handle without a real field sends
        // nothing.
        if (_field && !_field->key.isEmpty())
            WorkspaceSeams::sendToWorkspace(std::make_shared<OnFieldRemoveEvent>(_field->key));
    });
    auto* complete = iconButton(QStringLiteral("complete"), BrandImage::instance().iconSign, palette::kGreen,
                                lt("mdl.field.settings.complete"));
    connect(complete, &QToolButton::clicked, this, [] {
        // The confirmation opens with choices made from the fields as they are now.
        OmniAuthentication::initValues();
        WorkspaceSeams::sendToWorkspace(std::make_shared<AuthenticationEvent>());
    });
    auto* close = iconButton(QStringLiteral("close"), BrandImage::instance().iconClose, palette::kBlue,
                             lt("mdl.field.settings.close"));
    connect(close, &QToolButton::clicked, this,
            [] { WorkspaceSeams::sendToWorkspace(std::make_shared<OnFieldHidePreferenceEvent>()); });
    header->addWidget(remove);
    header->addWidget(complete);
    header->addStretch();
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(indentedLine(0));

    _preset = new QPushButton(
        MyIcon::toIcon(BrandImage::instance().iconChange, 24, QColor::fromRgba(palette::kGreen)),
        lt("mdl.field.settings.change"));
    _preset->setObjectName(QStringLiteral("preset"));
    _preset->setFlat(true);
    _preset->setIconSize(QSize(24, 24));
    _preset->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 4px 10px; border: none; }"));
    connect(_preset, &QPushButton::clicked, this, [this] { nextPreset(); });
    column->addWidget(_preset);
    column->addWidget(indentedLine(10));
    _scale = switchRow(column, QStringLiteral("scale"), lt("mdl.field.settings.scale"),
                       [] { WorkspaceSeams::sendToWorkspace(std::make_shared<OnFieldScaleChangeEvent>()); });
    column->addWidget(indentedLine(10));
    _tsp = switchRow(
        column, QStringLiteral("tsp"), lt("mdl.field.settings.tsp"),
        [] {
            // Needed although showMode disables the box: the row around it stays enabled and still
            // reacts to a tap, which must not change the setting when time stamps are disabled.
            if (Signer::instance().perm.disabledTimestamp()) return;
            WorkspaceSeams::sendToWorkspace(std::make_shared<OnFieldTspChangeEvent>());
        },
        &_tspText);
    column->addWidget(indentedLine(10));
    _reason = switchRow(column, QStringLiteral("reason"), lt("mdl.field.settings.reason"), [] {
        WorkspaceSeams::sendToWorkspace(std::make_shared<OnFieldReasonChangeEvent>());
    });
    _reasonText = new QLineEdit;
    _reasonText->setObjectName(QStringLiteral("reasonText"));
    _reasonText->setMaxLength(kReasonMax);
    _reasonText->setContextMenuPolicy(Qt::NoContextMenu);
    _reasonText->setStyleSheet(QStringLiteral("QLineEdit { background: white; padding: 4px 10px; }"));
    _reasonError = new QLabel;
    _reasonError->setObjectName(QStringLiteral("reasonError"));
    _reasonError->setStyleSheet(QStringLiteral("color: #a52d35; font-size: 11px;"));
    auto* reasonBox = new QVBoxLayout;
    reasonBox->setContentsMargins(16, 0, 8, 0);
    reasonBox->addWidget(_reasonText);
    reasonBox->addWidget(_reasonError);
    column->addLayout(reasonBox);
    column->addStretch();
    // textEdited reports only the user's typing. The setText call in showMode does not trigger it,
    // so filling the line from the field neither writes back nor brings up the error.
    connect(_reasonText, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Stored at every keystroke, so that a state arriving while the user types finds the same
        // text in the field and showMode leaves the line alone.
        if (_field) _field->fieldSettings.reasonText = text;
        // Spaces at either end do not count towards the minimum, though the stored text keeps
        // them. If the minimum were 3, "  ab " would count as 2 characters and show the error.
        const bool valid = text.trimmed().size() >= kReasonMin;
        _reasonError->setText(valid ? QString() : lt("mdl.field.settings.reason.short"));
        _reasonError->setVisible(!valid);
    });
    // Runs on Return or when the line loses focus, so the workspace gets one event for a finished
    // reason and not one for each key.
    connect(_reasonText, &QLineEdit::editingFinished, this, [this] {
        if (!_field) return;
        const QString text = _field->fieldSettings.reasonText;
        if (text.trimmed().size() < kReasonMin) return;  // a reason too short is not taken
        WorkspaceSeams::sendToWorkspace(std::make_shared<OnFieldReasonTextChangeEvent>(text));
    });
}

// Builds only the frame of the preset list: the header and an empty scroll area. The previews are
// made in showMode, because the presets and the one in use can differ each time. Back asks the
// workspace for the options again, while close asks it to hide the card.
void FieldTosignSettings::buildPresets() {
    _presets = new QWidget(_card);
    _presets->setGeometry(0, 10, 250, 230);
    auto* column = new QVBoxLayout(_presets);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    auto* back =
        iconButton(QStringLiteral("back"), BrandImage::instance().iconBack, palette::kBlue, QString());
    connect(back, &QToolButton::clicked, this,
            [] { WorkspaceSeams::sendToWorkspace(std::make_shared<OnFieldShowPreferenceEvent>()); });
    auto* close = iconButton(QStringLiteral("presetsClose"), BrandImage::instance().iconClose, palette::kBlue,
                             QString());
    connect(close, &QToolButton::clicked, this,
            [] { WorkspaceSeams::sendToWorkspace(std::make_shared<OnFieldHidePreferenceEvent>()); });
    header->addWidget(back);
    header->addStretch();
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(indentedLine(0));
    column->addSpacing(8);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    // The layout has to be on the list widget before setWidget is called; Qt does not show the
    // contents when it is added afterwards.
    _presetList = new QVBoxLayout(list);
    _presetList->setSpacing(12);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

// Brings the whole card in line with the mode and the selected field, and may be called again with
// the same mode. Without a selected field it hides, whatever mode was asked for. The options are
// refreshed in place, while the preset list is thrown away and built anew.
void FieldTosignSettings::showMode(FieldPopupMode mode) {
    _mode = mode;
    const auto selected = FieldsService::instance().getFieldSigningSelected();
    if (mode == FieldPopupMode::hidden || !selected) {
        hide();
        return;
    }
    _field = selected;
    if (parentWidget()) setGeometry(parentWidget()->rect());
    // Only the card takes the pointer: the overlay is as large as the page.
    setMask(QRegion(QRect(int(_field->popupPosition.left), int(_field->popupPosition.top + 80), 250, 250)));
    // The card must sit exactly where the mask was set. Both cut the position to whole pixels in
    // the same way: a popup at left 120.6 and top 300.4 puts them at 120 and 380.
    _card->move(int(_field->popupPosition.left), int(_field->popupPosition.top + 80));
    _options->setVisible(mode == FieldPopupMode::options);
    _presets->setVisible(mode == FieldPopupMode::presets);
    if (mode == FieldPopupMode::options) {
        const FieldSettings& settings = _field->fieldSettings;
        const bool disabled = Signer::instance().perm.disabledTimestamp();
        // With fewer than two presets there is nothing to change to.
        _preset->setEnabled(Signer::instance().signatureSettings.size() >= 2);
        _scale->setChecked(settings.scale);
        // A disabled time stamp is shown unchecked even when the field has it set; only the
        // display differs, the field's own setting is not touched.
        _tsp->setChecked(!disabled && settings.tsp);
        _tsp->setEnabled(!disabled);
        _tspText->setStyleSheet(disabled ? QStringLiteral("color: #9a9696;") : QString());
        _reason->setChecked(settings.reason);
        // Read before the visibility changes, so the line takes the focus only when it newly
        // appears and not at every state. It is asked relative to this overlay because plain
        // isVisible would be false while the overlay itself is hidden.
        const bool wasShown = _reasonText->isVisibleTo(this);
        _reasonText->setVisible(settings.reason);
        // Set only when different, since setText moves the cursor to the end and would disturb
        // someone typing in the middle.
        if (_reasonText->text() != settings.reasonText) _reasonText->setText(settings.reasonText);
        _reasonError->setVisible(false);
        show();
        raise();
        if (settings.reason && !wasShown) _reasonText->setFocus();
    } else {
        // takeAt only removes an item from the layout, so the preview and the item are deleted
        // separately. The stretch at the end has no widget, and deleting its null pointer has no
        // effect.
        while (QLayoutItem* item = _presetList->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const Signer& signer = Signer::instance();
        for (int i = 0; i < signer.signatureSettings.size(); ++i) {
            const auto preset = signer.getSignatureSettingsByIndex(i);
            // The preset the field already uses is not offered: with three presets and the second
            // in use, two previews appear.
            if (!preset || preset->key == _field->fieldSettings.key) continue;
            auto* preview = new QPushButton;
            preview->setObjectName(QStringLiteral("presetPreview"));
            preview->setFixedSize(230, 70);
            preview->setStyleSheet(
                QStringLiteral("QPushButton { border: 1px solid #e9e9e9; border-radius: 8px;"
                               " padding: 4px; background: white; }"));
            // A preset without a preference has no picture but still gets its button, which can be
            // chosen like the others.
            if (preset->preference) showPreview(preview, preset->preference->completeImage);
            // The click handler keeps its own copy of the key and does not hold on to the preset.
            const QString key = preset->key;
            connect(preview, &QPushButton::clicked, this, [this, key] { choosePreset(key); });
            _presetList->addWidget(preview);
        }
        _presetList->addStretch();
        show();
        raise();
    }
}

// The state named loading opens the options and choosing opens the preset list. Every state leads
// to a full showMode, so the card also follows changes to the field while its mode stays the same.
void FieldTosignSettings::applyState(const omni::SigningState& state) {
    switch (state.preferenceFieldState) {
        case omni::PreferenceFieldState::loading:
            return showMode(FieldPopupMode::options);
        case omni::PreferenceFieldState::choosing:
            return showMode(FieldPopupMode::presets);
        case omni::PreferenceFieldState::hidden:
            return showMode(FieldPopupMode::hidden);
    }
}

// Steps through the presets in a ring, with a counter that belongs to this card and not to the
// field. With three presets, 1 goes to 2, and 2 goes to 3, which wraps to 0. The check for an
// empty list comes first because the wrap would otherwise ask for index 0 of nothing.
void FieldTosignSettings::nextPreset() {
    const Signer& signer = Signer::instance();
    const int count = int(signer.signatureSettings.size());
    if (count < 1) return;
    _presetCounter += 1;
    if (_presetCounter >= count) _presetCounter = 0;
    const auto preset = signer.getSignatureSettingsByIndex(_presetCounter);
    if (preset) choosePreset(preset->key);
}

// Shared by the change button and the previews. The selected field is fetched again here, and
// without one nothing is changed or sent. The field gets its new preset before the event goes out,
// so whoever handles the event already finds it there.
void FieldTosignSettings::choosePreset(const QString& key) {
    const auto selected = FieldsService::instance().getFieldSigningSelected();
    if (!selected) return;
    selected->changePreference(key);
    WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesChoosedEvent>());
}

}  // namespace velmora::standalone
