// The preset editor's lists.
#include "workspace_screens/preset_editor/tabs_component.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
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
      _image(QImage::fromData(png)),
      _imageSize(imageSize),
      _border(border),
      _veiled(veiled),
      _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
}

void PreviewBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame =
        QRectF(rect()).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0);
    QPainterPath path;
    path.addRoundedRect(frame, kRadius, kRadius);
    painter.fillPath(path, Qt::white);
    if (!_image.isNull()) {
        // The image keeps its proportions inside its area, centred.
        const QSizeF area = _imageSize.isValid() ? QSizeF(_imageSize) : frame.size() - QSizeF(12, 12);
        QSizeF drawn = QSizeF(_image.size()).scaled(area, Qt::KeepAspectRatio);
        const QPointF origin = frame.center() - QPointF(drawn.width() / 2, drawn.height() / 2);
        painter.drawImage(origin, PreviewImage::scaled(_image, drawn, devicePixelRatioF()));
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
    const bool changed = _signer.selected.changed;
    for (const auto& preset : _signer.signatureSettings) {
        const QRgb border = preset->key == _signer.selectedPrefKey ? kCurrent : changed ? kChanged : kPlain;
        const QString key = preset->key;
        auto* box = new PreviewBox(preset->preference->completeImage, QSize(), border, false, [key] {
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
