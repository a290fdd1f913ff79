// How code without a view reaches the current process signing controller, and the open-with watchers:
// every controller made starts one more watcher that checks, every 500 ms, whether the program was asked
// to open a file; the first watcher to see it hands the file's name to the finder-channel handler. The
// process interface only traces the file; its bytes are never read.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "core/logging/logger.h"
#include "core/utils/clock.h"
#include "model/signer/process/otp_field_clearer.h"
#include "process/controller/signer_event_sink.h"

namespace velmora::process {

class SignerBloc;

class SignerBlocSingleton final : public SignerEventSink, public OtpFieldClearer {
public:
    static SignerBlocSingleton& instance();

    // The controller becomes the current one (held weakly); the finder channel's handler becomes this
    // singleton's; one more open-with watcher starts.
    void setBloc(const std::shared_ptr<SignerBloc>& bloc);
    // The current controller while it lives and is open; null otherwise.
    std::shared_ptr<SignerBloc> bloc() const;
    // Adds the event to the current controller; a traced no-op when it is closed or gone.
    void add(std::shared_ptr<const SignerEvent> event) override;
    // Empties the form field `name` of the controllers' form (the one-time-code field).
    void clearField(const QString& name) override;

    // A method call of the finder channel: "setFileName" keeps the name, "setFileLoaded" only traces.
    void handleMethod(const QString& method, const QVariant& argument);
    // One watcher pass over openAsPath.
    void checkOpenAsPath();
    int watcherCount() const { return static_cast<int>(_watchers.size()); }

    QString fileName;
    // Never filled: the process interface does not read the files it is asked to open.
    QByteArray fileBytes;
    QString filePath;

    // Test seam: stops every watcher and forgets the controller and the file values.
    static void resetForTests();

private:
    SignerBlocSingleton();

    std::weak_ptr<SignerBloc> _signerBloc;
    std::vector<std::unique_ptr<ClockTimer>> _watchers;
    Logger _logger;
};

}  // namespace velmora::process
