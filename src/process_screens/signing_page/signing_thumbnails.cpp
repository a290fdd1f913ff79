// Thumbnails drawer.
#include "process_screens/signing_page/signing_thumbnails.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include "core/bloc/launch.h"
#include "core/brand/abstract_color.h"
#include "core/pdf/pdf_viewer_controller.h"
#include "model/documents/process/velmora_document.h"
#include "model/process_case/signing_conf_visible.h"
#include "process/controller/signer_bloc.h"
#include "process/controller/signer_state.h"
#include "process/documents/stack_service.h"
#include "process_screens/shared_views/process_views.h"
#include "process_screens/signing_page/panel_title.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/my_container.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_text.h"
#include "viewkit/widgets/view_helpers.h"

namespace velmora::process {

namespace {

// Keeps a list of document tiles in step with the document stack and draws page thumbnails only
// when they are needed. A state that gets past the checks in applyState leads to rebuildList,
// which compares document-and-viewer keys with the last listed ones and reuses the tiles that
// still match. Expanding a tile makes its page blocks; a block's first paint queues a request, and
// a coroutine later hands the viewer's image back to it. Tiles and blocks share ownership of the
// viewer, while a tap on a page leaves the drawer as an event to the signing controller.
constexpr int kPageImageHeight = 220;
// The block is 20 taller than the image area (240 - 220), and that strip holds the page number.
constexpr int kPageBlockHeight = 240;
constexpr int kPageMargin = 15;

IconGlyph arrowGlyph(bool expanded) {
    return IconGlyph{IconGlyph::Font::materialIcons, expanded ? char32_t(0xE5CE) : char32_t(0xE5CF),
                     IconGlyph::Variant::regular};
}

const Logger& thumbnailsLogger() {
    static const Logger logger(QStringLiteral("SigningThumbnails"));
    return logger;
}

// The parameters are taken by value so that the coroutine holds its own share of the viewer while
// it is suspended. The block can be deleted in that time, for example when rebuildList drops its
// tile, so it is held by a QPointer and checked before the image is handed over.
QCoro::Task<> drawPage(QPointer<ThumbnailPage> block, std::shared_ptr<PdfViewerController> viewer, int page,
                       QSize box) {
    auto call = viewer->thumbnail(page, box);
    const QImage image = co_await std::move(call);
    if (block) block->setImage(image);
}

// The documents the drawer lists: rendered PDFs with a viewer, in stack order. The placeholder (index 0)
// is left out even when its viewer has drawn it: it is no document of the case.
QList<const VelmoraDocument*> listedDocuments() {
    // These are borrowed pointers into the stack: rebuildList uses them at once and keeps only
    // keys and tiles.
    QList<const VelmoraDocument*> documents;
    const StackService& stack = StackService::instance();
    for (int index = 1; index < stack.numActiveDoc(); ++index) {
        const VelmoraDocument* document = stack.get(index);
        if (document && document->isPdf && document->isRendered && document->vistraHandle)
            documents << document;
    }
    return documents;
}

}  // namespace

ThumbnailPage::ThumbnailPage(std::shared_ptr<PdfViewerController> viewer, QString docKey, int page,
                             QWidget* parent)
    : QWidget(parent), _viewer(std::move(viewer)), _docKey(std::move(docKey)), _page(page) {
    setObjectName(QStringLiteral("ThumbnailPage"));
    setFixedHeight(kPageBlockHeight);
    setCursor(Qt::PointingHandCursor);
}

// A null image leaves the grey placeholder in place, and no second request follows, because
// nothing clears _requested.
void ThumbnailPage::setImage(const QImage& image) {
    _image = image;
    update();
}

void ThumbnailPage::requestImage() {
    if (_requested || !_viewer) return;
    // A new list paints its pages once before its layout places them (all in view at its top): a page
    // not in view now is asked for at its next paint, not with every page of the document.
    if (visibleRegion().isEmpty()) return;
    // Set before the launch: several paints may each have queued a call by now, and the later ones
    // must return at the check above instead of drawing the page again.
    _requested = true;
    // The box is in device pixels to stay sharp on dense screens: a block 200 wide at ratio 2 asks
    // for 400 x 440.
    const qreal ratio = devicePixelRatioF();
    const QSize box(qRound(width() * ratio), qRound(kPageImageHeight * ratio));
    launch(drawPage(QPointer<ThumbnailPage>(this), _viewer, _page, box), thumbnailsLogger(),
           QStringLiteral("THUMBNAIL"));
}

void ThumbnailPage::paintEvent(QPaintEvent*) {
    // Drawn pages are asked for only once they come into view, after this paint.
    if (!_requested)
        QMetaObject::invokeMethod(
            this, [this] { requestImage(); }, Qt::QueuedConnection);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(0, 0, width(), kPageImageHeight);
    if (_image.isNull()) {
        painter.fillRect(area.adjusted(20, 4, -20, -4), QColor::fromRgba(CommandColors::lightGrey));
    } else {
        QSizeF size = QSizeF(_image.size()) / _image.devicePixelRatio();
        // Fits the image whole into the area, enlarging a small one too: 400 x 800 in an area of
        // 200 x 220 becomes 110 x 220, drawn from x = 45.
        size.scale(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                            size.width(), size.height());
        painter.drawImage(target, _image);
        painter.setPen(QColor::fromRgba(CommandColors::lightGrey));
        painter.drawRect(target);
    }
    painter.setPen(QColor::fromRgba(CommandColors::blue));
    painter.setFont(MyTextStyle::bodySmall().font());
    painter.drawText(QRectF(0, kPageImageHeight, width(), kPageBlockHeight - kPageImageHeight),
                     Qt::AlignCenter, QString::number(_page));
}

void ThumbnailPage::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // A release outside the block does not count, so a press can be abandoned by dragging away.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // The page of the document already selected is sent too: the handler shows that page.
    if (auto bloc = lookupBloc<SignerBloc>(this)) bloc->add<OnDocSelectEvent>(_docKey, _page);
}

// The document must have a vistraHandle, which listedDocuments ensures. Its controller may still
// be null. Viewer and key are copied here, so the tile goes on describing the viewer it was made
// for.
ThumbnailTile::ThumbnailTile(const VelmoraDocument& document, QWidget* parent)
    : QWidget(parent), _viewer(document.vistraHandle->controller), _docKey(document.vistraHandle->key()) {
    setObjectName(QStringLiteral("ThumbnailTile"));
    auto* headerRow = new QWidget;
    auto* row = new QHBoxLayout(headerRow);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(signedFileName(document), 1);
    auto* arrow = new MyIcon(arrowGlyph(false), 20, QColor::fromRgba(CommandColors::blue));
    // Stored as a plain QWidget; setExpanded casts it back to MyIcon, so it must stay one.
    _arrow = arrow;
    row->addWidget(arrow, 0, Qt::AlignTop);
    _header = new MyContainer({.child = headerRow, .onTap = [this] { setExpanded(!_expanded); }});
    _header->setObjectName(QStringLiteral("ThumbnailTileHeader"));
    _header->setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_header);
}

// Collapsing only hides the page blocks, so images already drawn are there when the tile is
// expanded again.
void ThumbnailTile::setExpanded(bool expanded) {
    _expanded = expanded;
    static_cast<MyIcon*>(_arrow)->setGlyph(arrowGlyph(expanded));
    if (expanded && !_pages) {
        // The pages are made on the first expansion; without a viewer the tile holds an empty box.
        _pages = new QWidget;
        _pages->setObjectName(QStringLiteral("ThumbnailPages"));
        auto* list = new QVBoxLayout(_pages);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(kPageMargin);
        const int pages = _viewer ? _viewer->pageCount() : 0;
        // Page numbers are 1-based, as the label and the selection event use them.
        for (int page = 1; page <= pages; ++page) list->addWidget(new ThumbnailPage(_viewer, _docKey, page));
        static_cast<QVBoxLayout*>(layout())->addWidget(_pages);
    }
    if (_pages) _pages->setVisible(expanded);
}

// Joins the key and the viewer's address in hex: key "a" with a viewer at 0x1f40 gives "a@1f40",
// and a null viewer gives "a@0". A listed tile shares ownership of its viewer, so that address
// cannot be reused by a new viewer while the tile exists.
QString ThumbnailTile::listKeyOf(const VelmoraDocument& document) {
    const VistraHandle& handle = *document.vistraHandle;
    return handle.key() + QLatin1Char('@') + QString::number(quintptr(handle.controller.get()), 16);
}

// Must build the same format as listKeyOf, since rebuildList matches tiles to documents by
// comparing the two strings.
QString ThumbnailTile::listKey() const {
    return _docKey + QLatin1Char('@') + QString::number(quintptr(_viewer.get()), 16);
}

QList<ThumbnailPage*> ThumbnailTile::pages() const {
    return _pages ? _pages->findChildren<ThumbnailPage*>() : QList<ThumbnailPage*>();
}

SigningThumbnails::SigningThumbnails(QWidget* parent)
    : QWidget(parent),
      _title(CommandItem::panelTitle(QStringLiteral("v3.command.thumbnail.title"),
                                     std::make_shared<const DoHideThumbnailsEvent>())) {
    setObjectName(QStringLiteral("SigningThumbnails"));
    auto* content = new QWidget;
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(10, 4, 10, 0);
    _column->setSpacing(0);
    _column->addWidget(frameLine(palette::kPaleGrey));
    _listBox = new QWidget;
    _listBox->setObjectName(QStringLiteral("ThumbnailsList"));
    QPalette white = _listBox->palette();
    white.setColor(QPalette::Window, Qt::white);
    _listBox->setPalette(white);
    _listBox->setAutoFillBackground(true);
    _list = new QVBoxLayout(_listBox);
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(0);
    // Keeps the tiles at the top, and is the one item rebuildList leaves in place, so it must
    // remain last.
    _list->addStretch();
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("ThumbnailsScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(_listBox);
    _scroll->viewport()->setPalette(white);
    _scroll->viewport()->setAutoFillBackground(true);
    _column->addWidget(_scroll);
    _column->addStretch();
    _card = framePanel(this, content, QStringLiteral("SigningThumbnailsCard"));
}

void SigningThumbnails::applyState(const SignerState& state) {
    const bool shown = state.thumbnailsStatus != ModalStateType::hidden;
    // A panel state goes on even when the drawer was already open, so that its list can be
    // refreshed.
    if (!state.isPanelState() && shown == _shown) return;
    _shown = shown;
    _card->setVisible(shown);
    // A closed drawer must not take the pointer from the body under it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // Closing leaves tiles and keys untouched, so reopening with the same documents finds the same
    // tiles expanded.
    if (!shown) return;
    // The list box is the drawer's height less the title row and the margins.
    _scroll->setFixedHeight(std::max(0, qRound(SigningConfVisible::instance().rightHeight - 90)));
    // The title follows the current language.
    _title.refresh(_column);
    rebuildList();
}

void SigningThumbnails::rebuildList() {
    const QList<const VelmoraDocument*> documents = listedDocuments();
    QStringList keys;
    for (const VelmoraDocument* document : documents) keys << ThumbnailTile::listKeyOf(*document);
    // The comparison includes order, so documents that only changed places are laid out again too.
    if (keys == _listedKeys) return;
    _listedKeys = keys;
    // A document still listed keeps its tile, expanded or not; the others' tiles and all dividers go.
    QList<ThumbnailTile*> kept;
    // Stops at the trailing stretch. takeAt hands over the layout item but not its widget, so the
    // item is deleted each time, while a kept tile remains a child of the list box.
    while (_list->count() > 1) {
        QLayoutItem* item = _list->takeAt(0);
        auto* tile = qobject_cast<ThumbnailTile*>(item->widget());
        if (tile && keys.contains(tile->listKey()))
            kept << tile;
        else
            delete item->widget();
        delete item;
    }
    // Some of these pointers now refer to deleted tiles, so the list is emptied before it is
    // filled again.
    _tiles.clear();
    int position = 0;
    for (const VelmoraDocument* document : documents) {
        const QString key = ThumbnailTile::listKeyOf(*document);
        const auto found = std::find_if(kept.begin(), kept.end(),
                                        [&](const ThumbnailTile* t) { return t->listKey() == key; });
        ThumbnailTile* tile = found != kept.end() ? *found : new ThumbnailTile(*document);
        _tiles << tile;
        // Each document takes two places ahead of the stretch: with two documents the tiles sit at
        // 0 and 2, the dividers at 1 and 3, and the stretch ends at 4.
        _list->insertWidget(position++, tile);
        _list->insertWidget(position++, frameLine(palette::kPaleGrey));
    }
}

}  // namespace velmora::process
