// Workspace page.
#include "workspace_screens/page/omni_page.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/bloc/launch.h"
#include "core/bloc/state_applier.h"
#include "core/brand/abstract_color.h"
#include "core/brand/brand_color.h"
#include "core/brand/brand_image.h"
#include "core/localization/language_types.h"
#include "core/localization/locale_service.h"
#include "core/settings/settings_limits.h"
#include "model/signer/standalone/signer_settings.h"
#include "model/store/shared/store_service.h"
#include "standalone/documents/documents_stack.h"
#include "standalone/documents/multidoc_service.h"
#include "standalone/documents/upload_service.h"
#include "standalone/documents/workspace_seams.h"
#include "standalone/menus/dash_menu.h"
#include "standalone/menus/top_menu.h"
#include "standalone/workspace_controller/method_channel_omni_bloc.h"
#include "standalone/workspace_controller/omni_bloc.h"
#include "viewkit/widgets/bloc_provider.h"
#include "viewkit/widgets/my_snack_bar.h"
#include "workspace_model/state/omni_onboarding.h"
#include "workspace_screens/confirmation/omni_authentication.h"
#include "workspace_screens/dialogs/signature_details.h"
#include "workspace_screens/fields/field_tosign_settings.h"
#include "workspace_screens/fields/signing_field.h"
#include "workspace_screens/page/omni_footer.h"
#include "workspace_screens/page/omni_header.h"
#include "workspace_screens/page/omni_side_bars.h"
#include "workspace_screens/page/tabs_component.h"
#include "workspace_screens/tour/omni_tour.h"

namespace velmora::standalone {

namespace {

constexpr auto kPreferencesStep = "onboard.omni.header.preferences";

Logger& pageLogger() {
    static Logger logger(QStringLiteral("OmniPage"));
    return logger;
}

// The size a layer takes on a free side: its fixed size where it has one, else its preferred size.
QSize ownSize(const QWidget* widget) {
    const QSize hint = widget->sizeHint();
    const int w = widget->minimumWidth() == widget->maximumWidth() ? widget->minimumWidth() : hint.width();
    const int h =
        widget->minimumHeight() == widget->maximumHeight() ? widget->minimumHeight() : hint.height();
    return {std::max(0, w), std::max(0, h)};
}

}  // namespace

// ----- MenuStatic

MenuStatic::MenuStatic(std::shared_ptr<OmniStates> bloc, QWidget* parent)
    : QWidget(parent), _bloc(std::move(bloc)) {
    setObjectName(QStringLiteral("menuStatic"));
    _target = new QWidget(this);
    _target->setObjectName(OmniOnboarding::focusName(QLatin1String(kPreferencesStep)));
    // From 15 pixels off the left edge to 25 off the right edge, 36 from the top, 30 high.
    _target->setGeometry(15, 36, 226 - 15 - 25, 30);
    _target->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    applyState();
    if (_bloc)
        new StateApplier(
            _bloc.get(), [this] { applyState(); }, this);
}

QString MenuStatic::picturePath() {
    return QStringLiteral("brand/assets/icon/static-menu-%1.png")
        .arg(languageCode(LocaleService::instance().currentLanguage()));
}

void MenuStatic::applyState() {
    _drawing = OmniOnboarding::currentStepKey() == QLatin1String(kPreferencesStep);
    setFixedSize(_drawing ? QSize(226, 337) : QSize(0, 0));
    setVisible(_drawing);
    update();
}

void MenuStatic::paintEvent(QPaintEvent*) {
    if (!_drawing) return;
    QPainter painter(this);
    const QPixmap picture = BrandImage::pixmap(picturePath(), devicePixelRatioF());
    if (!picture.isNull()) {
        const QSizeF logical = QSizeF(picture.size()) / picture.devicePixelRatio();
        const double height = logical.width() > 0 ? logical.height() * 226 / logical.width() : 0;
        painter.drawPixmap(QRectF(0, 0, 226, height), picture, QRectF(picture.rect()));
    }
}

// ----- OmniPage

OmniPage::OmniPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("OmniPage"));
    init();
    const BrandColor& colors = BrandColor::instance();
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(colors.pageBackground));
    setPalette(p);

    _bloc = OmniBloc::create();
    _stack = new QWidget;
    _stack->setObjectName(QStringLiteral("omniStack"));
    _provider = new BlocProviderBase(_bloc, {}, _stack, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_provider);

    // The overlays live as long as the page, whatever the arrangement, so a panel keeps what was typed.
    // They are made after the page shows, one in each later turn of the event loop (each takes milliseconds
    // to make and to style, and the page opens in the turn of a login): the window answers in between.
    // Whatever needs one before makes the rest at once (makeOverlays).
    _firstState = _bloc->stateSequence();
    makeOverlaysLater();

    // The found signatures' rows show the verdicts and names an analysis learns after they were built.
    WorkspaceSeams::setFoundSignaturesChanged([page = QPointer<OmniPage>(this)] {
        if (!page) return;
        for (OmniList* list : page->findChildren<OmniList*>()) list->applyState();
    });
    _saveFailuresTold = shared::StoreService::instance().saveFailures;
    _refusalsTold = MethodChannelOmniBloc::instance().refusals;
    _imagesTooLargeTold = UploadService::instance().imagesTooLarge;
    _applier = new StateApplier(
        _bloc.get(), [this] { applyState(); }, this);
    _applier->applyNow();
    arrange();
    // The guided tour covers the whole page, above every layer and overlay.
    new OmniTour(this);
}

OmniPage::~OmniPage() {
    // The arrangements (and their borrowed viewers) go before the controller closes.
    delete _provider;
    _provider = nullptr;
    if (_bloc) _bloc->close();
}

CustomPageRoute OmniPage::route() {
    return {[] { return new OmniPage; }, QStringLiteral("OmniPage")};
}

void OmniPage::init() {
    MultidocService::instance().reset();
    OmniMenus::instance().reset();
    TopMenus::instance().reset();
    launch(MultidocService::instance().createPdfHandles(), pageLogger(), QStringLiteral("INIT"));
}

void OmniPage::makeOverlaysLater() {
    // A timer's turn, not a call posted with no delay: posted calls run back to back, before the loop
    // looks at its window again.
    QTimer::singleShot(1, this, [this] {
        if (_overlaysMade >= kOverlays) return;
        makeOverlays(_overlaysMade + 1);
        makeOverlaysLater();
    });
}

void OmniPage::makeOverlays(int upTo) {
    if (_overlaysMade >= upTo) return;
    const std::shared_ptr<OmniStates> states = _bloc;
    const auto& state = _bloc->state();
    for (; _overlaysMade < upTo; ++_overlaysMade) {
        // The order they were always made in, the order they stack in.
        switch (_overlaysMade) {
            case 0:
                _authentication = new OmniAuthentication(_stack);
                if (state) _authentication->applyState(*state);
                break;
            case 1:
                if (OmniPageHooks::preferencesPage)
                    _preferences = OmniPageHooks::preferencesPage(states, _stack);
                break;
            case 2:
                if (OmniPageHooks::settingsModal) _settings = OmniPageHooks::settingsModal(states, _stack);
                break;
            case 3:
                _details = new SiganturesDetails(_stack);
                if (state) _details->applyState(*state);
                break;
            case 4:
                if (OmniPageHooks::userDetails) _userDetails = OmniPageHooks::userDetails(states, _stack);
                break;
            default:
                _fieldSettings = new FieldTosignSettings(_stack);
                if (state) _fieldSettings->applyState(*state);
                break;
        }
    }
    // Over the page, above its layers, in their order.
    for (QWidget* overlay : madeOverlays()) {
        overlay->setGeometry(rect());
        overlay->raise();
    }
}

OmniAuthentication* OmniPage::authentication() {
    makeOverlays(kOverlays);
    return _authentication;
}

SiganturesDetails* OmniPage::signatureDetails() {
    makeOverlays(kOverlays);
    return _details;
}

FieldTosignSettings* OmniPage::fieldSettings() {
    makeOverlays(kOverlays);
    return _fieldSettings;
}

QList<QWidget*> OmniPage::overlays() {
    makeOverlays(kOverlays);
    return madeOverlays();
}

QList<QWidget*> OmniPage::madeOverlays() const {
    QList<QWidget*> list;
    for (QWidget* overlay :
         {static_cast<QWidget*>(_authentication), _preferences, _settings, static_cast<QWidget*>(_details),
          _userDetails, static_cast<QWidget*>(_fieldSettings)})
        if (overlay) list << overlay;
    return list;
}

QWidget* OmniPage::layer(OmniLayer layer) const {
    const auto it = _arrangements.find(_current);
    return it == _arrangements.end() ? nullptr : it->second.layers.value(layer);
}

OmniPage::Arrangement& OmniPage::arrangementFor(OmniArrangement kind) {
    auto it = _arrangements.find(kind);
    if (it != _arrangements.end()) return it->second;
    Arrangement& made = _arrangements[kind];
    const std::shared_ptr<OmniStates> states = _bloc;
    auto& layers = made.layers;
    if (kind == OmniArrangement::smallOmni) {
        const auto xs = MyScreenMediaType::xs;
        _footerController =
            new OmniFooterController(omni_layout::kFooterClosedHeight, omni_layout::kFooterSheetHeight, this);
        // The body and the loading box end above the footer, whatever its height.
        connect(_footerController, &OmniFooterController::heightChanged, this, [this] { arrange(); });
        layers[OmniLayer::headerBar] = new OmniHeaderBar(states, xs, _stack);
        layers[OmniLayer::body] = new OmniBody(states, xs, _stack);
        layers[OmniLayer::loadingCenter] = new LoadingCenter(states, _stack);
        layers[OmniLayer::footerBar] =
            new OmniFooterBar(states, xs, _footerController, omni_layout::kFooterClosedHeight,
                              omni_layout::kFooterSheetHeight, _stack);
    } else {
        const auto wide = MyScreenMediaType::lg;
        layers[OmniLayer::headerBar] = new OmniHeaderBar(states, wide, _stack);
        layers[OmniLayer::topBar] = new OmniTopBar(states, _stack);
        if (kind == OmniArrangement::largeDefault) {
            layers[OmniLayer::leftBar] = new OmniLeftBar(states, _stack);
            layers[OmniLayer::rightBar] = new OmniRightBar(states, _stack);
        } else if (kind == OmniArrangement::largeOmniOnlyLeft) {
            layers[OmniLayer::onlyLeftBar] = new OmniOnlyLeftBar(states, _stack);
        } else {
            layers[OmniLayer::onlyRightBar] = new OmniOnlyRightBar(states, _stack);
        }
        layers[OmniLayer::footerBar] = new OmniFooterBar(
            states, wide, nullptr, omni_layout::kFooterClosedHeight, omni_layout::kFooterSheetHeight, _stack);
        layers[OmniLayer::body] = new OmniBody(states, wide, _stack);
        layers[OmniLayer::menuStatic] = new MenuStatic(states, _stack);
        layers[OmniLayer::loadingCenter] = new LoadingCenter(states, _stack);
    }
    for (QWidget* widget : layers) widget->hide();
    return made;
}

namespace {

// The bar's text for presets that were not saved.
QString presetSaveFailureText(const OmniBloc::PresetSaveFailure& failure, const QLocale& language) {
    if (failure.code == QLatin1String(OmniBloc::kSettingsTooLargeCode))
        return LocaleService::translateParams(
                   QStringLiteral("modal.preferences.settings.too.large"),
                   {language.toString(failure.documentBytes), language.toString(SettingsLimits::kMaxText)}) +
               QStringLiteral(" [") + failure.code + QLatin1Char(']');
    // The answer was lost and what the service holds now is not the save, or could not be read: the
    // message is the lost call's.
    if (failure.code == QLatin1String(OmniBloc::kSettingsUnconfirmedCode))
        return LocaleService::translate(QStringLiteral("modal.preferences.save.unconfirmed")) +
               QStringLiteral(" [") + failure.code + QLatin1Char('|') + failure.message + QLatin1Char(']');
    QString detail = failure.code;
    if (!failure.message.isEmpty())
        detail += (detail.isEmpty() ? QString() : QStringLiteral("-")) + failure.message;
    return LocaleService::translate(QStringLiteral("modal.preferences.save.failed")) +
           (detail.isEmpty() ? QString() : QStringLiteral(" [") + detail + QLatin1Char(']'));
}

// The bar's text for the signed documents an undo left as they were.
QString undoKeptText(const MultidocService::UndoOutcome& undo) {
    QString text = LocaleService::translate(QStringLiteral("modal.undo.kept"));
    for (const auto& kept : undo.kept) {
        const bool saved = kept.code == QLatin1String(MultidocService::kUndoSavedCode);
        text += QStringLiteral("\n") + kept.name + QStringLiteral(" [") + kept.code + QStringLiteral("]: ") +
                LocaleService::translate(saved ? QStringLiteral("modal.undo.kept.saved")
                                               : QStringLiteral("modal.undo.kept.failed"));
    }
    return text;
}

}  // namespace

void OmniPage::applyState() {
    const auto& state = _bloc->state();
    // A state after the page's first may show any overlay: those not made yet are made now.
    if (_bloc->stateSequence() != _firstState) makeOverlays(kOverlays);
    if (state) {
        if (_authentication) _authentication->applyState(*state);
        if (_details) _details->applyState(*state);
        if (_fieldSettings) _fieldSettings->applyState(*state);
    }
    // The field controls follow every state: selection marks, handles and the field's look.
    for (SigningField* field : findChildren<SigningField*>()) field->refresh();
    arrange();
    // What failed or was left undone is told in a bar over the bottom of the window, once each time.
    const auto tell = [this](int count, int& told, QRgb background, const auto& text) {
        if (count == told) return;
        told = count;
        MySnackBar::show(this, {.text = text(),
                                .backgroundColor = QColor::fromRgba(background),
                                .width = 520,
                                .durationMs = 8000});
    };
    // Every save that failed is told at once, whichever way the save was asked for: right after a signing
    // run the confirmation panel shows the failure only until the documents are shown again, which
    // closes it.
    const shared::StoreService& store = shared::StoreService::instance();
    tell(store.saveFailures, _saveFailuresTold, palette::kDarkRed, [&] { return store.saveFailureText(); });
    // A save pressed while one was under way started nothing.
    tell(_bloc->savePressesDuringSave, _savePressesTold, palette::kNearBlack,
         [] { return LocaleService::translate(QStringLiteral("modal.file.save.under.way")); });
    // The numbers as the interface's language writes them.
    const QLocale language(languageCode(LocaleService::instance().currentLanguage()));
    // A preset image too large, with the limit.
    const UploadService& uploads = UploadService::instance();
    tell(uploads.imagesTooLarge, _imagesTooLargeTold, palette::kDarkRed, [&] {
        return LocaleService::translateParams(
            QStringLiteral("modal.preferences.image.too.large"),
            {language.toString(UploadService::kMaxImageBytes), language.toString(uploads.lastImageTooLarge)});
    });
    // Presets that were not saved, with the code.
    tell(_bloc->presetSaveFailures, _presetSaveFailuresTold, palette::kDarkRed,
         [&] { return presetSaveFailureText(_bloc->lastPresetSaveFailure, language); });
    // The signed documents an undo left as they were, each with why.
    const MultidocService::UndoOutcome& undo = _bloc->lastUndo;
    const bool undoFailed = std::any_of(undo.kept.begin(), undo.kept.end(), [](const auto& kept) {
        return kept.code == QLatin1String(MultidocService::kUndoFailedCode);
    });
    tell(_bloc->undosLeavingDocuments, _undosTold, undoFailed ? palette::kDarkRed : palette::kNearBlack,
         [&] { return undoKeptText(undo); });
    // A file handed over from outside that could not be opened, with its code.
    const MethodChannelOmniBloc& channel = MethodChannelOmniBloc::instance();
    tell(channel.refusals, _refusalsTold, palette::kDarkRed, [&] {
        const MethodChannelOmniBloc::Refusal& refusal = channel.lastRefusal;
        return LocaleService::translate(QStringLiteral("modal.file.open.refused")) + QStringLiteral(" [") +
               refusal.code + QStringLiteral("]\n") + QDir::toNativeSeparators(refusal.path) +
               QStringLiteral(": ") + refusal.reason;
    });
}

void OmniPage::arrange() {
    const QSize window = size();
    const OmniArrangement kind =
        omni_layout::arrangementFor(window.width(), SignerSettings::instance().omniKey);
    Arrangement& current = arrangementFor(kind);
    if (kind != _current || !_placed) {
        // The other arrangements step aside; only the current body shows a viewer.
        for (auto& [other, arrangement] : _arrangements) {
            if (other == kind) continue;
            for (QWidget* widget : arrangement.layers) widget->hide();
            if (auto* body = qobject_cast<OmniBody*>(arrangement.layers.value(OmniLayer::body)))
                body->setActive(false);
        }
        _current = kind;
        _placed = true;
        if (auto* body = qobject_cast<OmniBody*>(current.layers.value(OmniLayer::body)))
            body->setActive(true);
    }
    const bool empty = DocumentsStack::instance().isEmpty();
    const int footer = _footerController && kind == OmniArrangement::smallOmni
                           ? int(_footerController->height())
                           : omni_layout::kFooterClosedHeight;
    for (QWidget* widget : current.layers) {
        if (auto* bar = qobject_cast<OmniSideBar*>(widget)) bar->setWindowHeight(window.height());
        if (auto* bar = qobject_cast<OmniSideBar*>(widget)) bar->applyState();
        if (auto* footerBar = qobject_cast<OmniFooterBar*>(widget)) footerBar->applyState();
        if (auto* header = qobject_cast<OmniHeaderBar*>(widget)) header->applyState();
        if (auto* menu = qobject_cast<MenuStatic*>(widget)) menu->applyState();
        // The document area re-reads the selection.
        if (auto* body = qobject_cast<OmniBody*>(widget)) body->showSelected();
    }
    for (const OmniPlacedLayer& placed : omni_layout::layers(kind, empty, window.height(), footer)) {
        if (placed.layer == OmniLayer::overlays) {
            for (QWidget* overlay : madeOverlays()) {
                overlay->setGeometry(rect());
                overlay->raise();
            }
            continue;
        }
        QWidget* widget = current.layers.value(placed.layer);
        if (!widget) continue;
        widget->setGeometry(omni_layout::place(placed.insets, window, ownSize(widget)));
        if (placed.layer != OmniLayer::menuStatic || static_cast<MenuStatic*>(widget)->drawing())
            widget->show();
        widget->raise();
    }
}

void OmniPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

}  // namespace velmora::standalone
