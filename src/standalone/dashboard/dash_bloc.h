// The dashboard's controller: one per dashboard page, made and closed with it. It keeps the dashboard
// layout key in step with the menus and records the cards' taps and drops in the log; the dashboard
// itself opens no document.
#pragma once

#include <memory>

#include "core/bloc/bloc.h"
#include "standalone/dashboard/dash_state.h"
#include "standalone/events/dash_events.h"

namespace velmora::standalone {

class DashBloc : public Bloc<DashEvent, DashState> {
public:
    DashBloc();

    // "DashUploadCardType.<value>", as the log lines write a card type.
    static QString typeText(DashUploadCardType type);

private:
    QCoro::Task<> onChange(QString key);
    QCoro::Task<> onUpload(DashUploadCardType type);
    QCoro::Task<> onDrop(DashUploadCardType type, DropDetails details);
    template <class S>
    void emitNew() {
        auto state = std::make_shared<S>();
        state->update();
        emitState(std::move(state));
    }
};

}  // namespace velmora::standalone
