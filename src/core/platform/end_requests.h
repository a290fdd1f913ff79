// Requests from the system to end the program: SIGTERM, SIGINT and SIGHUP on POSIX systems; on Windows the
// console's Ctrl+C, Ctrl+Break and close, and the end of the user's session. Each arrives on the
// application thread as the `requested` signal, so the program ends the way it ends when its window is
// closed (a held close included) instead of being cut off where it stands.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace velmora::platform {

class EndRequests : public QObject {
    Q_OBJECT
public:
    // The one receiver of the process; made on first use, on the application thread, after the
    // application object.
    static EndRequests& instance();
    // Starts listening (once; later calls do nothing). The system's default action (ending at once)
    // no longer applies to those requests.
    void listen();

Q_SIGNALS:
    // The system asked the program to end.
    void requested();

private:
    EndRequests() = default;
    bool _listening = false;
    QSocketNotifier* _notifier = nullptr;
};

}  // namespace velmora::platform
