// The notifier through which the session timeout (or anything else) asks the root view to log out.
#pragma once

#include <QObject>

namespace velmora {

class LogoutService : public QObject {
    Q_OBJECT
public:
    static LogoutService& instance();

    void notifyListeners() { Q_EMIT notified(); }

Q_SIGNALS:
    void notified();

private:
    LogoutService() = default;
};

}  // namespace velmora
