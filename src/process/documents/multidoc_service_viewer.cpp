// The viewer of one process document and what lies over it: a field view per field on each page, the
// driver arrow painted beside the selected field to sign, the page scroll thumb and the wizard button.
#include <QFont>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <functional>
#include <utility>

#include "core/brand/abstract_color.h"
#include "core/brand/app_fonts.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/pdf/pdf_viewer_factory.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/progress/process/global_signing_state.h"
#include "model/signer/process/signer_bean.h"
#include "model/signing_service/tarvos_exception.h"
#include "process/controller/signer_event.h"
#include "process/controller/signer_event_sink.h"
#include "process/documents/multidoc_service.h"
#include "process/documents/stack_service.h"
#include "process/documents/wizard_button_factory.h"
#include "process/fields/field_view_factory.h"

namespace velmora::process {
namespace {

const Logger& logger() {
    static const Logger l(QStringLiteral("MultidocService"));
    return l;
}

// The label shape pointing right, of the Material Icons font.
constexpr char32_t kArrowGlyph = 0xE892;

// What the callbacks of one viewer know: its stack index and its document, and the viewer itself once
// made. A viewer that was replaced (or whose document left the stack) does nothing any more.
struct ViewerBuild {
    int index = 0;
    std::weak_ptr<VelmoraDocument> document;
    PdfViewerController* controller = nullptr;
    // The load's outcome when it came before the viewer was attached.
    std::function<void()> early;

    std::shared_ptr<VelmoraDocument> current() const {
        std::shared_ptr<VelmoraDocument> d = document.lock();
        if (!d || !d->vistraHandle || !controller || d->vistraHandle->controller.get() != controller)
            return nullptr;
        return d;
    }
};

// Lays a field out with its page at the zoom: the painted rectangle in view pixels from the page's
// top-left corner. A case field's first layout only takes its page rectangle (painted at scale 1), so
// it is laid out once more to be painted at the zoom.
void layOut(FieldBean& field, const PdfPageInfo& page, double zoom) {
    PdfFieldAppearance& appearance = field.fieldAppearance();
    const bool firstOfCase =
        field.state == FieldState::todo && appearance.position.action != PositionAction::moved;
    const PageRotation rotation = pageRotationOf(page.rotation);
    const double height = page.size.height();
    const double width = page.size.width();
    appearance.renderingPage(rotation, field.state, height, width, zoom);
    if (firstOfCase) appearance.renderingPage(rotation, field.state, height, width, zoom);
}

// The painted rectangle in page units of the page as shown, laid out again when the zoom changed.
QRectF overlayRect(FieldBean& field, const PdfPageInfo& page, double zoom) {
    if (field.fieldAppearance().zoom != zoom) layOut(field, page, zoom);
    const PdfFieldPosition& p = field.fieldAppearance().position;
    return QRectF(p.paintX / zoom, p.paintY / zoom, p.paintW / zoom, p.paintH / zoom);
}

QList<PdfPageOverlay> pageOverlays(const ViewerBuild& build, const PdfPageInfo& page) {
    const std::shared_ptr<VelmoraDocument> document = build.current();
    if (!document) return {};
    const double zoom = build.controller->transformation().m11();
    FieldService& fields = FieldService::instance();
    const QString pageKey = PdfPageBean::buildKey(build.index, document->fileName, page.number);
    PdfPageBean* bean = fields.getPdfPageBean(pageKey);
    const bool found = bean != nullptr;
    if (bean) {
        bean->setRotation(pageRotationOf(page.rotation));
    } else {
        fields.addPdfPageBean(PdfPageBean::real(build.index, document->fileName, page.number));
    }
    try {
        QList<PdfPageOverlay> overlays;
        FieldViewFactory* views = FieldViewFactory::installed();
        for (const FieldService::Field& field : fields.getField(pageKey)) {
            // A signed field is laid out when its view is made: a page of a thousand is not laid out (nor
            // logged) in one turn.
            const bool signedField = field->state == FieldState::completed;
            if (!signedField) layOut(*field, page, zoom);
            if (!views) continue;
            PdfViewerController* controller = build.controller;
            PdfPageOverlay overlay{nullptr,
                                   [field, page, controller] {
                                       return overlayRect(*field, page, controller->transformation().m11());
                                   },
                                   views->outset()};
            // The views of signed fields (a thousand on some pages) are made by the viewer a few at a
            // time; those of the fields to sign and of one being placed at once.
            overlay.make = [field, page, controller, signedField]() -> QWidget* {
                FieldViewFactory* factory = FieldViewFactory::installed();
                if (!factory) return nullptr;
                if (signedField) layOut(*field, page, controller->transformation().m11());
                return factory->createFieldView(field, nullptr);
            };
            overlay.makeAtOnce = !signedField;
            // A signed field's view stays over its page while the same field object is listed (a rebuild
            // that finds the signature where it was keeps the object); a field made anew, or one to sign,
            // whose state its view reads when made, gets a new view. The object's address tells it apart
            // from an earlier one of the same key: the view kept holds its field, so no other field can
            // have that address meanwhile.
            if (signedField)
                overlay.key = field->key + QLatin1Char('|') +
                              QString::number(reinterpret_cast<quintptr>(field.get()), 16);
            overlays << overlay;
        }
        if (overlays.isEmpty())
            VLOG_FINE(logger(),
                      QStringLiteral("PAGE.OVERLAYS.BUILDER: %1|%2,%3|%4x%5|%6|PK: %7|%8|N.F.:0")
                          .arg(page.number)
                          .arg(build.controller->pageRect(page.number).left())
                          .arg(build.controller->pageRect(page.number).top())
                          .arg(page.size.width())
                          .arg(page.size.height())
                          .arg(zoom)
                          .arg(pageKey, found ? QStringLiteral("FOUND") : QStringLiteral("NOT.FOUND")));
        return overlays;
    } catch (const std::exception& e) {
        VLOG_FINE(logger(), QStringLiteral("PAGE.OVERLAYS.BUILDER.ERROR ") + pageKey + "|" +
                                QString::fromUtf8(e.what()));
        throw;
    }
}

// The driver arrow beside the selected field to sign of this page: a green label shape pointing right
// with "sign" (or "next" once confirmed) in it, 80 pixels on screen at every zoom, at the horizontal
// place of the zoom step and 20 pixels above the field's top edge. Its place is kept for the hit test.
void paintDrivers(const ViewerBuild& build, QPainter& painter, const QRectF& pageRect,
                  const PdfPageInfo& page) {
    ProcessConf& conf = SignerBean::instance().processConf;
    if (!conf.fieldDrive) return;
    const std::shared_ptr<VelmoraDocument> document = build.current();
    // Only the shown document leads the signer.
    if (!document || StackService::instance().selectedKey != document->key) return;
    FieldService& fields = FieldService::instance();
    const QString pageKey = PdfPageBean::buildKey(document->index, document->fileName, page.number);
    for (const FieldService::Field& field : fields.getField(pageKey)) {
        const PdfFieldAppearance& appearance = field->fieldAppearance();
        if (appearance.position.page != page.number || field->state != FieldState::todo ||
            !fields.isFieldSelected(field->key))
            continue;
        // Painted where the field lies at the viewer's zoom now.
        overlayRect(*field, page, build.controller->transformation().m11());
        const QString label =
            LocaleService::translate(field->confirmed ? QStringLiteral("v3.command.wizard.next.btm")
                                                      : QStringLiteral("v3.command.wizard.sign.btm"));
        const double z = appearance.zoom;
        const double x = conf.driverOffsets[conf.zoomIndex];
        const double y = pageRect.top() + (appearance.position.paintY - 20) / z;
        conf.setFieldDrive(document->index, page.number, x, y);

        // Drawn in screen pixels from the arrow's top-left corner.
        painter.save();
        painter.translate(x, y);
        painter.scale(1 / z, 1 / z);
        QFont glyphFont(AppFonts::family(QStringLiteral("MaterialIcons")));
        glyphFont.setPixelSize(80);
        painter.setFont(glyphFont);
        painter.setPen(QColor::fromRgba(palette::kGreen));
        painter.setLayoutDirection(Qt::LeftToRight);
        painter.drawText(QRectF(0, 0, 80, 80), Qt::AlignLeft | Qt::AlignTop,
                         QString::fromUcs4(&kArrowGlyph, 1));
        QFont textFont = painter.font();
        textFont.setFamily(QFont().family());
        textFont.setPixelSize(22);
        textFont.setWeight(QFont::Normal);
        textFont.setItalic(false);
        painter.setFont(textFont);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(10, 25, 80, 80), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label);
        painter.restore();
    }
}

// A pointer-down on the driver arrow (strictly inside its 85 by 65 pixels at the arrow's last painted
// place) jumps to the next field to sign.
void hitDriverArrow(const ViewerBuild& build, QPointF local) {
    if (!build.current()) return;
    const ProcessConf& conf = SignerBean::instance().processConf;
    const double z = build.controller->transformation().m11();
    const QRectF visible = build.controller->visibleRect();
    const double px = visible.left() + local.x() / z;
    const double py = visible.top() + local.y() / z;
    if (conf.driveX < px && px < conf.driveX + 85 / z && conf.driveY < py && py < conf.driveY + 65 / z) {
        if (SignerEventSink* sink = SignerEventSink::installed())
            sink->add(std::make_shared<const OnFieldJumpNextToSignEvent>());
    }
}

// The wizard button over the view: at the bottom pointing down while the field to sign lies further
// on, else at the top pointing up; a tap jumps to the selected field to sign.
QList<QWidget*> viewerOverlay(const ViewerBuild& build) {
    WizardButtonFactory* factory = WizardButtonFactory::installed();
    if (!build.current() || !factory) return {};
    const ProcessConf& conf = SignerBean::instance().processConf;
    const bool next = conf.driveDirection == QLatin1String("NEXT");
    const double top = next ? SigningConfVisible::instance().rightHeight - 81 : 10;
    const double angle = next ? 270 : 90;
    return {factory->createWizardButton(*build.controller, top, angle, [] {
        if (SignerEventSink* sink = SignerEventSink::installed())
            sink->add(std::make_shared<const OnFieldJumpToSignSelectedEvent>());
    })};
}

// The viewer builds its overlays again on the next turn (not inside its own callback): what they show
// follows the drive direction.
void refreshLater(const std::shared_ptr<ViewerBuild>& build) {
    QTimer::singleShot(0, [build] {
        if (build->current()) build->controller->refreshOverlays();
    });
}

}  // namespace

std::unique_ptr<VistraHandle> MultidocService::instanceHandle(
    int index, const std::shared_ptr<VelmoraDocument>& document) {
    auto handle = std::make_unique<VistraHandle>(document->key);
    const std::optional<QByteArray>& bytes = document->viewBytes ? document->viewBytes : document->bytes;
    // A content kept in its file is shown from the file: only what is drawn is read.
    const bool fromFile = !document->viewBytes && document->contentInFile();
    PdfViewerFactory* factory = PdfViewerFactory::installed();
    if ((!bytes && !fromFile) || !factory) return handle;
    try {
        auto build = std::make_shared<ViewerBuild>();
        build->index = index;
        build->document = document;
        _failedViewers.remove(document->key);

        PdfViewerParams params;
        params.sourceName = document->viewName;
        if (fromFile) params.sourceFile = document->contentFile();
        params.pageMargin = 8;
        params.extraWidth = 100;
        params.backgroundColor = QColor::fromRgba(palette::kLightGrey);
        params.minZoom = 1;
        params.maxZoom = 8;
        params.boundaryMargin = QMarginsF(140, 0, 0, 0);
        params.pageAnchor = PdfPageAnchor::top;
        params.verticalThumb = PdfScrollThumb{QSizeF(40, 25), 2, QColor::fromRgba(palette::kGreen), true, {}};
        // The drawers open over the body's top right corner and leave a sliver of the thumb beside them:
        // the thumb goes while one is open.
        params.verticalThumb->coveredNow = [] { return GlobalSigningState::instance().drawerOpen(); };

        PdfViewerCallbacks& on = params.callbacks;
        // A viewer may load (or fail) while it is being made, when the engine already holds the
        // document: the outcome is then kept and handled once the document holds the viewer.
        on.onReady = [build](PdfViewerController&) {
            const auto ready = [build] {
                const std::shared_ptr<VelmoraDocument> d = build->current();
                if (!d) return;
                d->rendered(true);
                ProcessConf& conf = SignerBean::instance().processConf;
                conf.realZoom(build->controller->zoom());
                build->controller->setZoom(conf.zoom(), build->controller->centerPosition());
            };
            if (build->controller)
                ready();
            else
                build->early = ready;
        };
        on.onLoadFailed = [this, build](const CodedException& error) {
            const auto failed = [this, build, code = error.code()] {
                const std::shared_ptr<VelmoraDocument> d = build->current();
                if (!d) return;
                logger().severe(QStringLiteral("VIEWER.LOAD.FAILED ") + QString::number(d->index) + "-" +
                                d->fileName + "|" + code);
                _failedViewers.insert(d->key);
            };
            if (build->controller)
                failed();
            else
                build->early = failed;
        };
        on.onPageChanged = [this, build](int page) {
            const std::shared_ptr<VelmoraDocument> d = build->current();
            if (!d) return;
            d->setPageSelected(page);
            if (!selectedOrFirstToSignField()) return;
            ProcessConf& conf = SignerBean::instance().processConf;
            const QString before = conf.driveDirection;
            conf.analyzeVisibleRect(build->controller->visibleRect(), d->index, page);
            if (conf.driveDirection != before) refreshLater(build);
        };
        on.onInteractionUpdate = [this, build] {
            if (!build->current() || !selectedOrFirstToSignField()) return;
            const PdfViewerController& c = *build->controller;
            const QRectF visible = c.transformation().inverted().mapRect(QRectF(QPointF(0, 0), c.viewSize()));
            ProcessConf& conf = SignerBean::instance().processConf;
            const QString before = conf.driveDirection;
            conf.analyzeVisibleRect(visible);
            if (conf.driveDirection != before) refreshLater(build);
        };
        on.onInteractionStart = [build](QPointF local) { hitDriverArrow(*build, local); };
        on.viewerOverlay = [build](QSizeF) { return viewerOverlay(*build); };
        on.pageOverlays = [build](const PdfPageInfo& page) { return pageOverlays(*build, page); };
        on.pagePaint = [build](QPainter& painter, const QRectF& pageRect, const PdfPageInfo& page) {
            paintDrivers(*build, painter, pageRect, page);
        };

        std::shared_ptr<PdfViewerController> viewer =
            factory->create(fromFile ? QByteArray() : *bytes, std::move(params));
        build->controller = viewer.get();
        handle->setViewer(std::move(viewer));
        if (build->early)
            QTimer::singleShot(0, [build] {
                if (const auto early = std::exchange(build->early, {})) early();
            });
        return handle;
    } catch (const TarvosException&) {
        throw;
    } catch (const std::exception& e) {
        logger().severe(QStringLiteral("INSTANCE.HANDLE ") + QString::fromUtf8(e.what()));
        throw TarvosException(QString(), QString());
    }
}

}  // namespace velmora::process
