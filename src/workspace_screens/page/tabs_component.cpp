/*
 * Makes the scrolling lists of the workspace's tabs: the documents' first pages, their page
 * thumbnails and their signature fields. Each list derives from OmniList, whose applyState
 * compares the list's key with the recorded one and then does nothing, lets refresh change the
 * list in place, or builds it anew. What is shown is read from the shared document services, and
 * clicks mostly go back as events added to the controller. Costly work is put off: images are
 * requested at the first paint, page items are made near the view, and field rows are made in
 * short steps on a timer.
 */
#include "workspace_screens/page/tabs_component.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/bloc/launch.h"
#include "core/bloc/state_applier.h"
#include "core/brand/abstract_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/locale_service.h"
#include "core/pdf/pdf_viewer_controller.h"
#include "model/documents/standalone/multidoc_document.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/fields_service.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone_screens/shared_views/widget_vari.h"
#include "viewkit/widgets/dual_ring_spinner.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_text.h"

namespace velmora::standalone {

namespace {

// Thumbnail requests of all PageThumb objects together; request adds to it and requestsMade reads
// it.
int g_requests = 0;

Logger& tabsLogger() {
    static Logger logger(QStringLiteral("TabsComponent"));
    return logger;
}

// A line `thickness` thick in the middle of a strip `height` high.
QWidget* lineStrip(int height, int thickness = 1) {
    auto* strip = new QWidget;
    strip->setFixedHeight(height);
    auto* layout = new QVBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* line = new QWidget;
    line->setFixedHeight(thickness);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor(palette::kDividerGrey));
    line->setPalette(palette);
    // A 1-pixel line in a strip of 10 leaves the other 9 pixels as the gap around it.
    layout->addWidget(line, 0, Qt::AlignVCenter);
    return strip;
}

// A name shown on a grey box when the pointer rests on the widget.
void nameTooltip(QWidget* target, const QString& name, int maxLines) {
    // The tooltip's function holds its own copy of the name, since the caller's string may be gone
    // by the time the pointer rests here.
    new CustomTooltip(target, [name] { return name; },
                      {.fill = QColor(palette::kWarmGrey),
                       .textColor = QColor(Qt::white),
                       .width = 200,
                       .margin = QMargins(15, 15, 0, 0),
                       .padding = 10,
                       .maxLines = maxLines});
}

// Runs `action` on a left click, and on Space or Enter when it has the focus.
class Clickable : public QObject {
public:
    // The filter is a child of its target and is deleted with it, so callers need not keep the
    // pointer.
    Clickable(QWidget* target, std::function<void()> action) : QObject(target), _action(std::move(action)) {
        target->installEventFilter(this);
        target->setCursor(Qt::PointingHandCursor);
        target->setFocusPolicy(Qt::StrongFocus);
    }

protected:
    // The cast holds because the filter is installed on its target widget alone. A release outside
    // the widget does not count, so a press can be cancelled by dragging away. Events that start
    // the action are consumed; the rest go on to the widget.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint())) {
                // Queued because the action may get the list built again and the clicked widget
                // retired, which must not happen inside that widget's own event. The lambda has
                // its own copy of the action, and a call still waiting is dropped if this filter
                // is deleted first.
                QMetaObject::invokeMethod(
                    this, [action = _action] { action(); }, Qt::QueuedConnection);
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                QMetaObject::invokeMethod(
                    this, [action = _action] { action(); }, Qt::QueuedConnection);
                return true;
            }
        }
        return false;
    }

private:
    std::function<void()> _action;
};

// A section with a title that folds its content away. Its content is made when it is first unfolded; the
// maker is given the section's toggle, which comes right before the content for the keyboard.
class Section : public QWidget {
public:
    // An expanded section makes its content and calls onToggle from inside this constructor, so
    // both functions must already be usable when they are passed in.
    Section(QWidget* title, bool expanded, std::function<void(bool)> onToggle,
            std::function<QWidget*(QWidget*)> makeContent, QWidget* parent = nullptr)
        : QWidget(parent), _makeContent(std::move(makeContent)), _onToggle(std::move(onToggle)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* head = new QWidget;
        auto* row = new QHBoxLayout(head);
        row->setContentsMargins(4, 4, 4, 4);
        _toggle = new QToolButton;
        _toggle->setObjectName(QStringLiteral("sectionToggle"));
        _toggle->setAutoRaise(true);
        _toggle->setFocusPolicy(Qt::StrongFocus);
        row->addWidget(_toggle, 0, Qt::AlignTop);
        row->addWidget(title, 1);
        layout->addWidget(head);
        connect(_toggle, &QToolButton::clicked, this, [this] { setExpanded(!_expanded); });
        setExpanded(expanded);
    }

    bool expanded() const { return _expanded; }
    // The content is made at the first unfolding and afterwards only shown or hidden, so folding
    // loses nothing in it. onToggle runs on each call, even when the value is the same as before.
    void setExpanded(bool expanded) {
        _expanded = expanded;
        _toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        if (expanded && !_content) {
            _content = _makeContent(_toggle);
            static_cast<QVBoxLayout*>(layout())->addWidget(_content);
        }
        if (_content) _content->setVisible(expanded);
        if (_onToggle) _onToggle(expanded);
    }

    // The content, once made.
    QWidget* content() const { return _content; }
    QWidget* toggle() const { return _toggle; }

private:
    std::function<QWidget*(QWidget*)> _makeContent;
    std::function<void(bool)> _onToggle;
    QToolButton* _toggle = nullptr;
    // Null until the first unfolding, so users of content() have to check it.
    QPointer<QWidget> _content;
    bool _expanded = false;
};

// The pages of one document in the thumbnails tab, one item a page, each `kPageItemHeight` high. A
// long document would make hundreds of widgets at once, to be shown, laid out and hidden again with the
// tab: the items are made as their place first comes near the view (the first screenful at once), and
// each keeps its place.
constexpr int kPageItemHeight = 240;
// Eight items of 240 pixels fill 1920 pixels, all made in the constructor.
constexpr int kFirstPageItems = 8;

class PageItems : public QWidget {
public:
    // The full height is set before the items exist, so the scroll bar is right from the start:
    // 100 pages give 24000 pixels. Pages count from 1 and page n is kept at index n - 1. With no
    // pages, make gets the range 1 to 0 and does nothing.
    PageItems(int count, std::function<QWidget*(int)> makeItem)
        : _makeItem(std::move(makeItem)), _items(count, nullptr) {
        setFixedHeight(count * kPageItemHeight);
        setMinimumWidth(176);
        make(1, std::min(count, kFirstPageItems));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The pages within two items of what is painted: made after this paint, not from inside it.
        const int first = std::max(1, event->rect().top() / kPageItemHeight - 1);
        // Painting from 2400 to 2999 touches pages 11 to 13: first becomes 2400 / 240 - 1 = 9 and
        // last 2999 / 240 + 3 = 15, both kept inside the document.
        const int last = std::min(int(_items.size()), event->rect().bottom() / kPageItemHeight + 3);
        bool missing = false;
        for (int n = first; n <= last && !missing; ++n) missing = !_items[n - 1];
        // One queued call at a time: painting happens often while scrolling, and each paint would
        // otherwise queue another range.
        if (!missing || _queued) return;
        _queued = true;
        QMetaObject::invokeMethod(
            this,
            [this, first, last] {
                _queued = false;
                make(first, last);
            },
            Qt::QueuedConnection);
    }
    // The items are placed by hand and not by a layout, so they have to be given the new width
    // here.
    void resizeEvent(QResizeEvent*) override {
        for (QWidget* item : std::as_const(_items))
            if (item) item->resize(width(), kPageItemHeight);
    }

private:
    // Both ends are page numbers and must lie within the document. Pages already made are skipped,
    // so overlapping ranges do no harm. Page 3 is placed at 480, where it stays.
    void make(int first, int last) {
        for (int n = first; n <= last; ++n) {
            if (_items[n - 1]) continue;
            QWidget* item = _makeItem(n);
            item->setParent(this);
            item->setGeometry(0, (n - 1) * kPageItemHeight, width(), kPageItemHeight);
            item->show();
            _items[n - 1] = item;
            // Tab goes through the pages in their order, whatever order they were made in.
            const auto thumbOf = [this](int p) {
                return _items[p - 1] ? _items[p - 1]->findChild<PageThumb*>() : nullptr;
            };
            PageThumb* thumb = thumbOf(n);
            if (!thumb) continue;
            // The nearest thumbs made on either side are looked up, since the pages between them
            // may not exist yet. With pages 1 to 8 and 20 made, page 12 goes between 8 and 20 in
            // the tab order.
            PageThumb* before = nullptr;
            for (int p = n - 1; p >= 1 && !before; --p) before = thumbOf(p);
            PageThumb* after = nullptr;
            for (int p = n + 1; p <= int(_items.size()) && !after; ++p) after = thumbOf(p);
            if (before) QWidget::setTabOrder(before, thumb);
            if (after) QWidget::setTabOrder(thumb, after);
        }
    }

    std::function<QWidget*(int)> _makeItem;
    QList<QWidget*> _items;
    bool _queued = false;
};

// A list's scrolling frame on a white ground.
QScrollArea* scrolling(QWidget* list, bool horizontal) {
    // A horizontal list scrolls sideways only and the others vertically only; the widget is
    // resizable, so the list fills the frame in the other direction.
    list->setAutoFillBackground(true);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Window, Qt::white);
    list->setPalette(palette);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    scroll->setWidget(list);
    return scroll;
}

// PrimePagine's key and build both filter with this, so a document that starts or stops qualifying
// changes the key and gets the cards made again.
bool qualifiesAsCard(const MultidocDocument& document) {
    return document.isReal && !document.deleted;
}

// The viewer of a rendered document whose loaded document exists, else null.
std::shared_ptr<VistraHandle> readyHandle(int index) {
    const auto handle = MultidocService::instance().getHandle(index);
    if (!handle || !handle->controller() || !handle->documentRef()) return nullptr;
    return handle;
}

// The spinner box of a document still rendering.
QWidget* spinnerBox(const QString& name) {
    auto* box = new QWidget;
    box->setMinimumSize(155, 150);
    box->setMaximumWidth(155);
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, Qt::white);
    box->setPalette(palette);
    auto* layout = new QVBoxLayout(box);
    QColor spin(palette::kWarmGrey);
    spin.setAlpha(246);
    layout->addWidget(new DualRingSpinner(spin, 50, 7, 1200), 0, Qt::AlignCenter);
    nameTooltip(box, name, 4);
    return box;
}

// ----- the first pages

class PrimePagine : public OmniList {
public:
    PrimePagine(std::shared_ptr<OmniStates> bloc, bool strip)
        : OmniList(std::move(bloc), nullptr), _strip(strip) {
        setObjectName(strip ? QStringLiteral("primePagineMobile") : QStringLiteral("primePagine"));
        // Called here and not in the OmniList constructor, where the virtual calls to key and
        // build would not reach this class. _strip is already set, and build depends on it.
        start();
    }

protected:
    // States of other types are passed over before the key is even compared.
    bool follows(const omni::SigningState& state) const override {
        return state.stateType == omni::OmniStateType::waiting ||
               state.stateType == omni::OmniStateType::completed;
    }
    // Holds what the cards depend on. The selected key is in it because the frame marks that card,
    // and the ready viewer because a rendered document gets no card until its viewer has loaded
    // the document.
    QString key() const override {
        const DocumentsStack& stack = DocumentsStack::instance();
        QString key = stack.selectedKey;
        for (int i = 0; i < stack.numDoc(); ++i) {
            const auto document = stack.get(i);
            if (!document || !qualifiesAsCard(*document)) continue;
            // The remove icon follows the signed and to-save flags.
            key += QStringLiteral("|%1:%2%3%4%5:%6")
                       .arg(document->key)
                       .arg(document->rendered)
                       .arg(document->signed_)
                       .arg(document->toSave)
                       .arg(bool(readyHandle(i)))
                       .arg(TabsComponent::displayedName(*document));
        }
        return key;
    }
    QWidget* build() override {
        const DocumentsStack& stack = DocumentsStack::instance();
        auto* list = new QWidget;
        QBoxLayout* layout = _strip ? static_cast<QBoxLayout*>(new QHBoxLayout(list))
                                    : static_cast<QBoxLayout*>(new QVBoxLayout(list));
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(_strip ? 20 : 0);
        for (int i = 0; i < stack.numDoc(); ++i) {
            const auto document = stack.get(i);
            if (!document || !qualifiesAsCard(*document)) continue;
            // A rendered document without a ready viewer gives no card. Its part of the key
            // changes when the viewer is ready, and the list is then built again.
            if (QWidget* card = this->card(i, *document))
                layout->addWidget(card, 0, Qt::AlignLeft | Qt::AlignTop);
        }
        layout->addStretch();
        return scrolling(list, _strip);
    }

private:
    QWidget* card(int index, const MultidocDocument& document) {
        const QString key = document.key;
        const QString name = TabsComponent::displayedName(document);
        const QString compact = document.getFileNameCompact(18);
        auto* card = new QWidget;
        card->setObjectName(QStringLiteral("card:") + key);
        auto* layout = new QVBoxLayout(card);
        layout->setContentsMargins(6, 6, 6, 6);
        layout->setSpacing(0);
        // In the wide list a card is 190 by 260, or 190 by 250 while it shows the spinner. In the
        // strip only the width is fixed.
        if (_strip)
            card->setFixedWidth(190);
        else
            card->setFixedSize(190, document.rendered ? 260 : 250);
        const auto handle = document.rendered ? readyHandle(index) : nullptr;
        if (document.rendered && !handle) return nullptr;
        if (handle) {
            // In the narrow strip the page is scaled to the height the sheet leaves above the name.
            auto* page = new PageThumb(handle->controller(), 1, _strip ? QSize(137, 190) : QSize(155, 215));
            page->setObjectName(QStringLiteral("firstPage:") + key);
            page->setFramed(DocumentsStack::instance().selectedKey == key);
            // The action holds the document's key and not the reference, which is good only during
            // this build.
            new Clickable(page, [bloc = _bloc, key] { bloc->add<OnDocSelectEvent>(key, 0); });
            nameTooltip(page, name, 3);
            layout->addWidget(page, 0, Qt::AlignHCenter);
            layout->addSpacing(8);
            // The wide list closes no signed document; the narrow strip closes one once its signed copy is
            // saved or undone (never one that waits to be saved).
            const bool kept = _strip ? document.toSave : document.signed_;
            // An empty `remove` greys the bin in tabFileNameFirstPage, and the last argument then
            // tells why. With a working `remove` that argument is not read.
            std::function<void()> remove;
            if (!kept) remove = [bloc = _bloc, key] { bloc->add<OnDeleteDocumentEvent>(key); };
            layout->addWidget(TabsComponent::tabFileNameFirstPage(
                compact, TabsComponent::removeGlyph(), remove,
                document.toSave ? QStringLiteral("cmd.omni.tab.documents.remove.dis")
                                : QStringLiteral("cmd.omni.tab.documents.remove.signed")));
            if (!_strip) layout->addWidget(lineStrip(10));
        } else {
            layout->addWidget(spinnerBox(name), _strip ? 1 : 0, Qt::AlignHCenter);
            // The spinner box is the layout's first item at this point. It gets the 215 pixels of
            // a wide page thumb, so the name below keeps its height when the page replaces the
            // spinner.
            if (!_strip) static_cast<QWidget*>(layout->itemAt(0)->widget())->setFixedHeight(215);
            layout->addSpacing(8);
            layout->addWidget(TabsComponent::tabFileNameFirstPage(compact, IconGlyph{}, nullptr));
        }
        return card;
    }

    bool _strip;
};

// ----- the page thumbnails

class ThumbnailDocs : public OmniList {
public:
    explicit ThumbnailDocs(std::shared_ptr<OmniStates> bloc) : OmniList(std::move(bloc), nullptr) {
        setObjectName(QStringLiteral("thumbnailDocs"));
        start();
    }

protected:
    // The page count is part of the key: it reads -1 until the document is loaded, so a change
    // from -1 to 12 builds the sections again with their 12 pages. The handle is used unchecked
    // because qualifies has just required one.
    QString key() const override {
        const DocumentsStack& stack = DocumentsStack::instance();
        QString key;
        for (int i = 0; i < stack.numDoc(); ++i) {
            const auto document = stack.get(i);
            if (!qualifies(document)) continue;
            const auto handle = MultidocService::instance().getHandle(i);
            key += QStringLiteral("|%1:%2:%3")
                       .arg(document->key)
                       .arg(handle->documentRef() ? handle->documentRef()->pageCount() : -1)
                       .arg(TabsComponent::displayedName(*document));
        }
        return key;
    }
    QWidget* build() override {
        const DocumentsStack& stack = DocumentsStack::instance();
        auto* list = new QWidget;
        auto* layout = new QVBoxLayout(list);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int i = 0; i < stack.numDoc(); ++i) {
            const auto document = stack.get(i);
            if (!qualifies(document)) continue;
            const auto handle = MultidocService::instance().getHandle(i);
            const QString key = document->key;
            auto* title =
                MyText::titleSmall(TabsComponent::displayedName(*document),
                                   {.color = QColor(palette::kBlue), .fontSize = 14, .maxLines = 3});
            // The list holds the viewer weakly, so it does not keep a closed document's viewer
            // alive.
            std::weak_ptr<PdfViewerController> viewer = handle->controller();
            const int pages = handle->documentRef() ? handle->documentRef()->pageCount() : 0;
            // Sections start folded unless _expanded says otherwise. The Section constructor calls
            // the toggle function at once and so writes the same value back. Folded sections make
            // no page items, which keeps a build cheap with many documents.
            auto* section = new Section(
                title, _expanded.value(key, false), [this, key](bool open) { _expanded[key] = open; },
                [this, key, viewer, pages](QWidget*) { return this->pages(key, viewer, pages); });
            section->setObjectName(QStringLiteral("thumbs:") + key);
            layout->addWidget(section);
            if (i < stack.numDoc() - 1) layout->addWidget(lineStrip(10));
        }
        layout->addStretch();
        return scrolling(list, false);
    }

private:
    // Only a rendered PDF whose viewer has a controller gets a section; the page items need that
    // controller for their images.
    static bool qualifies(const std::shared_ptr<MultidocDocument>& document) {
        if (!document || document->deleted || !document->isPdf || !document->rendered) return false;
        const int index = DocumentsStack::instance().getIndexByKey(document->key);
        const auto handle = MultidocService::instance().getHandle(index);
        return handle && handle->controller();
    }

    // The function given to PageItems is called later, page by page as the user scrolls, so it
    // copies all it needs and holds neither the document nor this list.
    QWidget* pages(const QString& key, std::weak_ptr<PdfViewerController> viewer, int count) {
        return new PageItems(count, [bloc = _bloc, key, viewer](int n) {
            auto* item = new QWidget;
            auto* column = new QVBoxLayout(item);
            column->setContentsMargins(8, 8, 8, 8);
            column->setSpacing(0);
            auto* page = new PageThumb(viewer, n, QSize(160, 200));
            page->setObjectName(QStringLiteral("thumb:%1:%2").arg(key).arg(n));
            // In the selected document the viewer is moved directly, and nothing happens if it is
            // already gone. For another document the event carries the page number, as that
            // document has to be selected first.
            new Clickable(page, [bloc, key, viewer, n] {
                if (DocumentsStack::instance().selectedKey == key) {
                    if (const auto controller = viewer.lock()) controller->goToPage(n, PdfPageAnchor::top);
                } else {
                    bloc->add<OnDocSelectEvent>(key, n);
                }
            });
            column->addWidget(page, 0, Qt::AlignHCenter);
            column->addWidget(MyText::bodyMedium(QString::number(n), {.color = QColor(palette::kBlue),
                                                                      .fontSize = 14,
                                                                      .textAlign = Qt::AlignCenter,
                                                                      .maxLines = 1}));
            return item;
        });
    }

    // Which sections are open, by document key. It belongs to the list and not to its content, so
    // a build does not fold what the user opened.
    QHash<QString, bool> _expanded;
};

// ----- the fields

// The rows of one document in the field lists: why its signatures could not be read, its found signatures,
// then its fields still to sign. Each row has a key that says what it shows. `want` keeps the rows whose
// key stays, drops the others and puts the new ones in the queue; `makeNext` makes the first one waiting in
// its place, right after the row before it for the keyboard (or after the section's toggle). The list makes
// them a few milliseconds at a time, so that hundreds of signatures never hold the window.
class FieldRows : public QWidget {
public:
    // The key must name everything the row shows, because `want` keeps a row with an equal key as
    // it is and never calls `make` for it.
    struct Row {
        QString key;
        std::function<QWidget*()> make;
    };

    explicit FieldRows(QWidget* toggle) : _toggle(toggle) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    // With rows A, B and C made and B and D wanted, B keeps its widget, A and C are retired and D
    // waits for makeNext. No row is made here. If two wanted rows share a key, the first takes the
    // widget and the second waits.
    void want(std::vector<Row> rows) {
        QHash<QString, QWidget*> made;
        for (Slot& slot : _slots)
            if (slot.widget) made.insert(slot.key, slot.widget);
        std::vector<Slot> slots;
        slots.reserve(rows.size());
        for (Row& row : rows) {
            QWidget* kept = made.take(row.key);
            slots.push_back({std::move(row.key), std::move(row.make), kept});
        }
        // The kept rows were taken out of `made` above, so what is left there is no longer wanted.
        for (QWidget* gone : std::as_const(made)) retireContent(gone);
        _slots = std::move(slots);
        // The rows kept stand in the order wanted.
        auto* column = static_cast<QVBoxLayout*>(layout());
        // Counts only rows that have a widget, as the waiting ones have no place in the layout
        // yet. A row already in its place is not touched, which spares needless layout work.
        int index = 0;
        for (const Slot& slot : _slots) {
            if (!slot.widget) continue;
            if (column->indexOf(slot.widget) != index) {
                column->removeWidget(slot.widget);
                column->insertWidget(index, slot.widget);
            }
            ++index;
        }
        // New rows may stand before the old position, so the search for waiting rows starts at the
        // front again.
        _next = 0;
    }

    bool waiting() const { return nextWaiting() < _slots.size(); }

    // The last row made that takes the keyboard, or null.
    QWidget* lastFocusable() const {
        for (auto slot = _slots.rbegin(); slot != _slots.rend(); ++slot)
            if (slot->widget && slot->widget->focusPolicy() != Qt::NoFocus) return slot->widget;
        return nullptr;
    }

    // Makes one row and returns true, or returns false when none waits. The caller decides how
    // many calls fit into a turn of the event loop.
    bool makeNext() {
        const std::size_t at = nextWaiting();
        _next = at;
        if (at >= _slots.size()) return false;
        Slot& slot = _slots[at];
        QWidget* row = slot.make();
        // The maker is needed once; dropping it releases what it captured.
        slot.make = nullptr;
        slot.widget = row;
        // The rows in front give both the layout index and the last widget that takes the focus. A
        // row that takes none is passed over, and the section's toggle is used when there is no
        // other.
        int index = 0;
        QWidget* before = _toggle;
        for (std::size_t i = 0; i < at; ++i) {
            if (!_slots[i].widget) continue;
            ++index;
            if (_slots[i].widget->focusPolicy() != Qt::NoFocus) before = _slots[i].widget;
        }
        static_cast<QVBoxLayout*>(layout())->insertWidget(index, row);
        row->show();
        if (before && row->focusPolicy() != Qt::NoFocus) QWidget::setTabOrder(before, row);
        return true;
    }

private:
    // A slot without a widget is a row still waiting.
    struct Slot {
        QString key;
        std::function<QWidget*()> make;
        QPointer<QWidget> widget;
    };

    // Returns the number of slots when nothing waits, so callers compare the result with the size
    // before using it.
    std::size_t nextWaiting() const {
        std::size_t at = _next;
        while (at < _slots.size() && _slots[at].widget) ++at;
        return at;
    }

    QPointer<QWidget> _toggle;
    std::vector<Slot> _slots;
    // No row before this one waits.
    std::size_t _next = 0;
};

// One folding section for each listed document, with a FieldRows as its content. A change of key
// normally goes through refresh, which keeps the sections and rows that still fit, so scrolling
// and focus are not lost to a full build.
class SigningFields : public OmniList {
public:
    // Rows made in one turn of the event loop: at least this many, then as many as fit in the step.
    static constexpr int kRowsAtLeast = 8;
    // With quick rows a step goes on past eight until more than 4 ms have passed. With rows of 1
    // ms each it stops after the eighth, since the time is up by then.
    static constexpr int kStepMs = 4;

    explicit SigningFields(std::shared_ptr<OmniStates> bloc) : OmniList(std::move(bloc), nullptr) {
        setObjectName(QStringLiteral("signingFields"));
        // A single shot with no delay fires once in a later turn of the event loop, and makeRows
        // starts it again while rows remain. It is set up before start(), which can already make
        // sections that use it.
        _pump.setSingleShot(true);
        _pump.setInterval(0);
        QObject::connect(&_pump, &QTimer::timeout, this, [this] { makeRows(); });
        start();
    }

protected:
    // The translated word for the page stands for the language: when it changes, refresh runs and
    // the row keys, which hold translated titles, get the rows made again.
    QString key() const override {
        const FieldsService& fields = FieldsService::instance();
        QString key = LocaleService::translate(QStringLiteral("title.pades.signing.page"));
        for (const auto& document : documents())
            key += QLatin1Char('|') + document->key + TabsComponent::displayedName(*document) +
                   (document->analysisFailure ? document->analysisFailure->code() : QString());
        // A row shows its signature's verdict and signer name, which the status answers may change.
        for (const auto& field : fields.pdfSignedHandles())
            key +=
                QStringLiteral("|s:%1:%2")
                    .arg(field->key, field->signature ? SignedItem::shownKey(*field->signature) : QString());
        for (const auto& field : fields.pdfFieldHandles())
            key += QStringLiteral("|f:%1:%2:%3")
                       .arg(field->key)
                       .arg(int(field->type))
                       .arg(field->position.page());
        return key;
    }
    // Only the empty frame is made here; refresh fills it. _column must be set first, because
    // refresh gives up without it. The old sections are forgotten and not retired one by one, as
    // applyState retires the content they are in.
    QWidget* build() override {
        _sections.clear();
        auto* list = new QWidget;
        _column = new QVBoxLayout(list);
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(0);
        _column->addStretch();
        QScrollArea* frame = scrolling(list, false);
        refresh();
        return frame;
    }
    // The sections of the documents shown now: a document's section stays while its name does, and its
    // rows follow its fields.
    bool refresh() override {
        // False tells applyState to build the list anew.
        if (!_column) return false;
        const DocumentsStack& stack = DocumentsStack::instance();
        // Each document takes its entry out of `before`, so the entries left at the end belong to
        // documents no longer listed.
        QHash<QString, Entry> before = std::exchange(_sections, {});
        std::vector<std::pair<Entry, bool>> order;
        for (const auto& document : documents()) {
            const QString key = document->key;
            const QString name = TabsComponent::displayedName(*document);
            Entry entry = before.take(key);
            // The title widget is made with the section, so a changed name needs a new section.
            // Whether it was folded comes back from _collapsed.
            const bool made = !entry.section || entry.name != name;
            if (made) {
                retireEntry(entry);
                entry = makeEntry(*document, name);
            } else if (auto* rows = static_cast<FieldRows*>(entry.section->content())) {
                // A section not yet unfolded has no content and needs none now: its maker reads
                // the fields when it is opened.
                rows->want(this->rows(*document));
            }
            entry.divider->setVisible(stack.getIndexByKey(key) < stack.numDoc() - 1);
            // The hash has no order of its own, so the documents' order is kept here for placing
            // the widgets.
            order.emplace_back(entry, made);
            _sections.insert(key, entry);
        }
        for (Entry& gone : before) retireEntry(gone);
        // The sections in the documents' order, the stretch last; a new section comes after the one before
        // it for the keyboard too.
        int index = 0;
        QWidget* lastFocus = nullptr;
        for (const auto& [entry, made] : order) {
            // A section and its divider take two places, so the third document's section belongs
            // at index 4. Widgets already in their place are not moved.
            for (QWidget* widget : {static_cast<QWidget*>(entry.section), entry.divider.data()}) {
                if (_column->indexOf(widget) != index) {
                    _column->removeWidget(widget);
                    _column->insertWidget(index, widget);
                }
                ++index;
            }
            entry.section->show();
            // Only a new section is linked into the tab order, after the last row that takes the
            // focus in the section before it, or after that section's toggle. Kept sections have
            // their links already.
            if (made && lastFocus) QWidget::setTabOrder(lastFocus, entry.section->toggle());
            auto* rows = static_cast<FieldRows*>(entry.section->content());
            QWidget* last = rows ? rows->lastFocusable() : nullptr;
            lastFocus = last ? last : entry.section->toggle();
        }
        // The first step runs at once, so a short list is complete without waiting for the timer.
        makeRows();
        return true;
    }

private:
    struct Entry {
        QPointer<Section> section;
        QPointer<QWidget> divider;
        QString name;
    };

    // Both key and refresh take their documents from here, so they agree on which ones are listed.
    static std::vector<std::shared_ptr<MultidocDocument>> documents() {
        const DocumentsStack& stack = DocumentsStack::instance();
        const FieldsService& fields = FieldsService::instance();
        std::vector<std::shared_ptr<MultidocDocument>> shown;
        for (int i = 0; i < stack.numDoc(); ++i) {
            const auto document = stack.get(i);
            if (!document || document->deleted) continue;
            // A document whose signatures could not be read is listed too, with the reason.
            if (fields.isDocToSign(document->key) || fields.isDocSigned(document->key) ||
                document->analysisFailure)
                shown.push_back(document);
        }
        return shown;
    }

    Entry makeEntry(const MultidocDocument& document, const QString& name) {
        const QString key = document.key;
        Entry entry;
        entry.name = name;
        // A section starts open unless the user folded it earlier. When open, it makes its
        // FieldRows inside this constructor call.
        entry.section = new Section(
            TabsComponent::signedFileName(document), _collapsed.value(key, false) == false,
            [this, key](bool open) { _collapsed[key] = !open; },
            [this, key](QWidget* toggle) -> QWidget* {
                auto* rows = new FieldRows(toggle);
                // The document is looked up again by its key, because the first unfolding may come
                // long after this call, when the reference is no longer good. If the document is
                // gone, the section stays without rows.
                if (const auto shown = DocumentsStack::instance().getByKey(key))
                    rows->want(this->rows(*shown));
                // Unfolding by the user does not pass through refresh, so the timer has to be
                // started for the rows to be made.
                _pump.start();
                return rows;
            });
        entry.section->setObjectName(QStringLiteral("fields:") + key);
        entry.divider = lineStrip(10);
        return entry;
    }

    static void retireEntry(Entry& entry) {
        retireContent(entry.section);
        retireContent(entry.divider);
    }

    // Makes the rows waiting, section by section in the list's order, for one step; the rest in the next
    // turn of the event loop.
    void makeRows() {
        // One clock and one count serve all sections, so many small sections cannot stretch the
        // step.
        QElapsedTimer step;
        step.start();
        int made = 0;
        for (int i = 0; i < _column->count(); ++i) {
            // The layout also holds dividers and the stretch, which give null here, and a section
            // not yet unfolded has no rows. The cast is a plain dynamic_cast because Section has
            // no Q_OBJECT, which qobject_cast needs.
            auto* section = dynamic_cast<Section*>(_column->itemAt(i)->widget());
            auto* rows = section ? static_cast<FieldRows*>(section->content()) : nullptr;
            if (!rows || !rows->waiting()) continue;
            // Each row shown would lay the whole list out again: the section's rows are laid out once, after
            // the step.
            rows->layout()->setEnabled(false);
            while (rows->waiting() && !(made >= kRowsAtLeast && step.hasExpired(kStepMs))) {
                rows->makeNext();
                ++made;
            }
            rows->layout()->setEnabled(true);
            // Lays the rows out now rather than at the next layout request, so they have their
            // places when the step ends.
            rows->layout()->activate();
            // Later sections wait for the next step, which passes over the finished ones, so the
            // list fills from the top.
            if (rows->waiting()) {
                _pump.start();
                return;
            }
        }
    }

    // The rows of a document, each with its key and how it is made.
    std::vector<FieldRows::Row> rows(const MultidocDocument& document) {
        // Only descriptions are made here; a widget appears when FieldRows calls `make`. The
        // prefixes x, s and f keep the kinds apart, so a field that has been signed gets a new row
        // and does not reuse its old one.
        const FieldsService& fields = FieldsService::instance();
        std::vector<FieldRows::Row> rows;
        // Why the signatures in the document could not be read, then the found signatures, then the fields
        // still to sign.
        if (document.analysisFailure) {
            const QString code = document.analysisFailure->code();
            const QString docKey = document.key;
            rows.push_back({QStringLiteral("x:") + code, [code, docKey]() -> QWidget* {
                                auto* row =
                                    MyText::bodySmall(TabsComponent::analysisFailureText(code),
                                                      {.color = QColor(palette::kDarkRed), .softWrap = true});
                                row->setObjectName(QStringLiteral("analysisFailure:") + docKey);
                                // As wide as the list: a note narrower than the height it was given would
                                // be cut.
                                row->setWordWrap(true);
                                row->setContentsMargins(8, 4, 8, 4);
                                return row;
                            }});
        }
        // The service holds the fields of all documents, so those of others are passed over. A
        // signed field without its signature is left out, because the row is made from that
        // signature.
        for (const auto& field : fields.pdfSignedHandles()) {
            if (field->getDocKey() != document.key || !field->signature) continue;
            const QString key = field->key;
            // The shown text of the signature is in the key, so a changed verdict replaces this
            // one row and leaves the others standing.
            rows.push_back({QStringLiteral("s:%1:%2").arg(key, SignedItem::shownKey(*field->signature)),
                            [bloc = _bloc, field, key]() -> QWidget* {
                                auto* row = new SignedItem(*field->signature, field, [bloc, key] {
                                    bloc->add<OnSignedSelectEvent>(key, false);
                                });
                                row->setObjectName(QStringLiteral("signed:") + key);
                                row->setFixedSize(200, 35);
                                row->setFocusPolicy(Qt::StrongFocus);
                                return row;
                            }});
        }
        const BrandImage& images = BrandImage::instance();
        for (const auto& field : fields.pdfFieldHandles()) {
            if (field->getDocKey() != document.key) continue;
            QString title, subtitle;
            IconGlyph icon;
            // Only the pades rows have a subtitle, which names the page.
            switch (field->type) {
                case MySignType::pades:
                    title = LocaleService::translate(QStringLiteral("title.pades.signing.title"));
                    subtitle = LocaleService::translate(QStringLiteral("title.pades.signing.page")) +
                               QLatin1Char(' ') + QString::number(field->position.page());
                    icon = images.iconFieldPades;
                    break;
                case MySignType::cades:
                    title = LocaleService::translate(QStringLiteral("title.cades.signing.title"));
                    icon = images.iconFieldCades;
                    break;
                default:
                    title = LocaleService::translate(QStringLiteral("title.xades.signing.title"));
                    icon = images.iconFieldXades;
                    break;
            }
            const QString key = field->key;
            // Title and subtitle are in the key, so another language, or a pades field moved from
            // page 2 to page 3, gives a new row.
            rows.push_back({QStringLiteral("f:%1:%2:%3").arg(key, title, subtitle),
                            [bloc = _bloc, field, key, title, subtitle, icon]() -> QWidget* {
                                auto* row = new ToSignItem(
                                    field, [bloc, key] { bloc->add<OnFieldSelectEvent>(key); }, title,
                                    subtitle, icon);
                                row->setObjectName(QStringLiteral("tosign:") + key);
                                row->setFixedSize(200, 45);
                                // The focus policy must be set inside the maker: makeNext reads it
                                // right afterwards to place the row in the tab order.
                                row->setFocusPolicy(Qt::StrongFocus);
                                return row;
                            }});
        }
        return rows;
    }

    // Remembers the folded documents rather than the open ones, so that a document not seen before
    // starts open.
    QHash<QString, bool> _collapsed;
    QHash<QString, Entry> _sections;
    // Guarded, so that it reads null once the list it belonged to is deleted.
    QPointer<QVBoxLayout> _column;
    QTimer _pump;
};

}  // namespace

// ----- PageThumb

PageThumb::PageThumb(std::weak_ptr<PdfViewerController> viewer, int page, QSize size, QWidget* parent)
    : QWidget(parent), _viewer(std::move(viewer)), _page(page) {
    // The size is fixed from the start because request derives the size of the image from it.
    setFixedSize(size);
}

int PageThumb::requestsMade() {
    return g_requests;
}

void PageThumb::setFramed(bool framed) {
    _framed = framed;
    update();
}

// Asks for the image once. If the viewer is gone, _requested stays false and nothing is counted.
void PageThumb::request() {
    const auto viewer = _viewer.lock();
    if (_requested || !viewer) return;
    _requested = true;
    ++g_requests;
    // The image is asked for in device pixels: a thumb of 155 by 215 on a screen with ratio 2 asks
    // for 310 by 430.
    const QSize box = (QSizeF(size()) * devicePixelRatioF()).toSize();
    // The coroutine gets everything as parameters and captures nothing. Parameters are copied into
    // its frame, while captures would die with the lambda object before the image arrives. The
    // shared pointer keeps the viewer alive until then.
    launch(
        [](QPointer<PageThumb> self, std::shared_ptr<PdfViewerController> viewer, int page,
           QSize box) -> QCoro::Task<> {
            auto call = viewer->thumbnail(page, box);
            QImage image = co_await std::move(call);
            // The list may have been built again during the wait, and this widget deleted with the
            // old content.
            if (!self) co_return;
            self->_image = std::move(image);
            self->update();
        }(this, viewer, _page, box),
        tabsLogger(), QStringLiteral("thumbnail"));
}

// The request is made from the paint, so a thumb that is never shown costs no rendering. Until the
// image arrives the page is blank white, and the update after it arrives paints again.
void PageThumb::paintEvent(QPaintEvent*) {
    request();
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (!_image.isNull()) {
        // The image is fitted into the box and centred without being distorted: a square image in
        // a box of 160 by 200 is drawn 160 by 160, with 20 pixels free above and below.
        QSizeF shown = QSizeF(_image.size()) / _image.devicePixelRatio();
        shown.scale(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(),
                            shown.height());
        painter.drawImage(target, _image);
    }
    if (_framed) {
        painter.setPen(QPen(QColor(palette::kGreen), 2));
        // A pen is centred on its line, so insetting by half its width keeps the frame inside the
        // widget: 1 pixel for the green frame and half a pixel for the grey one. The focus line
        // lies further in, clear of both.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    } else {
        painter.setPen(QPen(QColor(palette::kDividerGrey), 1));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (hasFocus()) {
        painter.setPen(QPen(QColor(palette::kBlue), 1, Qt::DashLine));
        painter.drawRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5));
    }
}

// ----- OmniList

OmniList::OmniList(std::shared_ptr<OmniStates> bloc, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)) {
    // Nothing is built yet: key and build belong to the derived class, whose constructor calls
    // start.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// Builds the list first and then follows the controller. Without a controller the list is built
// once from the services and stays so. The applier is a child of the list and ends with it.
void OmniList::start() {
    applyState();
    if (!_bloc) return;
    new StateApplier(
        _bloc.get(),
        [this] {
            const auto& state = _bloc->state();
            if (state && follows(*state)) applyState();
        },
        this);
}

// _hasBuilt is kept apart from the key because a key can be empty, as the thumbnails' key is
// without documents; even then the first call has to build.
void OmniList::applyState() {
    const QString now = key();
    if (_hasBuilt && now == _built) return;
    // When refresh returns true the list has been brought up to date in place. The content stays,
    // and _builds does not count it.
    if (_hasBuilt && refresh()) {
        _built = now;
        return;
    }
    _hasBuilt = true;
    _built = now;
    ++_builds;
    // The scroll positions are read before the old content is retired and put back once the new
    // content is in the layout.
    const ScrollPositions scrolled(_content);
    retireContent(_content);
    _content = build();
    layout()->addWidget(_content);
    // Shown now, not on the next turn, so that the new content is there for whoever looks at once.
    _content->show();
    scrolled.restore(_content);
}

// ----- TabsComponent

QString TabsComponent::analysisFailureText(const QString& code) {
    // A code without its own text reads as an unreadable file.
    const QString text = LocaleService::translate(QStringLiteral("title.signed.failure.") + code);
    return text.isEmpty() ? LocaleService::translate(QStringLiteral("title.signed.failure.PDF.READ")) : text;
}

TabsComponent& TabsComponent::instance() {
    static TabsComponent component;
    return component;
}

// The list is made without a parent, here and in the other build methods, so the caller has to put
// it into a layout or give it one.
QWidget* TabsComponent::buildPrimePagine(std::shared_ptr<OmniStates> bloc) {
    return new PrimePagine(std::move(bloc), false);
}

QWidget* TabsComponent::buildPrimePagineMobile(std::shared_ptr<OmniStates> bloc) {
    return new PrimePagine(std::move(bloc), true);
}

QWidget* TabsComponent::buildThumbnailDocs(std::shared_ptr<OmniStates> bloc) {
    return new ThumbnailDocs(std::move(bloc));
}

QWidget* TabsComponent::buildSigningFields(std::shared_ptr<OmniStates> bloc) {
    return new SigningFields(std::move(bloc));
}

// The lists' keys use this name too, so a document that gets a signed name is shown under it at
// the next comparison.
QString TabsComponent::displayedName(const MultidocDocument& document) {
    return document.signedName.isEmpty() ? document.name : document.signedName;
}

MyText* TabsComponent::signedFileName(const MultidocDocument& document) {
    return MyText::bodySmall(displayedName(document),
                             {.color = QColor(palette::kBlue), .fontSize = 12, .maxLines = 3});
}

IconGlyph TabsComponent::removeGlyph() {
    return IconGlyph{IconGlyph::Font::materialIcons, 0xE872};  // the bin
}

// An empty `action` greys the bin, takes it out of the tab order and shows the `greyedKey` text as
// its tooltip. Without a glyph there is neither icon nor tooltip.
QWidget* TabsComponent::tabFileNameFirstPage(const QString& name, const IconGlyph& icon,
                                             std::function<void()> action, const QString& greyedKey) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("fileNameRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("removeDocument"));
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    button->setIconSize(QSize(24, 24));
    // No glyph (a document still loading): the button keeps its place and shows nothing.
    if (icon.codePoint != 0)
        button->setIcon(MyIcon::toIcon(icon, 24, QColor(action ? palette::kBrownRed : palette::kWarmGrey)));
    button->setProperty("active", static_cast<bool>(action));
    button->setFocusPolicy(action ? Qt::StrongFocus : Qt::NoFocus);
    // A greyed bin says why (the document waits to be saved or undone, or it is signed).
    if (icon.codePoint != 0)
        customTooltip(std::nullopt, std::nullopt,
                      action ? QStringLiteral("cmd.omni.tab.documents.remove") : greyedKey, std::nullopt,
                      button);
    // The connection holds its own copy of the action for as long as the button lives. Without an
    // action nothing is connected, so a click on a greyed bin has no effect.
    if (action) QObject::connect(button, &QToolButton::clicked, button, [action] { action(); });
    layout->addWidget(button);
    layout->addWidget(
        MyText::bodySmall(name, {.color = QColor(palette::kBlue), .fontSize = 12, .maxLines = 1}), 1);
    return row;
}

}  // namespace velmora::standalone
