// Controllers: events in, states out, one handler per event type. Handlers are not serialised: a
// handler that waits lets the next event's handler run. States are delivered through the
// stateChanged() signal; views read state() and update in place. Every emitted state gets the next
// sequence number (stateSequence()): a view applies the newest state once per event-loop turn when its
// number differs from the one it applied last (StateApplier), so two states in one millisecond are both
// seen and a burst of states costs one update.
//
// A bloc is always owned by a std::shared_ptr (create it with std::make_shared): a running handler
// keeps its bloc alive, and after close() new events and states are dropped.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/bloc/launch.h"
#include "core/logging/logger.h"

namespace velmora {

class BlocBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Number of the current state: 0 for the initial one, one more for every emitted state.
    quint64 stateSequence() const { return _sequence; }
Q_SIGNALS:
    void stateChanged();

protected:
    void advanceSequence() { ++_sequence; }

private:
    quint64 _sequence = 0;
};

template <class Event, class State>
class Bloc : public BlocBase, public std::enable_shared_from_this<Bloc<Event, State>> {
public:
    using EventPtr = std::shared_ptr<const Event>;
    using StatePtr = std::shared_ptr<const State>;

    Bloc(StatePtr initial, const QString& loggerName) : _state(std::move(initial)), _logger(loggerName) {}

    const StatePtr& state() const { return _state; }
    bool isClosed() const { return _closed; }

    // Hands the event to the handler registered for its dynamic type.
    void add(EventPtr event) {
        if (_closed || !event) return;
        // The name is read before the event is moved into the handler.
        const auto& added = *event;
        const QString name = QString::fromUtf8(typeid(added).name());
        const auto it = _handlers.find(std::type_index(typeid(added)));
        if (it == _handlers.end()) {
            _logger.severe(QStringLiteral("No handler for event ") + name);
            return;
        }
        launch(runHandler(this->shared_from_this(), it->second, std::move(event)), _logger, name);
    }
    template <class E, class... Args>
    void add(Args&&... args) {
        add(std::make_shared<const E>(std::forward<Args>(args)...));
    }

    // Drops later events and states; controllers with subscriptions cancel them first.
    virtual void close() { _closed = true; }

    // The event types with a handler, in the order their handlers were registered.
    const std::vector<std::type_index>& registeredEvents() const { return _registered; }

protected:
    template <class E>
    void on(std::function<QCoro::Task<>(std::shared_ptr<const E>)> handler) {
        const std::type_index type(typeid(E));
        if (!_handlers.count(type)) _registered.push_back(type);
        _handlers[type] = [handler = std::move(handler)](EventPtr event) {
            return handler(std::static_pointer_cast<const E>(event));
        };
    }

    void emitState(StatePtr state) {
        if (_closed || !state) return;
        _state = std::move(state);
        advanceSequence();
        Q_EMIT stateChanged();
    }

    const Logger& logger() const { return _logger; }

private:
    using Handler = std::function<QCoro::Task<>(EventPtr)>;

    static QCoro::Task<> runHandler(std::shared_ptr<Bloc> self, Handler handler, EventPtr event) {
        auto call = handler(std::move(event));
        co_await std::move(call);
        (void)self;  // kept alive until the handler is done
    }

    StatePtr _state;
    Logger _logger;
    bool _closed = false;
    std::unordered_map<std::type_index, Handler> _handlers;
    std::vector<std::type_index> _registered;
};

}  // namespace velmora
