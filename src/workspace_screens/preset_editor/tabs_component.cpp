// The preset editor's lists.
#include "workspace_screens/preset_editor/tabs_component.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "model/signer/standalone/signer.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/events/dash_events.h"
#include "viewkit/widgets/preview_image.h"

namespace velmora::standalone::pref {

namespace {

constexpr int kBorder = 3;
constexpr int kRadius = 8;

}  // namespace

PreviewBox::PreviewBox(QByteArray png, QSize imageSize, QRgb border, bool veiled, std::function<void()> onTap,
                       QWidget* parent)
    : QFrame(parent),
      _png(std::move(png)),
      _imageSize(imageSize),
      _border(border),
      _veiled(veiled),
      _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
}

void PreviewBox::setBorder(QRgb border) {
    if (border == _border) return;
    _border = border;
    update();
}

bool PreviewBox::hasImage() const {
    const std::optional<PreviewImage::Facts> facts = PreviewImage::facts(_png, nullptr, {});
    return facts && facts->size.isValid();
}

void PreviewBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame =
        QRectF(rect()).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0);
    QPainterPath path;
    path.addRoundedRect(frame, kRadius, kRadius);
    painter.fillPath(path, Qt::white);
    // The image keeps its proportions inside its area, centred: its size comes from the pool, and so does
    // its picture at that size; this paint only draws what is there.
    QPointer<PreviewBox> self(this);
    const auto repaint = [self] {
        if (self) self->update();
    };
    if (const std::optional<PreviewImage::Facts> facts = PreviewImage::facts(_png, this, repaint);
        facts && facts->size.isValid()) {
        const QSizeF area = _imageSize.isValid() ? QSizeF(_imageSize) : frame.size() - QSizeF(12, 12);
        const QSizeF drawn = QSizeF(facts->size).scaled(area, Qt::KeepAspectRatio);
        const QRectF target(frame.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
        const PreviewImage::Shown shown =
            PreviewImage::picture(_png, drawn, devicePixelRatioF(), this, repaint);
        if (shown.exact)
            painter.drawImage(target.topLeft(), shown.image);
        else if (!shown.image.isNull())
            painter.drawImage(target, shown.image);
    }
    if (_veiled) {
        QColor veil = QColor::fromRgba(TabsComponent::kLayoutOther);
        veil.setAlphaF(0.7);
        painter.fillPath(path, veil);
    }
    painter.setPen(QPen(QColor::fromRgba(_border), kBorder));
    painter.drawPath(path);
}

void PreviewBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && _onTap) _onTap();
}

TabsComponent& TabsComponent::instance() {
    static TabsComponent component(Signer::instance());
    return component;
}

QWidget* TabsComponent::buildListPreviewPreference() const {
    if (_signer.signatureSettings.isEmpty()) return nullptr;
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("PresetPreviewList"));
    list->setFixedWidth(220);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (const auto& preset : _signer.signatureSettings) {
        const QString key = preset->key;
        auto* box =
            new PreviewBox(preset->preference->completeImage, QSize(), listBorder(*preset), false, [key] {
                // A changed working copy keeps its preset until it is saved or restored.
                if (Signer::instance().selected.changed) return;
                WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesSelectingEvent>(key));
            });
        box->setObjectName(QStringLiteral("PresetPreview-") + key);
        box->setFixedHeight(70);
        column->addWidget(box);
    }
    return list;
}

QRgb TabsComponent::listBorder(const SignatureSettings& preset) const {
    return preset.key == _signer.selectedPrefKey ? kCurrent : _signer.selected.changed ? kChanged : kPlain;
}

QWidget* TabsComponent::buildSelectecPref(SignatureLayout layout) const {
    const auto current = _signer.getSelectedSettings();
    const bool isCurrent = current && current->preference->layout == layout;
    const std::optional<QByteArray> preview = _signer.getPreviewByKey(layout);
    auto* cell = new PreviewBox(
        preview.value_or(QByteArray()), QSize(100, 30), isCurrent ? kLayoutCurrent : kLayoutOther, !isCurrent,
        [layout, isCurrent] {
            const auto working = Signer::instance().selected.workingCopy;
            if (!isCurrent && !working->editable) return;
            WorkspaceSeams::sendToWorkspace(std::make_shared<OnPreferencesLayoutEvent>(layout));
        });
    cell->setObjectName(QStringLiteral("LayoutCell-") + signatureLayoutName(layout));
    cell->setFixedHeight(80);
    return cell;
}

}  // namespace velmora::standalone::pref
