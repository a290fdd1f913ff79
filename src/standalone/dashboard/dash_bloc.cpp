// The dashboard's controller.
#include "standalone/dashboard/dash_bloc.h"

#include "core/utils/clock.h"
#include "model/signer/standalone/signer.h"
#include "standalone/menus/dash_menu.h"

namespace velmora::standalone {

// Turns the dashboard's events into time-stamped states: the constructor binds a handler to each
// event type, and the handlers with work to do log the event and emit a newly made state. Only a
// layout change touches shared data, namely the signer's settings and the two menu singletons. It
// does so before emitting, so that whoever reacts to the state finds them up to date.
void DashState::update() {
    time = Clock::instance().nowMs();
}

namespace {

std::shared_ptr<DashboardUploadableState> initialState() {
    auto state = std::make_shared<DashboardUploadableState>();
    state->update();
    return state;
}

}  // namespace

DashBloc::DashBloc() : Bloc(initialState(), loggerName15(QStringLiteral("DashBloc"))) {
    // The handlers are coroutines taking their arguments by value, so each keeps its own copies
    // should the event go away first.
    on<DashChangeEvent>([this](auto event) { return onChange(event->key); });
    on<DashUploadEvent>([this](auto event) { return onUpload(event->type); });
    on<DashDropEvent>([this](auto event) { return onDrop(event->type, event->details); });
    // Registered for completeness; nothing sends them.
    on<DashUpdateEvent>([](auto) -> QCoro::Task<> { co_return; });
    on<DashRemoveEvent>([](auto) -> QCoro::Task<> { co_return; });
}

QString DashBloc::typeText(DashUploadCardType type) {
    switch (type) {
        case DashUploadCardType::sign:
            return QStringLiteral("DashUploadCardType.sign");
        case DashUploadCardType::send:
            return QStringLiteral("DashUploadCardType.send");
        case DashUploadCardType::verify:
            return QStringLiteral("DashUploadCardType.verify");
    }
    // Reached only by a value outside the enumeration. Leaving out a default case lets the
    // compiler warn when a new card type is not handled.
    return {};
}

QCoro::Task<> DashBloc::onChange(QString key) {
    logger().fine(QStringLiteral("ON.DASH.CHANGE: ") + key);
    // The key lives in memory only: the dashboard does not write it back to the remote service.
    Signer::instance().settings().dashKey = key;
    // The menus are reset after the key is stored, so whatever they rebuild from it meets the new
    // one.
    DashMenus::instance().reset();
    OmniMenus::instance().reset();
    emitNew<DashboardUpdateState>();
    co_return;
}

QCoro::Task<> DashBloc::onUpload(DashUploadCardType type) {
    logger().fine(QStringLiteral("ON.UPLOAD.DOCUMENT: ") + typeText(type));
    emitNew<DashboardUploadableState>();
    co_return;
}

QCoro::Task<> DashBloc::onDrop(DashUploadCardType type, DropDetails details) {
    logger().fine(QStringLiteral("ON.DROP.DOCUMENT: ") + typeText(type) + QStringLiteral("|[") +
                  details.files.join(QStringLiteral(", ")) + QLatin1Char(']'));
    emitNew<DashboardUploadableState>();
    co_return;
}

}  // namespace velmora::standalone
