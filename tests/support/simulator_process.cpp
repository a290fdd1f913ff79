// Running the simulator from tests.
#include "support/simulator_process.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <stdexcept>

#include "clients/signing_service/process/tarvos_config.h"
#include "clients/signing_service/standalone/tarvos_config.h"
#include "core/app/app_engine.h"
#include "core/settings/environment_properties.h"
#include "support/test_env.h"

namespace velmora::test {

namespace {

// One manager serves all control requests. It is made at the first call and never deleted, so no
// destructor of it runs at program exit. The proxy is switched off because the requests go to a
// loopback address, which a proxy set for the machine could not reach.
QNetworkAccessManager& controlNetwork() {
    static QNetworkAccessManager* manager = [] {
        auto* m = new QNetworkAccessManager;
        m->setProxy(QNetworkProxy::NoProxy);
        return m;
    }();
    return *manager;
}

// Turns an asynchronous reply into a blocking call by running a local event loop, so timers and
// other events of the test go on being handled meanwhile. Neither the HTTP status nor a network
// error is looked at: an answer with an empty body ends in the exception below, as empty text is
// not JSON.
nlohmann::ordered_json waitForJson(QNetworkReply* reply) {
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished will not emit the signal again, and the loop would then
    // never quit.
    if (!reply->isFinished()) loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    // Parsing without exceptions gives a discarded value instead, so that the error thrown here
    // can carry the body received.
    auto json = nlohmann::ordered_json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (json.is_discarded())
        throw std::runtime_error("simulator control answer is not JSON: " + body.toStdString());
    return json;
}

QString simulatorPath() {
    return QStringLiteral(VELMORA_BINARY_DIR "/tools/simulator/velmora-simulator");
}

// The test CA and the signers' keys and certificates a simulator makes in a fresh state folder (an RSA key
// each: seconds of CPU, many more on a busy machine) are made once per build for each users file and
// copied into every later state folder, where the simulator loads them instead of making them again.
QString keysCache(const QByteArray& usersJson) {
    // An empty users file gets a key text of its own. The cache folder is named by the first 16
    // hex digits of the hash, so any change to the users' bytes leads to another cache.
    const QByteArray users = usersJson.isEmpty() ? QByteArrayLiteral("default users") : usersJson;
    return QStringLiteral(VELMORA_BINARY_DIR "/simulator-keys/") +
           QString::fromLatin1(QCryptographicHash::hash(users, QCryptographicHash::Sha256).toHex().left(16));
}

// Copies the files of `from` and of its sub-folders into `to` (made as needed); false when one failed.
bool copyFolder(const QString& from, const QString& to) {
    // QFile::copy does not overwrite, so a file already present in the target makes the whole copy
    // fail. The copy stops at the first failure and leaves behind what it had copied until then.
    if (!QDir().mkpath(to)) return false;
    const QDir source(from);
    for (const QFileInfo& entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// Keeps the keys of a state folder the simulator has just made as the cache `cache`: written under a name
// of this process and renamed into place, so that tests started side by side never read half a cache.
void keepKeys(const QString& stateFolder, const QString& cache) {
    if (QFileInfo::exists(cache)) return;
    const QString mine =
        cache + QStringLiteral(".part-") + QString::number(QCoreApplication::applicationPid());
    // Leftovers under the same process id would make the copy fail.
    QDir(mine).removeRecursively();
    // The rename also fails when another test has put its cache in place since the check above.
    // That cache stays, and this process removes its own copy.
    if (copyFolder(stateFolder + QStringLiteral("/ca"), mine) && QDir().rename(mine, cache)) return;
    QDir(mine).removeRecursively();
}

}  // namespace

SimulatorProcess::SimulatorProcess(const QString& outputName, const QByteArray& usersJson)
    : _outputName(outputName) {
    // The users file and the cached keys must lie in the state folder before start(), because the
    // simulator would otherwise make its own keys. Keeping new keys comes after start(), since the
    // simulator is what makes them.
    if (!usersJson.isEmpty()) writeFile(_state.path() + QStringLiteral("/users.json"), usersJson);
    const QString cache = keysCache(usersJson);
    const bool cached = QFileInfo::exists(cache) && copyFolder(cache, _state.path() + QStringLiteral("/ca"));
    start();
    if (!cached) keepKeys(_state.path(), cache);
}

void SimulatorProcess::start() {
    if (_process.state() != QProcess::NotRunning) return;
    // The address is searched for in all the output gathered, so text left from an earlier run
    // would give that run's port.
    _output.clear();
    _process.setProgram(simulatorPath());
    _process.setArguments(
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"), _state.path()});
    // With both channels merged, the address is found whichever of them it is printed on, and
    // errors appear in the console text too.
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.start();
    if (!_process.waitForStarted(10000)) throw std::runtime_error("the simulator did not start");
    const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:(\\d+))"));
    // Its address comes as soon as it listens; a simulator still running is waited for, on a busy machine
    // too, up to a limit far beyond any start seen, and one that ended is not.
    QDeadlineTimer deadline(180000);
    while (!deadline.hasExpired()) {
        // Waiting in slices of 200 ms lets the loop notice a simulator that has ended without
        // printing anything more.
        _process.waitForReadyRead(200);
        _output += QString::fromUtf8(_process.readAll());
        const auto match = listening.match(_output);
        if (match.hasMatch()) {
            _base = match.captured(1);
            _port = static_cast<quint16>(match.captured(2).toUInt());
            return;
        }
        // Checked after the read, so that the last words of a simulator that ended get into the
        // exception's text.
        if (_process.state() == QProcess::NotRunning) break;
    }
    throw std::runtime_error("the simulator printed no address: " + _output.toStdString());
}

SimulatorProcess::~SimulatorProcess() {
    stop();
}

void SimulatorProcess::stop() {
    // A second stop, such as the destructor's after an explicit one, does nothing and leaves the
    // copied logs as they are.
    if (_process.state() == QProcess::NotRunning) return;
    _process.kill();
    _process.waitForFinished(5000);
    const QString out = testOutputDir(_outputName);
    // QFile::copy refuses an existing target, so the log of an earlier stop has to go first.
    QFile::remove(out + QStringLiteral("/simulator-requests.jsonl"));
    QFile::copy(_state.path() + QStringLiteral("/requests.jsonl"),
                out + QStringLiteral("/simulator-requests.jsonl"));
    writeFile(out + QStringLiteral("/simulator-console.txt"), console().toUtf8());
}

// Reading drains the process's buffer, so each piece is appended to the text that start() began.
QString SimulatorProcess::console() {
    _output += QString::fromUtf8(_process.readAll());
    return _output;
}

namespace {

// Throws for a file that cannot be opened and, unlike waitForJson(), lets the parser throw its own
// exception for bad JSON.
SimulatorProcess::Json readJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    const QByteArray bytes = file.readAll();
    return SimulatorProcess::Json::parse(bytes.constBegin(), bytes.constEnd());
}

}  // namespace

void SimulatorProcess::restoreCases() {
    const QDir cases(_state.path() + QStringLiteral("/platform/cases"));
    for (const QString& id : cases.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(cases.filePath(id) + QStringLiteral("/returned")).removeRecursively();
}

void SimulatorProcess::addCase(const QString& code, const QString& caseUuid,
                               const std::vector<CaseDocument>& documents, bool fieldOnEach) {
    // The simulator reads its platform and cases when it starts, so the files are changed while it
    // is stopped.
    stop();
    const QString folder = _state.path() + QStringLiteral("/platform");
    Json platform = readJson(folder + QStringLiteral("/platform.json"));
    // The first launch code serves as the pattern: a copy of it gets the new code and case id, and
    // the original stays in the list.
    Json launch = platform["launchCodes"][0];
    launch["code"] = code.toStdString();
    launch["info"]["processId"] = caseUuid.toStdString();
    platform["launchCodes"].push_back(launch);
    writeFile(folder + QStringLiteral("/platform.json"), QByteArray::fromStdString(platform.dump(2)));
    Json added = readJson(folder + QStringLiteral("/cases/case-qes-1/case.json"));
    added["caseUuid"] = caseUuid.toStdString();
    added["documents"] = Json::array();
    const QString dir = folder + QStringLiteral("/cases/") + caseUuid;
    // Documents are numbered from 1: the first gets "d-1", "doc-1" and the order "1", written as a
    // string.
    for (size_t i = 0; i < documents.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const std::string name = documents[i].name.toStdString();
        const bool envelope = documents[i].name.endsWith(QLatin1String(".p7m"));
        added["documents"].push_back({{"documentId", "d-" + n},
                                      {"clientId", "doc-" + n},
                                      {"mimeType", envelope ? "application/pkcs7-mime" : "application/pdf"},
                                      {"name", name},
                                      {"description", name},
                                      {"order", n},
                                      {"password", ""}});
        // The simulator keeps every document of a case under "<clientId>.pdf".
        writeFile(
            dir + QStringLiteral("/documents/doc-") + QString::fromStdString(n) + QStringLiteral(".pdf"),
            documents[i].bytes);
    }
    if (fieldOnEach) {
        // The signer's field, as it lies on the first document, on each of the others too.
        Json& fields = added["recipients"]["signers"][0]["fields"]["signFields"];
        // A copy, not a reference: push_back below may move the array's elements, which would
        // leave a reference dangling.
        const Json first = fields[0];
        // Starts at 1 because the pattern's field already lies on the first document. For i = 1
        // the copy points to "d-2", and "-2" is appended to its id and name to keep them distinct.
        for (size_t i = 1; i < documents.size(); ++i) {
            Json field = first;
            const std::string n = std::to_string(i + 1);
            field["documentId"] = "d-" + n;
            field["fieldUuid"] = first.value("fieldUuid", std::string()) + "-" + n;
            field["position"]["name"] = first["position"].value("name", std::string()) + "-" + n;
            fields.push_back(field);
        }
    }
    writeFile(dir + QStringLiteral("/case.json"), QByteArray::fromStdString(added.dump(2)));
    // The port may be another one now, so an address taken from base() before this call must be
    // read again.
    start();
}

SimulatorProcess::Json SimulatorProcess::get(const QString& path) {
    return waitForJson(controlNetwork().get(QNetworkRequest(QUrl(_base + path))));
}

SimulatorProcess::Json SimulatorProcess::post(const QString& path, const Json& body) {
    QNetworkRequest request(QUrl(_base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return waitForJson(controlNetwork().post(request, QByteArray::fromStdString(body.dump())));
}

// Gives an empty string when the answer has no "code".
QString SimulatorProcess::lastOtp(const QString& user) {
    const auto answer = get(QStringLiteral("/_sim/otp?user=") + user);
    return QString::fromStdString(answer.value("code", std::string()));
}

// Fetches the whole log at each call and compares paths exactly, so a longer path with the same
// beginning does not count.
int SimulatorProcess::requestsTo(const QString& path) {
    int count = 0;
    for (const Json& request : requests())
        if (QString::fromStdString(request.value("path", std::string())) == path) ++count;
    return count;
}

QString SimulatorProcess::signInCode(const QString& user) {
    const auto answer = get(QStringLiteral("/_sim/signin-code?user=") + user);
    return QString::fromStdString(answer.value("code", std::string()));
}

void SimulatorProcess::setServices(const std::vector<QString>& codes) {
    Json list = Json::array();
    for (const auto& code : codes) list.push_back({{"code", code.toStdString()}});
    post("/_sim/services", list);
}

// "TARVOS" gives the base address itself, while a code such as "ABC" gives the base followed by
// "/svc/ABC".
QString SimulatorProcess::serviceUri(const QString& code) const {
    return code == QLatin1String("TARVOS") ? _base : _base + QStringLiteral("/svc/") + code;
}

// One arg() call fills all three places of %1. The extra lines are joined on after it, so a
// percent sign in them stays as written.
void pointProgramAt(const QString& base, const QString& folder, const QString& extra) {
    const QString text =
        QStringLiteral("api.version=1.0\ntarvos.discovery=%1\ntarvos.default=%1\ntarvos.verify=%1\n")
            .arg(base) +
        extra;
    writeFile(folder + QStringLiteral("/data/environment.properties"), text.toUtf8());
    qputenv("VELMORA_ASSETS_DIR", folder.toUtf8());
    // The file and the variable are set by now, so the values loaded here come from the new
    // folder. Both configurations are reset only after that.
    EnvironmentProperties::resetForTests();
    EnvironmentProperties::instance().loadFromAsset();
    standalone::TarvosConfig::resetForTests();
    process::TarvosConfig::resetForTests();
}

}  // namespace velmora::test
