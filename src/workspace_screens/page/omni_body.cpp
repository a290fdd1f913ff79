#include "workspace_screens/page/omni_body.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "core/bloc/state_applier.h"
#include "core/brand/abstract_color.h"
#include "core/localization/locale_service.h"
#include "model/documents/standalone/vistra_handle.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/multidoc_service.h"
#include "viewkit/widgets/dual_ring_spinner.h"
#include "viewkit/widgets/my_text.h"
#include "workspace_model/state/omni_onboarding.h"

namespace velmora::standalone {

namespace {

constexpr QRgb kDashGrey = 0xFF757575;
// The widget a viewer belonged to before a body borrowed it (none for a viewer without a parent).
constexpr const char* kViewerOwner = "velmoraViewerOwner";

// The local files of a drag's URL list; other URLs are left out.
QStringList localFiles(const QMimeData* mime) {
    QStringList files;
    if (!mime || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty()) files << url.toLocalFile();
    return files;
}

// The drop zone's inner box: a light panel in a dashed frame that answers a click.
class DashedBox : public QWidget {
public:
    DashedBox(std::function<void()> onClick, QWidget* parent)
        : QWidget(parent), _onClick(std::move(onClick)) {
        setFixedHeight(200);
        setCursor(Qt::DragCopyCursor);
        setContentsMargins(4, 4, 4, 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill(palette::kOffWhite);
        fill.setAlpha(246);
        QPen pen{QColor(kDashGrey), 2};
        pen.setDashPattern({2.5, 2.5});  // in pen widths: dashes and gaps of 5 pixels
        painter.setPen(pen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onClick();
    }

private:
    std::function<void()> _onClick;
};

}  // namespace

// ----- OmniDrag

OmniDrag::OmniDrag(std::shared_ptr<OmniStates> bloc, MyScreenMediaType widthClass, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("omniDrag"));
    setAcceptDrops(true);
    const bool small = widthClass == MyScreenMediaType::xs;
    auto* layout = new QVBoxLayout(this);
    if (small)
        layout->setContentsMargins(45, 45, 45, 45);
    else
        layout->setContentsMargins(20, 0, 20, 0);
    _box = new DashedBox(
        [this] {
            if (OmniOnboarding::active || !_bloc) return;
            _bloc->add<OnUploadEvent>();
        },
        this);
    auto* boxLayout = new QVBoxLayout(_box);
    _text = MyText::titleMedium(LocaleService::translate(small ? QStringLiteral("body.drag.documents.mobile")
                                                               : QStringLiteral("body.drag.documents")),
                                {.textAlign = Qt::AlignCenter, .maxLines = 1});
    boxLayout->addWidget(_text);
    layout->addStretch();
    layout->addWidget(_box);
    layout->addStretch();
}

void OmniDrag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // On small windows the grey panel lies inside the 45-pixel margin.
    const QMargins m = layout()->contentsMargins();
    const QRect panel = m.top() > 0 ? rect().marginsRemoved(m) : rect();
    painter.fillRect(panel, QColor(palette::kLightGrey));
}

void OmniDrag::dragEnterEvent(QDragEnterEvent* event) {
    if (!localFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void OmniDrag::dragMoveEvent(QDragMoveEvent* event) {
    if (!localFiles(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void OmniDrag::dropEvent(QDropEvent* event) {
    const QStringList files = localFiles(event->mimeData());
    if (files.isEmpty() || OmniOnboarding::active || !_bloc) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    _bloc->add<OnDragEvent>(DropDetails{files, event->position()});
}

// ----- LoadingCenter

LoadingCenter::LoadingCenter(std::shared_ptr<OmniStates> bloc, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("loadingCenter"));
    // Only the box takes the pointer; the rest of the area lets it through to the documents.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _box = new QWidget(this);
    _box->setFixedSize(250, 250);
    _box->setAutoFillBackground(true);
    QPalette palette = _box->palette();
    palette.setColor(QPalette::Window, QColor(palette::kLightGrey));
    _box->setPalette(palette);
    auto* layout = new QVBoxLayout(_box);
    layout->setAlignment(Qt::AlignCenter);
    _count = MyText::labelLarge(QString(), {.color = QColor(Qt::white), .textAlign = Qt::AlignCenter});
    QColor spin(palette::kGreen);
    spin.setAlpha(246);
    auto* spinner = new DualRingSpinner(spin, 70, 7, 1200);
    layout->addWidget(_count, 0, Qt::AlignHCenter);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    _box->hide();
    if (_bloc) {
        _applier = new StateApplier(
            _bloc.get(), [this] { applyState(); }, this);
        _applier->applyNow();
    }
}

bool LoadingCenter::showing() const {
    return !_box->isHidden();
}

QString LoadingCenter::countText() const {
    return _count->text();
}

void LoadingCenter::applyState() {
    const auto& state = _bloc->state();
    const bool waiting = state && state->name() == QLatin1String("LoadingState") &&
                         state->stateType == omni::OmniStateType::waiting;
    if (waiting) {
        const DocumentsStack& stack = DocumentsStack::instance();
        // The placeholder is not counted.
        _count->setContent(
            QStringLiteral("%1 / %2").arg(stack.numRenderedDoc()).arg(stack.numActiveDoc() - 1));
    }
    _box->setVisible(waiting);
}

void LoadingCenter::resizeEvent(QResizeEvent*) {
    _box->move((width() - 250) / 2, (height() - 250) / 2);
}

// ----- DocumentFailure

DocumentFailure::DocumentFailure(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("documentFailure"));
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor::fromRgba(palette::kLightGrey));
    setPalette(grey);
    _page = new QWidget(this);
    _page->setObjectName(QStringLiteral("failurePage"));
    _page->setAutoFillBackground(true);
    QPalette white = _page->palette();
    white.setColor(QPalette::Window, Qt::white);
    _page->setPalette(white);
    auto* column = new QVBoxLayout(_page);
    column->setContentsMargins(32, 32, 32, 32);
    column->addStretch(2);
    _code = new QLabel(_page);
    _code->setObjectName(QStringLiteral("failureCode"));
    _code->setAlignment(Qt::AlignCenter);
    QFont bold = _code->font();
    bold.setPixelSize(22);
    bold.setWeight(QFont::Bold);
    _code->setFont(bold);
    _code->setStyleSheet(QStringLiteral("color: #a52d35;"));
    _text = new QLabel(_page);
    _text->setObjectName(QStringLiteral("failureText"));
    _text->setAlignment(Qt::AlignCenter);
    _text->setWordWrap(true);
    QFont plain = _text->font();
    plain.setPixelSize(15);
    _text->setFont(plain);
    _text->setStyleSheet(QStringLiteral("color: #333333;"));
    column->addWidget(_code);
    column->addSpacing(12);
    column->addWidget(_text);
    column->addStretch(3);
    hide();
}

void DocumentFailure::setCode(const QString& code) {
    _codeText = code;
    _code->setText(code);
    _text->setText(LocaleService::translate(QStringLiteral("omni.document.failure.") + code));
    fitCode();
}

void DocumentFailure::resizeEvent(QResizeEvent*) {
    // A portrait page as high as the area allows, with the viewer's margin of 8 around it.
    const int height = std::max(0, this->height() - 16);
    const int width = std::min(std::max(0, this->width() - 16), height * 210 / 297);
    _page->setGeometry((this->width() - width) / 2, 8, width, height);
    // A narrow page keeps less margin, so that its text keeps its room.
    const int margin = std::clamp(width / 10, 8, 32);
    _page->layout()->setContentsMargins(margin, 32, margin, 32);
    fitCode();
}

void DocumentFailure::fitCode() {
    // The code is one word: on a narrow page it is drawn smaller rather than cut.
    const QMargins margins = _page->layout()->contentsMargins();
    const int room = _page->width() - margins.left() - margins.right();
    QFont font = _code->font();
    font.setPixelSize(22);
    while (font.pixelSize() > 10 && QFontMetrics(font).horizontalAdvance(_codeText) > room)
        font.setPixelSize(font.pixelSize() - 1);
    _code->setFont(font);
}

// ----- OmniBody

OmniBody::OmniBody(std::shared_ptr<OmniStates> bloc, MyScreenMediaType widthClass, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)), _widthClass(widthClass) {
    setObjectName(QStringLiteral("omniBody"));
    _drag = new OmniDrag(_bloc, _widthClass, this);
    _drag->hide();
    _failure = new DocumentFailure(this);
    if (_bloc)
        _applier = new StateApplier(
            _bloc.get(), [this] { applyState(); }, this);
    showSelected();
}

OmniBody::~OmniBody() {
    // The viewer goes back to its handle before the area goes.
    display(nullptr);
}

QWidget* OmniBody::viewerOwner(const QWidget* viewer) {
    return qobject_cast<QWidget*>(viewer->property(kViewerOwner).value<QObject*>());
}

void OmniBody::applyState() {
    const auto& state = _bloc->state();
    // A removed document or a new layout changes what the area shows.
    if (state && state->layoutType == omni::OmniLayoutType::changing) showSelected();
}

void OmniBody::setActive(bool active) {
    _active = active;
    if (active)
        showSelected();
    else
        display(nullptr);
}

void OmniBody::showSelected() {
    if (!_active) return;
    QWidget* next = nullptr;
    try {
        MultidocService& service = MultidocService::instance();
        const int index = service.getDocSelected();
        const auto document = DocumentsStack::instance().get(index);
        if (!document || !document->isReal) {
            if (DocumentsStack::instance().isEmpty()) next = _drag;
        } else if (document->isUnreadablePdf()) {
            _failure->setCode(*document->viewFailure);
            next = _failure;
        } else if (const auto handle = service.getHandle(index)) {
            next = handle->viewer();
        }
    } catch (const std::exception&) {
        next = nullptr;  // the area never fails: it stays empty
    }
    display(next);
}

void OmniBody::display(QWidget* widget) {
    // Each arrangement has its own body and a viewer lives in one of them at a time, so the body of
    // another arrangement may have taken the viewer meanwhile: only a widget still here and shown is kept
    // as it is, and what another body took is no longer this one's to hide or give back.
    if (_shown == widget && widget && widget->parentWidget() == this && !widget->isHidden()) {
        widget->setGeometry(rect());
        return;
    }
    if (_shown && _shown != widget && _shown->parentWidget() == this) {
        _shown->hide();
        if (_shown != _drag && _shown != _failure) _shown->setParent(viewerOwner(_shown));
    }
    _shown = widget;
    if (!widget) return;
    if (widget != _drag && widget != _failure && widget->parentWidget() != this) {
        // The owner is remembered once, when a body first borrows the viewer, and not taken from a body
        // that borrowed it before.
        if (!widget->property(kViewerOwner).isValid())
            widget->setProperty(kViewerOwner, QVariant::fromValue<QObject*>(widget->parentWidget()));
        widget->setParent(this);
    }
    widget->setGeometry(rect());
    widget->show();
}

void OmniBody::resizeEvent(QResizeEvent*) {
    if (_shown) _shown->setGeometry(rect());
}

void OmniBody::showEvent(QShowEvent*) {
    if (_initSent || !_bloc) return;
    _initSent = true;
    // Once the area has its first layout, the controller starts loading what waits.
    QMetaObject::invokeMethod(
        this, [bloc = _bloc] { bloc->add<OnInitEvent>(UploadingStatusType::waiting); }, Qt::QueuedConnection);
}

}  // namespace velmora::standalone
