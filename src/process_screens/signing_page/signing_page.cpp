// Signing page.
#include "process_screens/signing_page/signing_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

#include "core/logging/logger.h"
#include "model/process_case/signing_conf_visible.h"
#include "model/signer/process/signer_bean.h"
#include "process/command_bar/signing_conf_command.h"
#include "process/controller/signer_bloc.h"
#include "process_screens/signing_page/signing_bars.h"
#include "process_screens/signing_page/signing_body.h"
#include "process_screens/signing_page/signing_body_error.h"
#include "process_screens/signing_page/signing_complete.h"
#include "process_screens/signing_page/signing_field_lists.h"
#include "process_screens/signing_page/signing_info.h"
#include "process_screens/signing_page/signing_loading.h"
#include "process_screens/signing_page/signing_thumbnails.h"

namespace velmora::process {
namespace {

// The view of the entry of `row` that sends an event of type `Event`, or null.
template <typename Event>
QWidget* entryOf(CommandRow* row) {
    for (int i = 0; i < row->items().size(); ++i)
        if (std::dynamic_pointer_cast<const Event>(row->items()[i].event)) return row->itemView(i);
    return nullptr;
}

}  // namespace

SigningPage::SigningPage(QWidget* parent) : SignerPageBase(QStringLiteral("SigningPage"), parent) {
    // The layers lie in one surface under the provider, stacked in the order they are made.
    _layers = new QWidget;
    _header = new SigningHeader(_layers);
    _command = new SigningCommand(_layers);
    _leftFields = new SigningLeftFields(_layers);
    _left = new SigningLeft(_layers);
    _right = new SigningRight(_layers);
    _bottom = new SigningBottom(_layers);
    _body = new SigningBody(_layers);
    _hover = new SigningBodyHover(_layers);
    _bodyOverlay = new SigningLoadingCenter(_layers);
    _info = new SigningInfo(_layers);
    _thumbnails = new SigningThumbnails(_layers);
    _fieldSigned = new SigningFieldSigned(_layers);
    _fieldSigning = new SigningFieldSigning(_layers);
    _startOverlay = new SigningInitLoading(_layers);
    _errorBody = new SigningBodyError(_layers);
    for (QWidget* layer : _layers->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) layer->hide();
    provide(_layers);
}

void SigningPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    auto controller = bloc();
    // The completion dialog closes as its visible close button does; while a signing runs it has none.
    if (_complete && _complete->isVisible()) {
        for (QAbstractButton* close : {static_cast<QAbstractButton*>(_complete->closeResultButton()),
                                       static_cast<QAbstractButton*>(_complete->cancelButton())})
            if (close->isVisible() && close->isEnabled()) {
                close->click();
                break;
            }
    } else if (controller && _info->card()->isVisible()) {
        controller->add<DoHideInfoEvent>();
    } else if (controller && _thumbnails->card()->isVisible()) {
        controller->add<DoHideThumbnailsEvent>();
    } else if (controller && _fieldSigned->isVisible()) {
        controller->add<DoHideFieldSignedEvent>();
    } else if (controller && _fieldSigning->isVisible()) {
        controller->add<DoHideFieldSigningEvent>();
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void SigningPage::applyState() {
    static const Logger logger(QStringLiteral("SigningPage"));
    const auto controller = bloc();
    if (!controller) return;
    const SignerState& state = *controller->state();
    SigningConfVisible& layout = SigningConfVisible::instance();
    layout.init(height(), width());
    SigningConfCommand::instance().init();
    VLOG_FINE(logger, QStringLiteral("PAG.JUMP.....................") +
                          (layout.processPending ? QStringLiteral("true") : QStringLiteral("false")) +
                          QStringLiteral("  |  ") + valueName(state.processStatus) + QStringLiteral(" | ") +
                          valueName(state.pageStatus) + QStringLiteral(" | ") + valueName(state.pageWaiting));
    _failed = state.processStatus == ProcessStateType::failure || state.pageStatus == PageStateType::failure;
    if (_failed) {
        _errorBody->applyState();
    } else {
        const ProcessConf& conf = SignerBean::instance().processConf;
        if (conf.fieldDrive) layout.setFieldDriveWay(conf.driveDirection);
        if (layout.commandVisible) _command->applyState();
        if (layout.leftVisible) {
            if (layout.leftFields)
                _leftFields->applyState();
            else
                _left->applyState();
        }
        if (layout.rightVisible) _right->applyState();
        _body->showSelected();
        _hover->applyState();
        _bodyOverlay->applyState(state);
        // A panel that closes with the keyboard in it (Escape, or its close button) hands the keyboard
        // back to the command that opens it.
        QWidget* focus = QApplication::focusWidget();
        const struct {
            QWidget* panel;
            QWidget* (*opener)(SigningPage&);
        } panels[] = {
            {_info->card(), [](SigningPage& p) { return entryOf<OnShowingInfoEvent>(p._command->start()); }},
            {_thumbnails->card(),
             [](SigningPage& p) { return entryOf<OnShowingThumbnailsEvent>(p._right->panels()); }},
            {_fieldSigned,
             [](SigningPage& p) { return entryOf<OnShowingFieldSignedEvent>(p._right->panels()); }},
            {_fieldSigning,
             [](SigningPage& p) { return entryOf<OnShowingFieldSigningEvent>(p._right->panels()); }},
        };
        std::vector<bool> held;
        for (const auto& p : panels)
            held.push_back(focus && p.panel->isVisible() && p.panel->isAncestorOf(focus));
        _info->applyState(state);
        _thumbnails->applyState(state);
        _fieldSigned->applyState(state);
        _fieldSigning->applyState(state);
        for (size_t i = 0; i < std::size(panels); ++i)
            if (held[i] && !panels[i].panel->isVisible())
                if (QWidget* opener = panels[i].opener(*this); opener && opener->isVisible())
                    opener->setFocus(Qt::OtherFocusReason);
        if (layout.processPending) _startOverlay->applyState(state);
    }
    // The completion dialog is made when a completion first opens: most of a case's life goes without it.
    if (!_complete && state.completeStatus != CompleteStatusType::none) {
        _complete = new SigningComplete(_layers);
        // Over the layers made before it, under the drawers' stack order only while it is hidden.
        _complete->stackUnder(_thumbnails);
    }
    if (_complete) _complete->applyState(state);
    if (layout.headerVisible || _failed) _header->applyState();
    if (layout.footerVisible || _failed) _bottom->applyState();
    place();
}

void SigningPage::place() {
    const SigningConfVisible& layout = SigningConfVisible::instance();
    const QRect window = rect();
    const auto inset = [&](double left, double top, double right, double bottom) {
        return window.adjusted(qRound(left), qRound(top), -qRound(right), -qRound(bottom));
    };
    const auto bar = [](QWidget* layer, bool shown, const QRect& at) {
        layer->setVisible(shown && !at.isEmpty());
        if (layer->isVisible()) layer->setGeometry(at);
    };
    const QRect bodyRect = inset(layout.bodyLeft, layout.bodyTop, layout.bodyRight, layout.bodyBottom);
    const int headerHeight = qRound(layout.headerHeight);
    const int footerHeight = qRound(layout.footerHeight);
    // Header and footer size themselves by their heights, 0 while hidden; on failure they are placed
    // whatever their flags, beside the error body alone.
    bar(_header, layout.headerVisible || _failed, QRect(0, 0, window.width(), headerHeight));
    bar(_bottom, layout.footerVisible || _failed,
        QRect(0, window.height() - footerHeight, window.width(), footerHeight));
    _errorBody->setVisible(_failed);
    if (_failed) {
        for (QWidget* layer : {static_cast<QWidget*>(_command), static_cast<QWidget*>(_leftFields),
                               static_cast<QWidget*>(_left), static_cast<QWidget*>(_right),
                               static_cast<QWidget*>(_body), static_cast<QWidget*>(_hover),
                               static_cast<QWidget*>(_bodyOverlay), static_cast<QWidget*>(_fieldSigned),
                               static_cast<QWidget*>(_info), static_cast<QWidget*>(_thumbnails),
                               static_cast<QWidget*>(_fieldSigning), static_cast<QWidget*>(_startOverlay)})
            layer->hide();
        if (_complete) _complete->hide();
        _errorBody->setGeometry(bodyRect);
        _errorBody->raise();
        return;
    }
    bar(_command, layout.commandVisible,
        QRect(0, qRound(layout.commandTop), window.width(), qRound(layout.commandHeight)));
    const QRect leftRect(0, qRound(layout.leftTop), qRound(layout.leftWidth), qRound(layout.leftHeight));
    bar(_leftFields, layout.leftFields && layout.leftVisible, leftRect);
    bar(_left, !layout.leftFields && layout.leftVisible, leftRect);
    bar(_right, layout.rightVisible,
        QRect(window.width() - qRound(layout.rightWidth), qRound(layout.rightTop), qRound(layout.rightWidth),
              qRound(layout.rightHeight)));
    _body->setGeometry(bodyRect);
    _body->show();
    _hover->setGeometry(bodyRect);
    _bodyOverlay->setGeometry(inset(layout.pageLeft, layout.pageTop, layout.pageRight, layout.pageBottom));
    _bodyOverlay->show();
    // The info card and the thumbnails drawer draw only while their panel is open and otherwise let the
    // pointer through.
    // In a window too small for it the card keeps 10 from the body's edges and its elements scroll.
    _info->setGeometry(qRound(layout.bodyLeft) + 10, qRound(layout.bodyTop) + 10,
                       std::max(0, std::min(qRound(layout.infoWidth), bodyRect.width() - 20)),
                       std::max(0, std::min(qRound(layout.infoHeight), bodyRect.height() - 20)));
    _info->show();
    const int drawerWidth = qRound(layout.drawerWidth);
    _thumbnails->setGeometry(window.width() - qRound(layout.bodyRight) - 10 - drawerWidth,
                             qRound(layout.bodyTop) + 10, drawerWidth,
                             std::max(0, qRound(layout.rightHeight) - 20));
    _thumbnails->show();
    // The completion dialog covers the whole window while a completion is open, over any open drawer:
    // a drawer left open must neither hide the dialog's buttons nor take input while the case is signed.
    if (_complete) {
        _complete->setVisible(layout.completeVisible && _complete->isOpen());
        _complete->setGeometry(window);
        if (_complete->isVisible()) _complete->raise();
    }
    // The drawers hang 10 below the body's top and 10 left of its right edge.
    for (QWidget* drawer : {static_cast<QWidget*>(_fieldSigned), static_cast<QWidget*>(_fieldSigning)})
        drawer->move(window.width() - qRound(layout.bodyRight) - 10 - drawer->width(),
                     qRound(layout.bodyTop) + 10);
    _startOverlay->setVisible(layout.processPending);
    _startOverlay->setGeometry(window);
}

CustomPageRoute SigningPage::route() {
    return {[] { return new SigningPage; }, QStringLiteral("SigningPage")};
}

}  // namespace velmora::process
