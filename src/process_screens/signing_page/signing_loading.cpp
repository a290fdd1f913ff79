// Busy overlays of the process interface.
#include "process_screens/signing_page/signing_loading.h"

#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "core/app/app_engine.h"
#include "core/app/engaged_parameters.h"
#include "core/brand/abstract_color.h"
#include "core/localization/locale_service.h"
#include "core/logging/logger.h"
#include "core/utils/clock.h"
#include "model/process_case/process_bean.h"
#include "model/process_case/signing_conf_visible.h"
#include "process/controller/signer_state.h"
#include "process/documents/stack_service.h"
#include "viewkit/widgets/dual_ring_spinner.h"
#include "viewkit/widgets/my_text.h"

namespace velmora::process {

namespace {

// The environment is read when a panel is built; a later change of it does not swap the spinner of
// an existing panel.
QWidget* makeSpinner() {
    if (AppEngine::instance().engagedParameters().envWextor)
        return new ActivityIndicator(QColor::fromRgba(palette::kWarmGrey), 50);
    QColor ring = QColor::fromRgba(palette::kGreen);
    ring.setAlpha(246);
    return new DualRingSpinner(ring, 70, 7, 1200);
}

// Lets the child cover the owner without margins; the layout also makes the owner its parent, so
// it is deleted with it. The child comes back as a plain QWidget, and callers cast it to the type
// they passed in.
QWidget* filledBy(QWidget* owner, QWidget* child) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    return child;
}

}  // namespace

QString stillMovingText(const PlatformTransfer& transfer) {
    if (!transfer.stillMoving(Clock::instance().nowMs())) return QString();
    // The locale sets the decimal mark: 1234567 bytes read "1.2 MB" in English and "1,2 MB" in
    // Italian. A megabyte is a million bytes here, not 1048576.
    const QLocale language(languageCode(LocaleService::instance().currentLanguage()));
    const auto megabytes = [&](qint64 bytes) {
        return language.toString(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
    };
    // An answer whose length its head does not give is counted without a total; a request always has one.
    const bool arriving = transfer.direction == PlatformTransfer::Direction::arriving;
    if (arriving && transfer.total <= 0)
        return LocaleService::translateParams(QStringLiteral("v3.transfer.arriving"),
                                              {megabytes(transfer.moved)});
    // The total is never shown smaller than what has moved: with 6.0 MB moved of an announced 5.6
    // MB, the text says 6.0 of 6.0.
    const qint64 total = std::max(transfer.total, transfer.moved);
    return LocaleService::translateParams(
        arriving ? QStringLiteral("v3.transfer.arriving.of") : QStringLiteral("v3.transfer.leaving"),
        {megabytes(std::min(transfer.moved, total)), megabytes(total)});
}

BusyPanel::BusyPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BusyPanel"));
    setAutoFillBackground(true);
    // The call is the widget's own palette() method, while palette:: below names the colour
    // namespace. Only the Window colour is replaced; together with the background fill above it
    // paints the grey surface.
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(palette::kLightGrey));
    setPalette(p);
    // Dark blue on the light grey: readable (a contrast of 5.8 to 1), and under the spinner, clear of it.
    _text = new MyText(
        QStringLiteral(" "), MyTextType::labelLarge,
        {.color = QColor::fromRgba(palette::kBlue), .textAlign = Qt::AlignCenter, .softWrap = true});
    _text->setObjectName(QStringLiteral("BusyText"));
    _spinner = makeSpinner();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 0, 10, 0);
    column->setSpacing(16);
    // This stretch and the one at the end share the free height equally, which keeps spinner and
    // text in the middle.
    column->addStretch();
    // The spinner is centred at its own size; the text, added without an alignment, gets the full
    // width, so it can wrap and centre its own lines.
    column->addWidget(_spinner, 0, Qt::AlignHCenter);
    column->addWidget(_text);
    column->addStretch();
}

void BusyPanel::setText(const QString& text) {
    _text->setContent(text);
}

QString BusyPanel::text() const {
    return _text->text();
}

SigningInitLoading::SigningInitLoading(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SigningInitLoading"));
    // The cast holds because filledBy returns the very BusyPanel passed to it.
    _panel = static_cast<BusyPanel*>(filledBy(this, new BusyPanel));
}

// Changes only the text. Whether the overlay is seen is decided by SigningPage, which calls this
// while processPending is set and shows or hides the layer in place().
void SigningInitLoading::applyState(const SignerState& state) {
    static const Logger logger(QStringLiteral("SigningInitiali"));
    VLOG_FINE(logger, QStringLiteral("ON.INITIALIZE.LOADING.SIGNING....") + QLatin1String(state.name()) +
                          QStringLiteral(" | ") +
                          (SigningConfVisible::instance().processPending ? QStringLiteral("true")
                                                                         : QStringLiteral("false")) +
                          QStringLiteral(" | ") + valueName(state.pageWaiting) + QStringLiteral(" | ") +
                          valueName(state.actionStatus) + QStringLiteral("|") +
                          valueName(state.processStatus) + QStringLiteral("|") + valueName(state.pageStatus));
    const QString moving = stillMovingText(state.transfer);
    // With nothing moving, the text goes back to the single blank the panel was built with.
    _panel->setText(moving.isEmpty() ? QStringLiteral(" ") : moving);
}

SigningLoadingCenter::SigningLoadingCenter(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SigningLoadingCenter"));
    _panel = static_cast<BusyPanel*>(filledBy(this, new BusyPanel));
    // Starts as applyState leaves it when the page does not wait: panel hidden, pointer let
    // through. SigningPage shows this layer on every placement outside a failure, so hiding the
    // panel is what keeps the document body visible.
    _panel->hide();
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void SigningLoadingCenter::applyState(const SignerState& state) {
    const bool waiting = state.pageWaiting == PageWaitingType::waiting;
    _panel->setVisible(waiting);
    // An empty layer must not take the pointer from the document body under it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !waiting);
    // The counts are not refreshed while the panel is hidden; the next waiting state sets them
    // before the text is seen again.
    if (!waiting) return;
    static const Logger logger(QStringLiteral("LoadingCenter  "));
    const StackService& stack = StackService::instance();
    const int rendered = stack.numRenderedDoc();
    // The stack's first entry is the placeholder, not a document of the case. A case's documents join
    // the stack one by one as they arrive: the count is of the case's documents, the one still arriving
    // included, and of the stack's when it holds more (a document the person added).
    const std::optional<CalvixCase>& calvixCase = ProcessBean::instance().calvixCase;
    // With a case of five documents and three stack entries, this is max(0, 3 - 1, 5) = 5. If the
    // person has added one and the stack holds seven entries, it is max(0, 6, 5) = 6. An empty
    // stack would give -1, so the 0 keeps the count from going negative when no case is loaded.
    const int documents = std::max(
        {0, stack.numActiveDoc() - 1, calvixCase ? static_cast<int>(calvixCase->documents.size()) : 0});
    VLOG_FINE(logger, QStringLiteral("LOA.JUMP....| ") + valueName(state.pageWaiting) +
                          QStringLiteral("  | ") + valueName(state.actionStatus) + QStringLiteral("|") +
                          valueName(state.processStatus) + QStringLiteral("|") + valueName(state.pageStatus) +
                          QStringLiteral(" : ") + QString::number(rendered) + QStringLiteral(" ") +
                          QLatin1String(state.name()) + QStringLiteral(" "));
    // The same transfer text as on the start overlay, here put on a second line under the count.
    const QString moving = stillMovingText(state.transfer);
    // Two of five documents drawn reads "2 / 5"; the line break is added only when there is a
    // transfer text to follow it.
    _panel->setText(QString::number(rendered) + QStringLiteral(" / ") + QString::number(documents) +
                    (moving.isEmpty() ? QString() : QStringLiteral("\n") + moving));
}

}  // namespace velmora::process
