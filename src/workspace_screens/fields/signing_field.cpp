// The signature field control and its gesture handles.
#include "workspace_screens/fields/signing_field.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include "core/bloc/launch.h"
#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "core/pdf/pdf_document_info.h"
#include "core/pdf/pdf_viewer_controller.h"
#include "core/utils/utils.h"
#include "model/documents/standalone/multidoc_document.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/events/dash_events.h"
#include "viewkit/widgets/drawn_once.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/preview_image.h"
#include "viewkit/widgets/view_helpers.h"

namespace velmora::standalone {

namespace fg = field_geometry;

namespace {

// The row over an envelope's frame at its full size: its label's and buttons' text, the buttons' icons,
// and where the buttons stand from the label's left.
constexpr int kLevelLabelPixels = 20;
constexpr int kLevelButtonPixels = 15;
constexpr int kLevelIconPixels = 30;
constexpr double kVerifyOffset = 50;
constexpr double kExtractOffset = 150;

const Logger& logger() {
    static const Logger instance(QStringLiteral("SigningField"));
    return instance;
}

int g_made = 0;

// The colour of a level's label by the lower-case extension of its envelope name.
QRgb levelColour(const QString& extension) {
    if (extension == QLatin1String("p7m")) return palette::kGreen;
    if (extension == QLatin1String("pdf")) return palette::kBrownRed;
    static const QStringList office{"doc", "docx", "xls", "xlsx", "zip"};
    if (office.contains(extension)) return palette::kBlue;
    return palette::kWarmGrey;
}

QString repeated(const QString& text, int times) {
    QString out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

QString colouredSpan(const QString& text, QRgb colour, int size, int weight) {
    return QStringLiteral("<span style=\"color:%1; font-size:%2px; font-weight:%3\">%4</span>")
        .arg(QColor::fromRgba(colour).name())
        .arg(size)
        .arg(weight)
        .arg(text.toHtmlEscaped());
}

// A rich hover text: translated parts in blue, the name between them in green.
QString richTooltip(const QString& before, const QString& name, const QString& after) {
    return QStringLiteral("<p style=\"line-height:150%\">") + colouredSpan(before, palette::kBlue, 14, 400) +
           colouredSpan(name, palette::kGreen, 15, 500) + colouredSpan(after, palette::kBlue, 14, 400) +
           QStringLiteral("</p>");
}

// A level's text button: an icon in blue and a green text.
QPushButton* levelButton(const IconGlyph& glyph, const QString& text, const QString& tooltip,
                         QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setIcon(MyIcon::toIcon(glyph, kLevelIconPixels, QColor::fromRgba(palette::kBlue)));
    button->setIconSize(QSize(kLevelIconPixels, kLevelIconPixels));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tooltip);
    button->setAccessibleName(text);
    QFont font = button->font();
    font.setPixelSize(kLevelButtonPixels);
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, QColor::fromRgba(palette::kGreen));
    button->setPalette(palette);
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 0 5px 0 0; "
                       "text-align: center; color: %1; }")
            .arg(QColor::fromRgba(palette::kGreen).name()));
    button->adjustSize();
    return button;
}

}  // namespace

// ---- ManipulatingDraw ----

ManipulatingDraw::ManipulatingDraw(DragAction drag, Action dragEnd, Action tap, Action tapUp, double width,
                                   double height, Qt::CursorShape cursor, std::optional<IconGlyph> icon,
                                   QWidget* parent)
    : QWidget(parent),
      _drag(std::move(drag)),
      _dragEnd(std::move(dragEnd)),
      _tap(std::move(tap)),
      _tapUp(std::move(tapUp)),
      _icon(std::move(icon)) {
    setObjectName(QStringLiteral("ManipulatingDraw"));
    setCursor(cursor);
    if (_icon)
        resize(35, 35);
    else
        resize(int(std::lround(fg::atLeastApplied(width))), int(std::lround(fg::atLeastApplied(height))));
}

void ManipulatingDraw::paintEvent(QPaintEvent*) {
    if (!_icon) return;  // an invisible box: its 3-pixel border is fully transparent
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(_icon->qfont(35));
    painter.setPen(QColor::fromRgba(palette::kGreen));
    painter.drawText(rect(), Qt::AlignCenter, _icon->text());
}

void ManipulatingDraw::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _pressed = true;
    _panning = false;
    _pressGlobal = event->globalPosition();
    event->accept();
}

void ManipulatingDraw::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressed) return QWidget::mouseMoveEvent(event);
    const QPointF global = event->globalPosition();
    if (!_panning) {
        if ((global - _pressGlobal).manhattanLength() < QApplication::startDragDistance()) return;
        // Pan start: the movement counts from where the pointer was pressed; every drag hides the popup.
        _panning = true;
        _initX = _pressGlobal.x();
        _initY = _pressGlobal.y();
        WorkspaceSeams::sendToWorkspace(std::make_shared<OnFieldHidePreferenceEvent>());
    }
    const double dx = global.x() - _initX;
    const double dy = global.y() - _initY;
    _initX = global.x();
    _initY = global.y();
    if (_drag) _drag(dx, dy);
}

void ManipulatingDraw::mouseReleaseEvent(QMouseEvent* event) {
    if (!_pressed || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    _pressed = false;
    if (_panning) {
        _panning = false;
        if (_dragEnd) _dragEnd();
        return;
    }
    // A tap: tap-up first, then tap. Either may lead to this widget being deleted later, never now.
    const Action tapUp = _tapUp;
    const Action tap = _tap;
    if (tapUp) tapUp();
    if (tap) tap();
}

// ---- SigningField ----

SigningField::SigningField(std::shared_ptr<PdfFieldHandle> handle, QString key, QWidget* parent)
    : QWidget(parent), _handle(std::move(handle)), _key(std::move(key)) {
    ++g_made;
    setObjectName(QStringLiteral("SigningField"));
    _zoom = _handle->zoomFactor > 0 ? _handle->zoomFactor : 1;
    const PdfFieldToView view = _handle->getFieldToView();
    _state.top = view.top();
    _state.left = view.left();
    _state.width = view.width();
    _state.height = view.height();
    _state.type = _handle->state;
    _state.fieldSettings = _handle->fieldSettings;
    build();
}

SigningField::~SigningField() {
    for (Satellite& satellite : _satellites) delete satellite.widget.data();
}

int SigningField::madeCount() {
    return g_made;
}

void SigningField::build() {
    switch (_state.type) {
        case MySignState::added:
            buildToSign();
            break;
        case MySignState::signed_:
            setCursor(Qt::PointingHandCursor);
            break;
        case MySignState::cmd:
            // The frame takes no taps; only the label and the buttons react.
            setAttribute(Qt::WA_TransparentForMouseEvents);
            buildLevel();
            break;
    }
}

void SigningField::buildToSign() {
    const QString centreTip = lt("mdl.field.signature.image.tooltip");
    _centreHasTooltip = !centreTip.isEmpty();
    _centre = new ManipulatingDraw(
        [this](double dx, double dy) { moveBy(dx, dy); },
        [this] {
            _carry = 0;
            WorkspaceSeams::sendToWorkspace(std::make_shared<OnFieldShowPreferenceEvent>());
        },
        // A click selects the field and then opens its options: the
        // selection's state comes first, so it does not close the card.
        [this] {
            selectField();
            showPopup();
        },
        {}, 0, 0, Qt::PointingHandCursor, std::nullopt, this);
    if (_centreHasTooltip) _centre->setToolTip(centreTip);

    const auto handleLayer = [this](FieldHandle which, Qt::CursorShape cursor) {
        auto* draw = new ManipulatingDraw([this, which](double dx, double dy) { resizeBy(which, dx, dy); },
                                          [] {}, {}, {}, 20, 20, cursor);
        draw->setProperty("layer", int(which));
        addSatellite(draw, {});
    };
    handleLayer(FieldHandle::topLeft, Qt::ArrowCursor);
    handleLayer(FieldHandle::top, Qt::SizeVerCursor);
    handleLayer(FieldHandle::topRight, Qt::ArrowCursor);
    handleLayer(FieldHandle::right, Qt::SizeHorCursor);
    handleLayer(FieldHandle::bottom, Qt::SizeVerCursor);
    handleLayer(FieldHandle::bottomLeft, Qt::ArrowCursor);
    handleLayer(FieldHandle::left, Qt::SizeHorCursor);
    auto* grip = new ManipulatingDraw([this](double dx, double dy) { resizeByGrip(dx, dy); }, [] {}, {}, {},
                                      20, 20, Qt::ArrowCursor, BrandImage::instance().iconResize);
    grip->setProperty("layer", 9);
    const QString gripTip = lt("mdl.field.resize.tooltip");
    if (!gripTip.isEmpty()) grip->setToolTip(gripTip);
    addSatellite(grip, {});
    refresh();
}

void SigningField::buildLevel() {
    const int i = _handle->level;
    const int levels = _handle->levels;
    QString name = _handle->levelName;
    if (const auto document = DocumentsStack::instance().getByKey(_handle->getDocKey()))
        name = document->name;
    const QString base = Utils::removeExtensions(name, QStringLiteral("p7m"));
    const bool envelope = i <= levels;
    const QString envelopeName = base + repeated(QStringLiteral(".p7m"), std::max(0, levels + 1 - i));
    const QString innerName = base + repeated(QStringLiteral(".p7m"), std::max(0, levels - i));
    const QString extension = Utils::getExtension(envelopeName);

    auto* label = new QLabel(extension.toUpper());
    label->setObjectName(QStringLiteral("levelLabel"));
    QFont font = label->font();
    font.setPixelSize(kLevelLabelPixels);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    label->setStyleSheet(
        QStringLiteral("color: %1;").arg(QColor::fromRgba(levelColour(extension.toLower())).name()));
    label->setCursor(Qt::WhatsThisCursor);
    label->setToolTip(
        envelope
            ? richTooltip(lt("verify.p7m.preview.level.1"), envelopeName, lt("verify.p7m.preview.level.2"))
            : richTooltip(lt("verify.p7m.content.level.1"), base, lt("verify.p7m.content.level.2")));
    label->adjustSize();
    addSatellite(label, {});
    if (!envelope) {
        placeLevel();
        return;
    }

    const QString key = _handle->key;
    auto* verify = levelButton(
        BrandImage::instance().iconVerified, lt("verify.p7m.preview.verify"),
        lt("verify.p7m.preview.verify.1") + envelopeName + lt("verify.p7m.preview.verify.2"), nullptr);
    verify->setObjectName(QStringLiteral("levelVerify"));
    connect(verify, &QPushButton::clicked, verify,
            [key] { WorkspaceSeams::sendToWorkspace(std::make_shared<OnSignedSelectEvent>(key, true)); });
    addSatellite(verify, {});

    auto* extract = levelButton(
        BrandImage::instance().iconExtract,
        lt("verify.p7m.preview.extract") + QLatin1Char(' ') + Utils::getExtension(innerName).toUpper(),
        lt("verify.p7m.preview.extract.1") + innerName + lt("verify.p7m.preview.extract.2"), nullptr);
    extract->setObjectName(QStringLiteral("levelExtract"));
    connect(extract, &QPushButton::clicked, extract,
            [key, i] { WorkspaceSeams::sendToWorkspace(std::make_shared<OnP7mExtractEvent>(key, i)); });
    addSatellite(extract, {});
    // The row's sizes at its full size, which the zoom scales down where the band is too small.
    _levelNatural = {label->size(), verify->size(), extract->size()};
    placeLevel();
}

void SigningField::placeLevel() {
    const double l = _state.left;
    const double t = _state.top;
    const double z = zoom();
    const bool content = _handle->level > _handle->levels;
    // The frames of the levels nest 50 page units apart, each line 3 pixels thick.
    const double frame = 50 * z;
    constexpr double kLine = 3;
    constexpr double kGap = 2;
    QWidget* label = nullptr;
    QWidget* verify = nullptr;
    QWidget* extract = nullptr;
    for (const Satellite& satellite : _satellites) {
        if (!satellite.widget) continue;
        const QString name = satellite.widget->objectName();
        if (name == QLatin1String("levelLabel")) label = satellite.widget;
        if (name == QLatin1String("levelVerify")) verify = satellite.widget;
        if (name == QLatin1String("levelExtract")) extract = satellite.widget;
    }
    // An envelope's row (its label, verify and extract) stands in the band between its frame's top line and
    // the next frame's outside it, within that frame's right line: drawn smaller where the zoom leaves the
    // band narrower or shorter than the row, so that no text touches a line at any zoom.
    double scale = 1;
    if (!content && extract) {
        const QSize labelSize = _levelNatural.value(0), verifySize = _levelNatural.value(1),
                    extractSize = _levelNatural.value(2);
        const double rowHeight = std::max({labelSize.height(), verifySize.height(), extractSize.height()});
        const double rowWidth = kExtractOffset + extractSize.width();
        const double roomHigh = frame - kLine - 2 * kGap;
        const double roomWide = _state.width + frame - kLine - kGap;
        if (rowHeight > 0 && rowWidth > 0)
            scale = std::clamp(std::min(roomHigh / rowHeight, roomWide / rowWidth), 0.1, 1.0);
    }
    if (std::abs(scale - _levelScale) > 1e-3) {
        _levelScale = scale;
        scaleLevelRow(scale);
    }
    for (Satellite& satellite : _satellites) {
        if (!satellite.widget) continue;
        QWidget* widget = satellite.widget;
        QPointF at;
        if (widget == label && content) {
            // The content's label stands up and left of it, inside the innermost envelope's frame and clear
            // of that frame's line, whatever the zoom.
            at = QPointF(std::max(l - 30, l - frame + 5), std::max(t - 40, t - frame + 5));
        } else if (widget == label || widget == verify || widget == extract) {
            // Each stands on the band's floor, just above its own frame's line.
            const double x = widget == label    ? 0
                             : widget == verify ? kVerifyOffset * scale
                                                : kExtractOffset * scale;
            at = QPointF(l + x, t - kGap - widget->height());
        }
        satellite.rect = QRectF(at, widget->size());
    }
    placeSatellites();
}

void SigningField::scaleLevelRow(double scale) {
    for (const Satellite& satellite : _satellites) {
        if (!satellite.widget) continue;
        QWidget* widget = satellite.widget;
        const QString name = widget->objectName();
        QFont font = widget->font();
        if (name == QLatin1String("levelLabel")) {
            font.setPixelSize(std::max(1, int(std::lround(kLevelLabelPixels * scale))));
        } else if (name == QLatin1String("levelVerify") || name == QLatin1String("levelExtract")) {
            font.setPixelSize(std::max(1, int(std::lround(kLevelButtonPixels * scale))));
            const int icon = std::max(1, int(std::lround(kLevelIconPixels * scale)));
            static_cast<QPushButton*>(widget)->setIconSize(QSize(icon, icon));
        } else {
            continue;
        }
        widget->setFont(font);
        widget->adjustSize();
    }
}

void SigningField::addSatellite(QWidget* widget, const QRectF& rect) {
    _satellites << Satellite{widget, rect};
    if (parentWidget()) widget->setParent(parentWidget());
    widget->setVisible(false);
    placeSatellites();
}

ManipulatingDraw* SigningField::layer(int index) const {
    if (index == 8) return _centre;
    for (const Satellite& satellite : _satellites)
        if (satellite.widget && satellite.widget->property("layer").toInt() == index)
            return qobject_cast<ManipulatingDraw*>(satellite.widget.data());
    return nullptr;
}

QList<QWidget*> SigningField::satellites() const {
    QList<QWidget*> out;
    for (const Satellite& satellite : _satellites)
        if (satellite.widget) out << satellite.widget.data();
    return out;
}

void SigningField::readAppearance() {
    // The picture the signing run stamps: read again whenever the field's options give another one (a
    // preset change replaces them). Until it is composed (on the pool) the field shows its box alone, and
    // it is drawn once the composition is there.
    const auto& preference = _handle->fieldSettings.preference;
    _appearanceBytes = preference ? preference->appearanceImage() : QByteArray();
    if (!_appearanceBytes.isEmpty() || !preference || _composing) return;
    _composing = true;
    QPointer<SigningField> self(this);
    launch(
        [](std::shared_ptr<SignaturePreference> composed, QPointer<SigningField> field) -> QCoro::Task<> {
            auto composing = composed->composedImage();
            co_await std::move(composing);
            if (!field) co_return;
            field->_composing = false;
            field->refresh();
        }(preference, self),
        logger(), QStringLiteral("FIELD.APPEARANCE"));
}

void SigningField::refresh() {
    if (_state.type == MySignState::signed_) {
        // A found signature shows only whether it is selected: it is painted again only when that changed
        // (a page of hundreds of them is not painted again at every state).
        if (_handle->isSelected() != _paintedSelected) update();
        return;
    }
    if (_state.type != MySignState::added) {
        update();
        return;
    }
    // The viewer keeps a control while its field stays on its page: what the field holds now is read
    // again (its options, its rectangle at the control's zoom).
    _state.fieldSettings = _handle->fieldSettings;
    const PdfFieldToView view = _handle->getFieldToView();
    _state.top = view.top();
    _state.left = view.left();
    _state.width = view.width();
    _state.height = view.height();
    readAppearance();
    const QList<FieldLayer> layers =
        fg::toSignLayers(_state.box(), _handle->isSelected(), _state.fieldSettings.scale);
    for (Satellite& satellite : _satellites) {
        satellite.rect = QRectF();
        const int index = satellite.widget ? satellite.widget->property("layer").toInt() : 0;
        for (const FieldLayer& layer : layers)
            if (layer.index == index) satellite.rect = layer.rect;
        // The grip's icon is drawn 35 pixels large from the layer's corner.
        if (index == 9 && !satellite.rect.isNull()) satellite.rect.setSize(QSizeF(35, 35));
    }
    if (_centre) {
        for (const FieldLayer& layer : layers)
            if (layer.index == 8)
                _centre->setGeometry(layer.rect.translated(-_state.left, -_state.top).toRect());
    }
    placeSatellites();
    update();
}

void SigningField::placeSatellites() {
    // The satellites stand where the page's pixels put them, relative to where the viewer put this control.
    const QPointF origin = QPointF(pos()) - QPointF(_state.left, _state.top);
    const bool shown = isVisible() && parentWidget();
    for (Satellite& satellite : _satellites) {
        if (!satellite.widget) continue;
        const bool wanted = shown && !satellite.rect.isNull();
        if (wanted) {
            satellite.widget->setGeometry(satellite.rect.translated(origin).toRect());
            satellite.widget->raise();
        }
        satellite.widget->setVisible(wanted);
    }
}

void SigningField::adoptSatellites() {
    for (Satellite& satellite : _satellites)
        if (satellite.widget && satellite.widget->parentWidget() != parentWidget())
            satellite.widget->setParent(parentWidget());
    placeSatellites();
}

bool SigningField::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange) adoptSatellites();
    return handled;
}

void SigningField::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    placeSatellites();
}

void SigningField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    followZoom();
    placeSatellites();
}

void SigningField::followZoom() {
    // The viewer scales the control with its page when it zooms: the zoom is the control's size against
    // the field's size in page units (the larger sides, so a turned page counts the same).
    const QRectF units = _handle->pageRect();
    const double unitSide = std::max(units.width(), units.height());
    // Not placed by the viewer yet: its size says nothing.
    if (unitSide <= 0 || width() <= 0 || !testAttribute(Qt::WA_Resized)) return;
    const double z = std::max(width(), height()) / unitSide;
    if (std::abs(z - _zoom) < 1e-3 * _zoom) return;
    _zoom = z;
    _handle->zoomFactor = z;
    const PdfFieldToView view = _handle->getFieldToView();
    _state.top = view.top();
    _state.left = view.left();
    _state.width = view.width();
    _state.height = view.height();
    // What stands around the field is placed again at the new zoom.
    if (_state.type == MySignState::added)
        refresh();
    else if (_state.type == MySignState::cmd)
        placeLevel();
}

void SigningField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeSatellites();
}

void SigningField::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    placeSatellites();
}

void SigningField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (_state.type) {
        case MySignState::added: {
            const QRectF box = QRectF(0, 0, _state.width, std::max(_state.height, fg::kMinDrawnHeight));
            const QRectF inner = box.adjusted(1.5, 1.5, -1.5, -1.5);
            QPainterPath path;
            path.addRoundedRect(inner, 5, 5);
            painter.save();
            painter.setOpacity(0.1);
            painter.fillPath(path, QColor::fromRgba(palette::kNearBlack));
            painter.restore();
            _stampDrawn = false;
            if (!_appearanceBytes.isEmpty()) {
                // Inside the border, not under it: the border is 3 pixels wide on the path. The picture at
                // this size is made on the pool; a picture of another size stands in meanwhile.
                const QRectF content = inner.adjusted(1.5, 1.5, -1.5, -1.5);
                QPointer<SigningField> self(this);
                const PreviewImage::Shown shown = PreviewImage::picture(_appearanceBytes, content.size(),
                                                                        devicePixelRatioF(), this, [self] {
                                                                            if (self) self->update();
                                                                        });
                _stampDrawn = shown.exact && !shown.image.isNull();
                if (!shown.image.isNull()) {
                    painter.save();
                    painter.setClipPath(path);
                    if (shown.exact)
                        painter.drawImage(content.topLeft(), shown.image);
                    else
                        painter.drawImage(content, shown.image);
                    painter.restore();
                }
            }
            const bool marked = _handle->isSelected() || _handle->isLastAdded();
            painter.setPen(QPen(QColor::fromRgba(marked ? palette::kBlue : palette::kWarmGrey), 3));
            painter.drawPath(path);
            break;
        }
        case MySignState::signed_: {
            _paintedSelected = _handle->isSelected();
            // Drawn once for all the controls of its size and colour (a page may hold a thousand), then
            // copied.
            const QRgb colour = _paintedSelected ? palette::kBlue : palette::kWarmGrey;
            paintDrawnOnce(painter, QStringLiteral("SigningField|signed|%1").arg(colour), size(),
                           devicePixelRatioF(), [&](QPainter& on) {
                               on.setRenderHint(QPainter::Antialiasing);
                               on.setOpacity(0.5);
                               on.setPen(QPen(QColor::fromRgba(colour), 2));
                               on.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
                           });
            break;
        }
        case MySignState::cmd: {
            if (_handle->level > _handle->levels) break;  // the content has no frame
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(QPen(QColor::fromRgba(palette::kGreen), 3));
            painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
            break;
        }
    }
}

void SigningField::mouseReleaseEvent(QMouseEvent* event) {
    if (_state.type == MySignState::signed_ && event->button() == Qt::LeftButton &&
        rect().contains(event->pos())) {
        WorkspaceSeams::sendToWorkspace(std::make_shared<OnSignedSelectEvent>(_handle->key, true));
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SigningField::storePosition() {
    const double z = zoom();
    _handle->position.setLTWH(_state.top / z, _state.left / z, _state.width / z, _state.height / z);
}

void SigningField::applyBox(const FieldBox& next) {
    const QPointF shift(next.left - _state.left, next.top - _state.top);
    _state.left = next.left;
    _state.top = next.top;
    _state.width = next.width;
    _state.height = next.height;
    storePosition();
    // Only this control and its satellites move and repaint.
    setGeometry(
        QRectF(QPointF(pos()) + shift, QSizeF(_state.width, std::max(_state.height, fg::kMinDrawnHeight)))
            .toRect());
    refresh();
}

void SigningField::withPages(std::function<void(const QList<QSizeF>&)> step) {
    std::shared_ptr<PdfViewerController> controller;
    try {
        controller = MultidocService::instance().getVistraSelectedController();
    } catch (const std::exception& e) {
        logger().fine(QStringLiteral("FIELD.NO.VIEWER|") + QString::fromUtf8(e.what()));
        return;
    }
    if (!controller) return;
    QPointer<SigningField> self(this);
    controller->runWhenLoaded([self, step = std::move(step)](const PdfDocumentInfo& info) {
        if (!self) return;
        QList<QSizeF> pages;
        for (const PdfPageInfo& page : info.pages) pages << page.size;
        step(pages);
    });
}

void SigningField::resizeBy(FieldHandle which, double dx, double dy) {
    const auto apply = [this, which, dx, dy](const QSizeF& page) {
        if (auto next = fg::resize(which, _state.box(), dx, dy, zoom(), page)) applyBox(*next);
    };
    if (!fg::needsPageSize(which)) return apply(QSizeF());
    withPages([this, apply](const QList<QSizeF>& pages) {
        const int p = _handle->position.page();
        if (p >= 1 && p <= pages.size()) apply(pages[p - 1]);
    });
}

void SigningField::resizeByGrip(double dx, double dy) {
    withPages([this, dx, dy](const QList<QSizeF>& pages) {
        const int p = _handle->position.page();
        if (p < 1 || p > pages.size()) return;
        if (auto next =
                fg::resizeByGrip(_state.box(), dx, dy, zoom(), pages[p - 1], _state.fieldSettings.scale))
            applyBox(*next);
    });
}

void SigningField::moveBy(double dx, double dy) {
    const FieldsService::Handle selected = FieldsService::instance().getFieldSigningSelected();
    if (!selected || selected->key != _handle->key)
        WorkspaceSeams::sendToWorkspace(std::make_shared<OnFieldSelectEvent>(_handle->key));
    withPages([this, dx, dy](const QList<QSizeF>& pages) {
        if (_pageChangedInDrag) return;  // the field waits on its new page for the overlays to be built again
        fg::MoveInput input;
        input.box = _state.box();
        input.dx = dx;
        input.dy = dy;
        input.z = zoom();
        input.page = _handle->position.page();
        input.pages = pages;
        input.upThreshold = _centreHasTooltip ? fg::kUpThresholdWithTooltip : fg::kUpThresholdPlain;
        input.carry = _carry;
        const fg::MoveResult result = fg::move(input);
        _carry = result.carry;
        if (result.pageChanged) {
            _handle->changePage(result.page);
            MultidocService::instance().currentPage = result.page;
            _pageChangedInDrag = true;
        }
        applyBox(result.box);
        launch(_handle->setWPosition(), logger(), QStringLiteral("setWPosition"));
        if (result.pageChanged) {
            // The field now belongs to another page: the viewer builds its overlays again once this
            // pointer report is over (which ends this control and its drag).
            const QString docKey = _handle->getDocKey();
            QTimer::singleShot(0, qApp, [docKey] { MultidocService::instance().refreshOverlays(docKey); });
        }
    });
}

void SigningField::selectField() {
    const FieldsService::Handle selected = FieldsService::instance().getFieldSigningSelected();
    if (selected && selected->key == _handle->key) return;
    WorkspaceSeams::sendToWorkspace(std::make_shared<OnFieldSelectEvent>(_handle->key));
}

void SigningField::showPopup() {
    launch(_handle->setWPosition(), logger(), QStringLiteral("setWPosition"));
    WorkspaceSeams::sendToWorkspace(std::make_shared<OnFieldShowPreferenceEvent>());
}

QWidget* SigningFieldFactory::createSigningField(PdfFieldHandle& handle) {
    return new SigningField(handle.shared_from_this(), handle.controlKey);
}

}  // namespace velmora::standalone
