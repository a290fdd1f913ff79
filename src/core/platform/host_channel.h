// A method channel between the program and its host shell: the program invokes named methods and
// gets an answer; the host calls methods that the interface's handler receives.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>

#include "core/utils/coded_exception.h"

namespace velmora {

// A failed method call: "CHANNEL.UNKNOWN" for a method the host does not offer, "CHANNEL.ARGUMENT"
// for an argument it refuses.
class HostChannelException : public CodedException {
public:
    using CodedException::CodedException;
};

class HostChannel {
public:
    using Handler = std::function<void(const QString& method, const QVariant& argument)>;

    explicit HostChannel(QString name) : _name(std::move(name)) {}
    virtual ~HostChannel() = default;

    const QString& name() const { return _name; }

    // Calls a method of the host; the answer may be an invalid QVariant ("nothing").
    virtual QCoro::Task<QVariant> invokeMethod(QString method, QVariant argument) = 0;

    // The handler that receives the host's calls; one at a time, the last set wins.
    void setMethodCallHandler(Handler handler) { _handler = std::move(handler); }
    bool hasMethodCallHandler() const { return static_cast<bool>(_handler); }
    // A call from the host side, delivered to the handler (ignored without one).
    void deliver(const QString& method, const QVariant& argument) const {
        if (_handler) _handler(method, argument);
    }

private:
    QString _name;
    Handler _handler;
};

}  // namespace velmora
