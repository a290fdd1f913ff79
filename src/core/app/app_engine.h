// The application engine: start-up of the core (package information, folders, logging, stored user
// values, environment values, start language, embedded-browser environment) and the values start-up
// keeps for the whole run.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/app/engaged_parameters.h"

namespace velmora {

class AppEngine {
public:
    static AppEngine& instance();

    // Runs once, before anything else of the program. Steps that can fail log their failure and go on.
    QCoro::Task<> init();

    // The application revision ("<version>.<build>"); reading it before init() is a programming error.
    const QString& velmoraRevision() const;
    // The launch parameters; reading them before start-up stored them is a programming error.
    const EngagedParameters& engagedParameters() const;
    void setEngagedParameters(EngagedParameters parameters) { _engagedParameters = std::move(parameters); }

    // The environment value "oauth2.enable" is exactly "true".
    bool oauth2Enable() const;
    // The translated brand name, lower-cased and trimmed, is "velmora" / "rondel".
    bool brandIsVelmora() const;
    bool brandIsRondel() const;

    // The single instance's hand-over of a later start: logs "OPEN.AS.START: " and its first argument (a
    // launch parameter's secret masked) and makes that argument the file to open when it names one.
    static void openAsStart(const QStringList& received);

    // At the end of the program (connected by init() to the application's last signal): the temporary
    // signed copies of both interfaces and an unencrypted log archive are deleted.
    static void atExit();

    // Test seam: back to the state before init().
    static void resetForTests();
    // Test seam: the revision that init() would read from the package information.
    static void setRevisionForTests(const QString& revision) { instance()._velmoraRevision = revision; }

private:
    void createWebViewEnvironment();

    std::optional<QString> _velmoraRevision;
    std::optional<EngagedParameters> _engagedParameters;
    int _levelListener = 0;
};

}  // namespace velmora
