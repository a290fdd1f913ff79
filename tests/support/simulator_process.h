// The simulator as a child process of a test: started on a free loopback port with its own state
// folder, driven through its control paths, and stopped when the object goes. `pointProgramAt` makes the
// program reach it only through its normal configuration: an environment-values asset in a
// VELMORA_ASSETS_DIR folder.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace velmora::test {

class SimulatorProcess {
public:
    using Json = nlohmann::ordered_json;

    // `usersJson`, when given, becomes the users file of the fresh state folder. When the simulator stops,
    // its request log and console are copied to build/test-output/<outputName>/.
    explicit SimulatorProcess(const QString& outputName = QStringLiteral("simulator"),
                              const QByteArray& usersJson = {});
    ~SimulatorProcess();

    QString base() const { return _base; }
    quint16 port() const { return _port; }
    QString stateFolder() const { return _state.path(); }
    // Everything the simulator printed so far.
    QString console();
    void stop();
    // Starts a stopped simulator again over the same state folder (a test may change the folder's files
    // in between; the simulator reads its platform and cases when it starts). The port may change.
    void start();
    // A case of the process platform like "case-qes-1" (its one signer "giulia.verdi", whose field lies on
    // the first document, or with `fieldOnEach` one such field on every document) with these documents in
    // this order, reached by the launch code `code`. The simulator restarts to serve it.
    struct CaseDocument {
        QString name;
        QByteArray bytes;
    };
    void addCase(const QString& code, const QString& caseUuid, const std::vector<CaseDocument>& documents,
                 bool fieldOnEach = false);
    // Forgets what the program put back: the simulator serves a case (and its documents) as the last
    // signer put it back, so a test that signs a case again starts it afresh.
    void restoreCases();

    Json get(const QString& path);
    Json post(const QString& path, const Json& body);

    void fault(const Json& fault) { post("/_sim/fault", fault); }
    void clearFaults() { post("/_sim/faults/clear", Json::object()); }
    Json requests() { return get("/_sim/requests"); }
    // How many requests of the log went to `path`.
    int requestsTo(const QString& path);
    void clearRequests() { post("/_sim/requests/clear", Json::object()); }
    QString lastOtp(const QString& user);
    QString signInCode(const QString& user);
    // Services the discovery announces: codes served under "/svc/<code>" ("TARVOS" at the root).
    void setServices(const std::vector<QString>& codes);
    QString serviceUri(const QString& code) const;

private:
    QString _outputName;
    QTemporaryDir _state;
    QProcess _process;
    QString _base;
    quint16 _port = 0;
    QString _output;
};

// Writes "<folder>/data/environment.properties" with the simulator's addresses (discovery, default and
// verify endpoints) and points VELMORA_ASSETS_DIR at the folder; then reloads the environment values and
// the remote signing configuration of both interfaces. `extra` lines are appended to the asset.
void pointProgramAt(const QString& base, const QString& folder, const QString& extra = {});

}  // namespace velmora::test
