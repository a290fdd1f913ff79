// The dashboard's body and its upload cards.
#include "standalone_screens/dashboard/dash_body.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/bloc/state_applier.h"
#include "core/brand/abstract_color.h"
#include "core/logging/logger.h"
#include "model/signer/standalone/signer.h"
#include "standalone/dashboard/dash_bloc.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/my_flex.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_text.h"

namespace velmora::standalone {

namespace {

// Fills the dashboard with upload cards chosen by the settings' dashKey, and turns taps and file
// drops on them into events for the page's DashBloc. DashBody builds its grid in the constructor;
// later updates run applyState, which rebuilds only when the key differs from _builtKey. The cards
// hold no controller: each DropArea looks DashBloc up from its own place in the widget tree at the
// moment of the event.
const Logger& bodyLogger() {
    static const Logger logger(loggerName15(QStringLiteral("DashBody")));
    return logger;
}

// The title and subtitle of a card: a tap and a drop of local files go to the page's controller;
// the pointer shows the copy cursor over it.
class DropArea : public QWidget {
public:
    // The layout reparents content to this area, so the area owns it from here on. The type is
    // kept only to tell the controller which card an event came from.
    DropArea(DashUploadCardType type, QWidget* content) : _type(type) {
        setObjectName(QStringLiteral("DashDropArea"));
        setAcceptDrops(true);
        setCursor(Qt::DragCopyCursor);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Only a left release inside the area counts as a tap, so a person can back out by
        // dragging off before letting go.
        if (event->button() != Qt::LeftButton || !rect().contains(event->pos())) return;
        if (const auto bloc = lookupBloc<DashBloc>(this)) bloc->add<DashUploadEvent>(_type);
    }
    void dragEnterEvent(QDragEnterEvent* event) override {
        // Qt delivers the drop only if the drag was accepted here. Web links pass this test too;
        // they are sorted out in dropEvent.
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override {
        DropDetails details;
        // Two files and a web link dropped together give two paths. A drop of links alone still
        // reaches the controller, with an empty file list.
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile()) details.files << url.toLocalFile();
        details.position = event->position();
        event->acceptProposedAction();
        if (const auto bloc = lookupBloc<DashBloc>(this)) bloc->add<DashDropEvent>(_type, details);
    }

private:
    DashUploadCardType _type;
};

}  // namespace

// The parameter is moved into _card first, so the body must read _card and not card.
UploadCard::UploadCard(DashUploadCard card, QWidget* parent) : QFrame(parent), _card(std::move(card)) {
    setObjectName(QStringLiteral("UploadCard"));
    setFixedHeight(static_cast<int>(_card.height));
    setAttribute(Qt::WA_StyledBackground);
    // The id selector needs the object name set above, and keeps the border and background off the
    // widgets inside the card.
    setStyleSheet(
        QStringLiteral("#UploadCard { background: white; border: 1px solid #e9e9e9;"
                       " border-radius: 8px; }"));
    // A low card puts the icon, the texts and the button side by side.
    const bool compact = _card.height < 200;
    // DashBody asks for heights of 100 and 300: 100 gives a row, 300 a column. The cast gives both
    // branches a common type, since the two layout pointers do not convert to each other.
    QBoxLayout* layout = compact ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
    // The smaller margin matters in a low card: 6 above and 6 below leave at most 88 of a height
    // of 100.
    layout->setContentsMargins(12, compact ? 6 : 16, 12, compact ? 6 : 16);
    layout->setSpacing(compact ? 12 : 8);

    const QColor iconColor = _card.type == DashUploadCardType::send ? QColor(Qt::gray) : QColor(0xFF198754);
    auto* icon = new MyIcon(_card.icon(), 44, iconColor);
    icon->setObjectName(QStringLiteral("UploadCardIcon"));
    layout->addWidget(icon, 0, Qt::AlignCenter);

    auto* texts = new QWidget;
    auto* textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(4);
    // This stretch and the one after the subtitle centre the texts vertically. The empty room
    // around them still belongs to the drop area and takes taps and drops.
    textLayout->addStretch();
    textLayout->addWidget(new MyText(_card.title(),
                                     compact ? MyTextType::titleMedium : MyTextType::titleLarge,
                                     {.textAlign = Qt::AlignCenter, .maxLines = 1}));
    textLayout->addWidget(new MyText(_card.subTitle(), MyTextType::bodySmall,
                                     {.textAlign = Qt::AlignCenter, .softWrap = true}));
    textLayout->addStretch();
    // The stretch factor of 1 gives the drop area the room that the icon and the button leave.
    // Those two lie outside it, so a tap on them sends no upload event.
    _dropArea = new DropArea(_card.type, texts);
    layout->addWidget(_dropArea, 1);

    // A raised button with no action.
    auto* action = new QPushButton(_card.actionLabel());
    action->setObjectName(QStringLiteral("UploadCardAction"));
    action->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                         " border-radius: 4px; padding: 6px 16px; font-weight: 600; }")
                              .arg(QColor::fromRgba(palette::kGreen).name()));
    layout->addWidget(action, 0, Qt::AlignCenter);
}

DashBody::DashBody(std::shared_ptr<DashBloc> bloc, bool small, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)), _small(small) {
    setObjectName(QStringLiteral("DashBody"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    // This stretch stays the last item: rebuild inserts the grid above it, which holds the cards
    // at the top.
    layout->addStretch();
    VLOG_FINE(bodyLogger(), QStringLiteral("BUILD!!! ") + Signer::instance().settings().dashKey);
    rebuild();
    // Created after the first rebuild, so _builtKey is already set and applying the current state
    // does not build the same cards twice.
    _applier = new StateApplier(
        _bloc.get(), [this] { applyState(); }, this);
    _applier->applyNow();
}

void DashBody::applyState() {
    const QString key = Signer::instance().settings().dashKey;
    VLOG_FINE(bodyLogger(), QStringLiteral("UPDATE"));
    VLOG_FINE(bodyLogger(), QStringLiteral("UPDATE ") + key);
    // The cards stay while the key does: a tap or a drop changes nothing shown.
    if (key != _builtKey) rebuild();
}

void DashBody::rebuild() {
    _builtKey = Signer::instance().settings().dashKey;
    // Deleting the grid deletes its cards, and Qt takes it out of the layout by itself. Pointers
    // obtained from cards() are invalid after this. The null set next matters when no new grid
    // follows, as cards() tests it.
    delete _grid;
    _grid = nullptr;
    struct Cell {
        DashUploadCardType type;
        const char* sizes;
        double height;
    };
    QList<Cell> cells;
    using T = DashUploadCardType;
    // The small layout lowers the cards only for "extended", where a height of 100 makes them
    // compact rows; for "essential" they stay 300 high and only the sizes change.
    if (_builtKey == QLatin1String("essential")) {
        if (_small)
            cells = {{T::sign, "xl-3 md-3 sm-6", 300}, {T::verify, "xl-6 md-6 sm-12", 300}};
        else
            cells = {{T::sign, "xl-6 md-6 sm-12", 300}, {T::verify, "xl-6 md-6 sm-12", 300}};
    } else if (_builtKey == QLatin1String("extended")) {
        if (_small)
            cells = {{T::sign, "xl-3 md-3 sm-6", 100},
                     {T::verify, "xl-3 md-3 sm-6", 100},
                     {T::send, "xl-3 md-3 sm-6", 100}};
        else
            cells = {{T::sign, "xl-6 md-6 sm-12", 300},
                     {T::verify, "xl-6 md-6 sm-12", 300},
                     {T::send, "xl-6 md-6 sm-12", 300}};
    }
    // "hidden", "calvix" and any other key: an empty body.
    if (cells.isEmpty()) return;
    QList<MyFlexItem*> items;
    for (const Cell& cell : cells)
        items << new MyFlexItem(new UploadCard(DashUploadCard::generic(cell.type, cell.height)),
                                QString::fromLatin1(cell.sizes));
    _grid = new MyFlex(items, {.spacing = 0});
    // The cast holds because the constructor installs a QVBoxLayout; index 0 puts the grid before
    // the stretch.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, _grid);
}

QList<UploadCard*> DashBody::cards() const {
    return _grid ? _grid->findChildren<UploadCard*>() : QList<UploadCard*>();
}

}  // namespace velmora::standalone
