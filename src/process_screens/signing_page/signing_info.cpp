// Case information card.
#include "process_screens/signing_page/signing_info.h"

#include <QFrame>
#include <QGridLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include "core/localization/locale_service.h"
#include "model/process_case/process_bean.h"
#include "model/process_case/signing_conf_visible.h"
#include "process/controller/signer_event.h"
#include "process/controller/signer_state.h"
#include "process_screens/signing_page/panel_title.h"
#include "viewkit/widgets/my_container.h"
#include "viewkit/widgets/my_text_style.h"

namespace velmora::process {

namespace {

// Each element takes 60 pixels for one label line and up to kValueLines value lines. The ten
// elements stand in five rows, so with four gaps between the rows and one above and one below, the
// grid needs 5 * 60 + 6 * 6 = 336 pixels; in less height it scrolls.
constexpr int kElementHeight = 60;
constexpr int kRowGap = 6;
constexpr int kValueLines = 2;

QFont labelFont() {
    QFont font = MyTextStyle::bodyMedium(QColor::fromRgba(CommandColors::blue), 15).font();
    font.setWeight(QFont::Bold);
    return font;
}

QFont valueFont() {
    return MyTextStyle::bodyMedium().font();
}

// The label's line is one and a half times its font size; a value line 1.2 times its font size (the
// font's own line spacing is taller, and label and two value lines must fit in the element's 60).
qreal labelLineHeight() {
    // QFontInfo reports the size of the font really in use, so this also works for a font set in
    // points, for which QFont::pixelSize() answers -1.
    return QFontInfo(labelFont()).pixelSize() * 1.5;
}

qreal valueLineHeight() {
    return QFontInfo(valueFont()).pixelSize() * 1.2;
}

// Used for the subject, description and note only. An empty document list, recipient list or case
// id stays empty, and its element then shows its label alone.
QString orDash(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// The space is there even when a name part is empty, so the result is never empty and orDash would
// not replace it.
QString fullName(const CalvixActor& actor) {
    return actor.givenName + QLatin1Char(' ') + actor.surName;
}

// Lays the value out at `width`; at most two lines, the last one cut with an ellipsis when text is left.
QStringList layoutValue(const QString& value, qreal width) {
    QStringList lines;
    // fitElements can shrink an element to width 0; no line can be laid out there, so nothing is
    // drawn under the label.
    if (value.isEmpty() || width <= 0) return lines;
    QTextLayout layout(value, valueFont());
    QTextOption option;
    // Breaks at spaces where it can and inside a word otherwise, so a long value without spaces,
    // such as a case id, still wraps instead of running out of the element.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it must be set before textLength() is
        // read below.
        line.setLineWidth(width);
        if (lines.size() == kValueLines - 1) {
            // The last line holds the rest, elided.
            const QString rest = value.mid(line.textStart());
            // elidedText returns the rest unchanged when it fits, so the ellipsis appears only
            // when text is really cut. Leaving the loop here keeps the result at two lines however
            // long the value is.
            lines << QFontMetricsF(valueFont()).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // Trimming drops the space at which the line was broken.
        lines << value.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

}  // namespace

InfoElement::InfoElement(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("InfoElement"));
    setFixedHeight(kElementHeight);
}

void InfoElement::set(const QString& label, const QString& value) {
    // applyState sets every element again for each state it shows; equal texts return here and
    // cause no repaint.
    if (label == _label && value == _value) return;
    _label = label;
    _value = value;
    update();
}

QStringList InfoElement::valueLines() const {
    // Nothing is cached: the lines are laid out again at the current width on each call, so they
    // follow a resize, and a caller sees the same lines that paintEvent draws.
    return layoutValue(_value, width());
}

void InfoElement::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal labelHeight = labelLineHeight();
    painter.setFont(labelFont());
    painter.setPen(QColor::fromRgba(CommandColors::blue));
    painter.drawText(QRectF(0, 0, width(), labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(labelFont()).elidedText(_label, Qt::ElideRight, width()));
    painter.setFont(valueFont());
    painter.setPen(palette().color(QPalette::WindowText));
    // The value lines follow the label directly, each one lineHeight lower than the one before. An
    // empty value gives no lines and the loop draws nothing.
    const qreal lineHeight = valueLineHeight();
    qreal y = labelHeight;
    for (const QString& line : valueLines()) {
        painter.drawText(QRectF(0, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

QString SigningInfo::statusKey(const QString& status) {
    // The comparison ignores case: "Completed" gives "v3.info.status.completed". Any other text,
    // the empty one included, gives the default key.
    const QString lower = status.toLower();
    if (lower == QLatin1String("draft") || lower == QLatin1String("sent") || lower == QLatin1String("void") ||
        lower == QLatin1String("completed"))
        return QStringLiteral("v3.info.status.") + lower;
    return QStringLiteral("v3.info.status.default");
}

// The order of the list is the layout of the card: applyState puts entry i into element i, which
// the constructor placed at row i / 2, column i % 2. Adding, removing or moving an entry must go
// together with the constructor's ten elements, or applyState would index past them. Labels are
// returned as keys and translated later; the status value is already translated here.
QList<SigningInfo::Entry> SigningInfo::entries(const CalvixCase& calvixCase) {
    QStringList documents;
    for (const CalvixDocument& document : calvixCase.documents) documents << document.name;
    QStringList recipients;
    // A case may have no recipients at all; the list then stays empty and joins to an empty text,
    // not to a dash.
    if (calvixCase.recipients)
        for (const Recipient& recipient : calvixCase.recipients->signers)
            recipients << fullName(recipient.profile);
    const QString owner = calvixCase.owner ? fullName(*calvixCase.owner) : QStringLiteral("-");
    return {
        {QStringLiteral("v3.info.subject.label"), orDash(calvixCase.name)},
        {QStringLiteral("v3.info.documents.label"), documents.join(QStringLiteral(", "))},
        {QStringLiteral("v3.info.description.label"), orDash(calvixCase.description)},
        {QStringLiteral("v3.info.note.label"), orDash(calvixCase.note)},
        {QStringLiteral("v3.info.caseuuid.label"), calvixCase.caseUuid},
        {QStringLiteral("v3.info.recipients.label"), recipients.join(QStringLiteral(", "))},
        // The platform sends neither date.
        {QStringLiteral("v3.info.creation.label"), QStringLiteral("-")},
        {QStringLiteral("v3.info.sent.label"), QStringLiteral("-")},
        {QStringLiteral("v3.info.status.label"), LocaleService::translate(statusKey(calvixCase.status))},
        {QStringLiteral("v3.info.owner.label"), owner},
    };
}

SigningInfo::SigningInfo(QWidget* parent)
    : QWidget(parent),
      _title(CommandItem::panelTitle(QStringLiteral("v3.info.title"),
                                     std::make_shared<const DoHideInfoEvent>())) {
    setObjectName(QStringLiteral("SigningInfo"));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("SigningInfoContent"));
    _column = new QVBoxLayout(content);
    _column->setContentsMargins(10, 4, 10, 0);
    _column->setSpacing(0);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E9E9E9;"));
    _column->addWidget(divider);
    // The elements scroll in a window too low for the card.
    auto* elements = new QWidget;
    auto* grid = new QGridLayout(elements);
    grid->setContentsMargins(0, kRowGap, 0, kRowGap);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(kRowGap);
    // Entry 7, for example, lands in row 3, right column.
    for (int i = 0; i < 10; ++i) {
        auto* element = new InfoElement;
        _elements << element;
        grid->addWidget(element, i / 2, i % 2, Qt::AlignLeft | Qt::AlignTop);
    }
    // Row 5 lies below the five filled rows and takes the height left over, so the elements stay
    // together at the top.
    grid->setRowStretch(5, 1);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("SigningInfoScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the viewport's size, which gives the stretch row its spare height
    // to take.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setFocusPolicy(Qt::NoFocus);
    // setWidget turns on the widget's own background fill, so the fill has to be switched off
    // after this call, not before.
    _scroll->setWidget(elements);
    // The card's white, and its border, show through.
    elements->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _column->addWidget(_scroll, 1);
    _card = framePanel(this, content, QStringLiteral("SigningInfoCard"));
}

void SigningInfo::fitElements() {
    // Half the card each, less the margins and the gap between them; less half the scroll bar when the
    // elements scroll.
    const int scrollBar = _scroll->verticalScrollBar()->isVisibleTo(_scroll)
                              ? _scroll->verticalScrollBar()->sizeHint().width() / 2 + 1
                              : 0;
    // The 15 is half of the two 10 pixel side margins plus the 10 pixel gap. A width of 620 gives
    // 295 each: 2 * 295 + 30 = 620. For a scroll bar 15 wide, each element gives up 15 / 2 + 1 =
    // 8, so both together clear it despite the integer division.
    const int elementWidth = width() / 2 - 15 - scrollBar;
    for (InfoElement* element : _elements) element->setFixedWidth(std::max(0, elementWidth));
}

void SigningInfo::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The elements have fixed widths, so the grid cannot stretch them; they must be computed again
    // for each new size.
    fitElements();
}

void SigningInfo::applyState(const SignerState& state) {
    const bool shown = state.infoStatus != ModalStateType::hidden;
    _card->setVisible(shown);
    // A closed card must not take the pointer from the body under it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // A closed card keeps its old texts; they are brought up to date when it is next shown.
    if (!shown) return;
    // The title follows the current language.
    _title.refresh(_column);

    // The state only says whether the card is open; the case itself is read from the shared
    // ProcessBean.
    const ProcessBean& bean = ProcessBean::instance();
    const CalvixCase blank;
    const QList<Entry> values = entries(bean.calvixCase ? *bean.calvixCase : blank);
    for (int i = 0; i < values.size(); ++i)
        _elements[i]->set(LocaleService::translate(values[i].labelKey), values[i].value);
    // The scroll bar may have come or gone since the last resize, and it changes the width the
    // elements can have.
    fitElements();
}

}  // namespace velmora::process
