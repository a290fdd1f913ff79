// Field drawers of the signing page.
#include "process_screens/signing_page/signing_field_lists.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/brand/abstract_color.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/signer/process/signer_bean.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc.h"
#include "process/documents/stack_service.h"
#include "process/fields/field_bean.h"
#include "process/fields/field_service.h"
#include "process_screens/shared_views/process_views.h"
#include "process_screens/signing_page/command_row.h"
#include "process_screens/signing_page/signed_item.h"
#include "signatures/cms/signature_exception.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/my_button.h"
#include "viewkit/widgets/my_container.h"
#include "viewkit/widgets/my_icon.h"
#include "viewkit/widgets/my_text.h"
#include "viewkit/widgets/view_helpers.h"

namespace velmora::process {

namespace {

IconGlyph material(char32_t codePoint) {
    return IconGlyph{IconGlyph::Font::materialIcons, codePoint, IconGlyph::Variant::regular};
}

const IconGlyph kSignatureField = material(0xE3C9);
const IconGlyph kClose = material(0xE5CD);
const IconGlyph kMenu = material(0xE5D2);
const IconGlyph kCloudDownload = material(0xE2C0);
const IconGlyph kExpanded = material(0xE5CF);
const IconGlyph kCollapsedTile = material(0xE5CC);
constexpr QRgb kPurple = 0xFF7B3FA0;
constexpr QRgb kMuted = 0xFF6B6F76;
constexpr int kDrawerBodyMargin = 20;
// Both margins come off the layout's body height: at 600 the drawer is 580 high and its scrolling
// list 470. The 110 between them is left for the title row, the filter row, the line and the
// spacing, so a change to those rows may need a change here.
constexpr int kListBodyMargin = 130;

QColor rgba(QRgb value) {
    return QColor::fromRgba(value);
}

// Text options set one by one (nested designated initialisers make the compiler warn falsely).
MyTextOptions textOptions(std::optional<QColor> color, int maxLines, bool softWrap = false) {
    MyTextOptions options;
    options.color = color;
    options.maxLines = maxLines;
    options.softWrap = softWrap;
    return options;
}

// Both drawers share this look; they differ in the title key and in the hide event they pass.
CommandItem titleItem(const QString& key, std::shared_ptr<const SignerEvent> event) {
    CommandItem item;
    item.type = CommandItemType::title;
    item.icon = kClose;
    item.iconColorSet = rgba(CommandColors::blue);
    item.textColorSet = rgba(CommandColors::blue);
    item.splashColorSet = rgba(CommandColors::lightGrey);
    item.locKey = key;
    item.event = std::move(event);
    return item;
}

// A document entry that starts expanded; a tap on its title folds its rows away and back.
QWidget* documentTile(const VelmoraDocument& document, QWidget* rows) {
    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("documentTile:") + document.key);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* head = new QWidget;
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 4, 0, 4);
    QWidget* name = signedFileName(document);
    // The name takes the width the drawer leaves it, however long: it wraps instead of widening the row.
    QSizePolicy policy = name->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    name->setSizePolicy(policy);
    headRow->addWidget(name, 1);
    auto* arrow = new MyIcon(kExpanded, 20, rgba(CommandColors::blue));
    headRow->addWidget(arrow);
    auto* toggle = new MyButton({.buttonType = MyButtonType::text,
                                 .onPressed =
                                     [rows, arrow] {
                                         // The rows switch first and the arrow then reads the
                                         // result; the other way round it would show the former
                                         // state. Both pointers belong to widgets inside this
                                         // tile, as does the button that holds them.
                                         rows->setVisible(!rows->isVisible());
                                         arrow->setGlyph(rows->isVisible() ? kExpanded : kCollapsedTile);
                                     },
                                 .padding = QMarginsF(0, 0, 0, 0),
                                 .child = head});
    // The title row takes the drawer's width, so a long name wraps inside it instead of running past
    // the drawer's edge.
    toggle->layout()->setAlignment(head, Qt::Alignment());
    column->addWidget(toggle);
    column->addWidget(rows);
    return tile;
}

}  // namespace

// Row of a field to sign.

FieldList::FieldList(std::shared_ptr<FieldBean> field, QWidget* parent)
    : QWidget(parent), _field(std::move(field)) {
    // The name is built from the field's key, so it is the same after each rebuild; rebuildList()
    // finds the focused row again by it.
    setObjectName(QStringLiteral("fieldRow:") + _field->key);
    auto* margin = new QVBoxLayout(this);
    margin->setContentsMargins(2, 0, 2, 2);
    // Such a row has no icon, which is why refresh() tests _icon, and it takes no keyboard focus.
    // The paint, mouse and key handlers test the type again for the same reason.
    if (_field->type != FieldType::sign) return;  // other kinds give an empty row
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(nameOf(*_field) + QLatin1Char(' ') + pageLine(*_field));
    // 180 for the content plus the outer layout's 2 on each side.
    setFixedWidth(180 + 4);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(6);
    // Remembers which state the icon colour was made for, so refresh() recolours it only after a
    // change.
    _confirmed = _field->confirmed;
    _icon = new MyIcon(kSignatureField, 26, _confirmed ? rgba(CommandColors::green) : rgba(kPurple));
    row->addWidget(_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(MyText::labelMedium(nameOf(*_field), textOptions(std::nullopt, 1)));
    texts->addWidget(MyText::labelSmall(pageLine(*_field), textOptions(rgba(kMuted), 1)));
    row->addLayout(texts, 1);
    margin->addLayout(row);
}

// A field without an appearance gives page 0. A mandatory field on page 3 gives "* Pag. 3", any
// other field there "Pag. 3". The fields-to-sign drawer's listLook() uses this text too, so a new
// page or a new mandatory setting rebuilds the list.
QString FieldList::pageLine(const FieldBean& field) {
    const int page = field.hasFieldAppearance() ? field.fieldAppearance().page : 0;
    const QString prefix =
        field.mandatory == FieldMandatory::mandatory ? QStringLiteral("* Pag. ") : QStringLiteral("Pag. ");
    return prefix + QString::number(page);
}

// The name in the field's signature wins; without one, or with an empty one, the row shows the
// current signer. That is why listLook() also carries the signer's names.
QString FieldList::nameOf(const FieldBean& field) {
    if (field.signature && !field.signature->name.isEmpty()) return field.signature->name;
    const SignerBean& signer = SignerBean::instance();
    return signer.givenName + QStringLiteral(" ") + signer.surname;
}

void FieldList::paintEvent(QPaintEvent*) {
    // Records what is being painted, so that refresh() can compare the field's selection with what
    // is on screen.
    _selected = _field->isSelected();
    if (_field->type != FieldType::sign || !_selected) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = rgba(CommandColors::green);
    border.setAlphaF(0.5);
    painter.setPen(QPen(border, 2));
    // The first byte is the alpha: 0x14 is 20 of 255, a faint tint that leaves the row's texts
    // readable.
    painter.setBrush(QColor::fromRgba(0x14006784));
    painter.drawRect(QRectF(rect()).adjusted(3, 1, -3, -3));
}

// Brings a kept row up to date without a rebuild. It covers only the confirmed colour and the
// selection frame; the texts are set in the constructor, and a change to them has to go through
// listLook().
void FieldList::refresh() {
    if (_icon && _field->confirmed != _confirmed) {
        _confirmed = _field->confirmed;
        _icon->setColor(_confirmed ? rgba(CommandColors::green) : rgba(kPurple));
    }
    const bool selected = _field->isSelected();
    if (selected != _selected) {
        _selected = selected;
        update();
    }
}

void FieldList::mouseReleaseEvent(QMouseEvent* event) {
    // The release reaches the row where the press began, even when the pointer has left it, so the
    // position test lets the user cancel a click by dragging away.
    if (_field->type != FieldType::sign || event->button() != Qt::LeftButton ||
        !rect().contains(event->position().toPoint()))
        return;
    select();
}

void FieldList::keyPressEvent(QKeyEvent* event) {
    // A key that the row does not use goes to the base class, which lets it travel on to the
    // parent widget.
    if (_field->type == FieldType::sign && rowKeyPressed(this, event, [this] { select(); })) return;
    QWidget::keyPressEvent(event);
}

// Sends the key and changes nothing in the row. The frame appears once the field reports itself
// selected and applyState() has called refresh().
void FieldList::select() {
    sendToSigner(this, std::make_shared<const OnFieldAddedSelectEvent>(_field->key));
}

// Drawer.

SigningFieldDrawer::SigningFieldDrawer(CommandItem title, QWidget* parent)
    : QWidget(parent), _title(std::move(title)) {
    // Only the fixed parts are built here. The list needs passes(), addRows() and listLook() from
    // the subclass, which a base constructor cannot reach, so it waits for the first applyState()
    // with the drawer open.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(4);
    // Title row: the title, then the close button.
    _title.refresh(column);
    // Filter row: the filter popup, then the download button (no action yet).
    auto* filterRow = new QHBoxLayout;
    _filter = new CommandPopup(kMenu, rgba(CommandColors::green));
    _filter->setObjectName(QStringLiteral("drawerFilter"));
    filterRow->addWidget(_filter);
    filterRow->addStretch(1);
    _download = new MyIcon(kCloudDownload, 26, rgba(CommandColors::blue));
    _download->setObjectName(QStringLiteral("drawerDownload"));
    filterRow->addWidget(_download);
    column->addLayout(filterRow);
    column->addWidget(frameLine(0xFFD5D5D5, 8));
    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the viewport's width and there is no horizontal bar, so long document names
    // wrap instead of scrolling sideways.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    column->addWidget(_scroll, 1);
    // An explicit hide() also holds when the parent is shown later; the drawer appears only
    // through applyState().
    hide();
}

QSize SigningFieldDrawer::sizeHint() const {
    const SigningConfVisible& layout = SigningConfVisible::instance();
    // The body height can be smaller than the margin, for instance 0 before the layout is
    // computed; qMax() then gives 0 and not a negative height.
    return {int(layout.drawerWidth), qMax(0, int(layout.bodyHeight) - kDrawerBodyMargin)};
}

// Runs for each new state: it refreshes the title and filter, sets the sizes, and rebuilds the
// list only when its look has changed. A closed drawer stops at hide() and does no other work;
// changes made meanwhile are picked up at the next opening, when the looks are compared.
void SigningFieldDrawer::applyState(const SignerState& state) {
    if (!isOpen(state)) {
        hide();
        return;
    }
    // The cast relies on the constructor having installed a QVBoxLayout on the drawer; another
    // kind of layout there would break it.
    _title.refresh(static_cast<QBoxLayout*>(layout()));
    const bool filterEnabled = refreshFilter();
    // The constructor puts a MyIcon into _download, which this cast depends on. The icon goes grey
    // together with a filter that offers no choice.
    static_cast<MyIcon*>(_download)->setColor(filterEnabled ? rgba(CommandColors::blue)
                                                            : rgba(palette::kWarmGrey));
    const QSize size = sizeHint();
    resize(size);
    _scroll->setFixedHeight(qMax(0, int(SigningConfVisible::instance().bodyHeight) - kListBodyMargin));
    const QString look = listLook();
    // The look is a text holding what the list shows. As long as it is the same the widgets stay,
    // and with them the folded tiles and the scroll position; a rebuild starts with every tile
    // expanded. The test of _list forces the first build.
    if (look != _look || !_list) {
        _look = look;
        rebuildList();
    }
    // Selection and confirmation are not part of the look, so the kept rows have to be told here
    // on every state.
    for (FieldList* row : _list->findChildren<FieldList*>()) row->refresh();
    // The signed rows read the selection when they paint.
    _list->update();
    show();
    // Puts the drawer above its sibling widgets, which may have been raised since it was last
    // shown.
    raise();
}

// The new list is completed before the old one is taken out, so the focused row's name can still
// be read from the old widgets.
void SigningFieldDrawer::rebuildList() {
    ++_builds;
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("drawerList"));
    list->setAutoFillBackground(true);
    QPalette white = list->palette();
    white.setColor(QPalette::Window, Qt::white);
    list->setPalette(white);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const StackService& stack = StackService::instance();
    for (int i = 0; i < stack.numDoc(); ++i) {
        const VelmoraDocument* document = stack.get(i);
        // A document that the filter leaves out gets no tile at all, not an empty one.
        if (!document || !passes(document->key)) continue;
        auto* rows = new QWidget;
        auto* rowColumn = new QVBoxLayout(rows);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(0);
        addRows(document->key, rowColumn);
        column->addWidget(documentTile(*document, rows));
        if (i != 0) column->addWidget(frameLine(0xFFD5D5D5, 10));
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading its tiles.
    column->addStretch(1);
    // The row the keyboard was on keeps it in the new list.
    QString focusedRow;
    // Must come before the delete below, because the focus goes when the old row is destroyed.
    // Focus elsewhere in the program is left alone.
    if (_list && _list->isAncestorOf(QApplication::focusWidget()))
        focusedRow = QApplication::focusWidget()->objectName();
    // takeWidget() hands the old list back to the caller, so it is deleted here with its tiles and
    // rows. At the first build it returns null and the delete does nothing.
    delete _scroll->takeWidget();
    _scroll->setWidget(list);
    _list = list;
    if (!focusedRow.isEmpty())
        if (auto* row = list->findChild<QWidget*>(focusedRow); row && row->focusPolicy() != Qt::NoFocus) {
            // Reached only if a row of the same name is in the new list; when the filter has
            // removed it, no row gets the focus.
            _scroll->ensureWidgetVisible(row);
            row->setFocus(Qt::OtherFocusReason);
        }
}

void SigningFieldDrawer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(rgba(palette::kWarmGrey));
    // A one-pixel pen draws the right and bottom lines just outside the given rectangle; taking 1
    // off each keeps them within the drawer.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // A soft shadow along the right edge.
    QColor shade(0, 0, 0, 30);
    painter.setPen(shade);
    // One pixel inside the border line, so the shade does not cover it.
    painter.drawLine(rect().topRight() + QPoint(-1, 1), rect().bottomRight() + QPoint(-1, 0));
}

// Fields-to-sign drawer.

SigningFieldSigning::SigningFieldSigning(QWidget* parent)
    : SigningFieldDrawer(titleItem(QStringLiteral("v3.command.signing.title"),
                                   std::make_shared<const DoHideFieldSigningEvent>()),
                         parent) {
    setObjectName(QStringLiteral("SigningFieldSigning"));
}

// Every status other than hidden counts as open.
bool SigningFieldSigning::isOpen(const SignerState& state) const {
    return state.fieldSigningStatus != ModalStateType::hidden;
}

namespace {

// Gives the popup its chosen value and listLook() its first part. An empty kind stands for no
// filter and gives an empty string. There is no default case, so a compiler that checks
// enumerations can report a kind added later.
QString filterValue(FieldType type) {
    switch (type) {
        case FieldType::empty:
            return {};
        case FieldType::sign:
            return QStringLiteral("sign");
        case FieldType::stamp:
            return QStringLiteral("stamp");
        case FieldType::text:
            return QStringLiteral("text");
        case FieldType::date:
            return QStringLiteral("date");
    }
    return {};
}

// The fields to sign that give a row in the document of that key under the type filter.
QList<std::shared_ptr<FieldBean>> signingRows(const QString& docKey) {
    const FieldType filter = SigningConfCommand::instance().fieldTypeSelected;
    QList<std::shared_ptr<FieldBean>> rows;
    for (const auto& field : FieldService::instance().fieldsToSign) {
        // Other signature types never give a row, whatever filter is chosen.
        if (field->signType != SignType::pades && field->signType != SignType::cades) continue;
        if (field->docKey != docKey) continue;
        if (filter != FieldType::empty && field->type != filter) continue;
        rows << field;
    }
    return rows;
}

// The completed fields with a signature that give a row in the document of that key under the signer filter.
QList<std::shared_ptr<FieldBean>> signedRows(const QString& docKey) {
    const QString& serial = SigningConfCommand::instance().signerSelected;
    QList<std::shared_ptr<FieldBean>> rows;
    for (const auto& field : FieldService::instance().fieldsCompleted) {
        // The signature is tested first because the next line reads its certificate. The callers
        // rely on this too: addRows() and listLook() dereference it without a test of their own.
        if (field->docKey != docKey || !field->signature) continue;
        // Signers are told apart by the serial number of the certificate's subject, not by name;
        // an empty choice lets every signer through.
        if (!serial.isEmpty() && field->signature->getCert().subjectSerialNumber != serial) continue;
        rows << field;
    }
    return rows;
}

// Joins one part per document, in stack order. Key "d1", signed name "a.p7m", file name "a.pdf"
// and a rows look of "-" give "d1=a.p7m/a.pdf:-". Both names are included so that a change to
// either one redraws the tile's title.
QString documentsLook(const std::function<QString(const QString&)>& rowsLook) {
    QStringList parts;
    const StackService& stack = StackService::instance();
    for (int i = 0; i < stack.numDoc(); ++i)
        if (const VelmoraDocument* document = stack.get(i))
            parts << document->key + QLatin1Char('=') + document->signedName + QLatin1Char('/') +
                         document->fileName + QLatin1Char(':') + rowsLook(document->key);
    return parts.join(QLatin1Char(';'));
}

}  // namespace

// The result is true in every case, so the field types can always be chosen and the download icon
// stays blue in this drawer.
bool SigningFieldSigning::refreshFilter() {
    SigningConfCommand& command = SigningConfCommand::instance();
    _filter->setItems(command.fieldTypeList(), filterValue(command.fieldTypeSelected), true);
    return true;
}

bool SigningFieldSigning::passes(const QString& docKey) const {
    return FieldService::instance().isDocFieldByType(docKey,
                                                     SigningConfCommand::instance().fieldTypeSelected);
}

void SigningFieldSigning::addRows(const QString& docKey, QVBoxLayout* column) {
    for (const auto& field : signingRows(docKey)) {
        // The row is made without a parent; addWidget() gives it to the widget that carries the
        // column, and it is deleted with the list.
        auto* row = new FieldList(field);
        row->setFixedHeight(55);
        column->addWidget(row);
    }
}

// Every text a row shows must be part of this string: one left out would stay old on screen until
// something else changed the look. The confirmed state and the selection are left out on purpose,
// since refresh() updates them in place and a rebuild would unfold the tiles.
QString SigningFieldSigning::listLook() const {
    const SignerBean& signer = SignerBean::instance();
    return filterValue(SigningConfCommand::instance().fieldTypeSelected) + QLatin1Char('|') +
           signer.givenName + QLatin1Char(' ') + signer.surname + QLatin1Char('|') +
           documentsLook([this](const QString& key) {
               // "-" marks a document the filter leaves out. One that is listed but has no rows
               // gives an empty string, so going from one case to the other still changes the
               // look.
               if (!passes(key)) return QStringLiteral("-");
               QStringList rows;
               for (const auto& f : signingRows(key))
                   rows << f->key + QString::number(int(f->type)) + FieldList::pageLine(*f) +
                               FieldList::nameOf(*f);
               return rows.join(QLatin1Char(','));
           });
}

// Signed-fields drawer.

SigningFieldSigned::SigningFieldSigned(QWidget* parent)
    : SigningFieldDrawer(titleItem(QStringLiteral("v3.command.signed.title"),
                                   std::make_shared<const DoHideFieldSignedEvent>()),
                         parent) {
    setObjectName(QStringLiteral("SigningFieldSigned"));
}

bool SigningFieldSigned::isOpen(const SignerState& state) const {
    return state.fieldSignedStatus != ModalStateType::hidden;
}

// The result also sets the colour of the download icon in applyState(): with no signer to choose,
// popup and icon are both disabled in look.
bool SigningFieldSigned::refreshFilter() {
    SigningConfCommand& command = SigningConfCommand::instance();
    const QList<CustomPopupItem>& signers = command.signerList();
    // "All" and the separator alone: no signer to choose.
    const bool enabled = signers.size() > 2;
    _filter->setItems(signers, command.signerSelected, enabled);
    return enabled;
}

namespace {

// Why the analysis could not read the signatures of the document of that key; none when it could.
const SignatureException* analysisFailureOf(const QString& docKey) {
    const VelmoraDocument* document = StackService::instance().getByKey(docKey);
    return document && document->analysisFailure ? &*document->analysisFailure : nullptr;
}

}  // namespace

bool SigningFieldSigned::passes(const QString& docKey) const {
    // A document whose signatures could not be read is listed whatever the filter, with the reason: the
    // signer must not take it for a document without signatures.
    return analysisFailureOf(docKey) ||
           FieldService::instance().isDocSigned(docKey, SigningConfCommand::instance().signerSelected);
}

void SigningFieldSigned::addRows(const QString& docKey, QVBoxLayout* column) {
    // Of the 30 taken off, 20 are the drawer's own side margins of 10 each. A drawer of 300 gives
    // rows of 270.
    const int width = int(SigningConfVisible::instance().drawerWidth) - 30;
    // The reason stands above any signed rows the document still has; the two do not exclude each
    // other. Its height is not fixed, unlike that of the signed rows.
    if (const SignatureException* failure = analysisFailureOf(docKey)) {
        auto* row = new SignedFailureItem(*failure, width);
        row->setObjectName(QStringLiteral("signedFailure:") + docKey);
        column->addWidget(row);
    }
    for (const auto& field : signedRows(docKey)) {
        // The key is copied into the callback, and the event is sent from the drawer, which
        // outlives its rows: a rebuild deletes them but not the drawer.
        auto* row = new SignedItem(*field->signature, field, width, [this, key = field->key] {
            sendToSigner(this, std::make_shared<const OnFieldSignedSelectEvent>(key));
        });
        row->setObjectName(QStringLiteral("signedRow:") + field->key);
        row->setFixedHeight(35);
        column->addWidget(row);
    }
}

// The failure's code is part of the look, so a failure that appears, goes or changes its code
// rebuilds the list, just as a new signature or another chosen signer does.
QString SigningFieldSigned::listLook() const {
    return SigningConfCommand::instance().signerSelected + QLatin1Char('|') +
           documentsLook([this](const QString& key) {
               if (!passes(key)) return QStringLiteral("-");
               QStringList rows;
               if (const SignatureException* failure = analysisFailureOf(key)) rows << failure->code();
               for (const auto& f : signedRows(key)) rows << f->key + f->signature->name;
               return rows.join(QLatin1Char(','));
           });
}

}  // namespace velmora::process
