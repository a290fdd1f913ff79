// PAdES signing benchmark: a 1-page and a 300-page PDF signed with one visible field, by the program
// (through the simulator of the remote signing service on loopback) and, in the same run on the same
// files, by podofosign and by pdfsig (each with a local test key). Reports for the program the time per
// field without the remote call, and for all three the wall time and the peak memory of a whole run
// (one process per run), with the program's ratio to each tool.
//
//   cmake -S . -B build -DVELMORA_BENCH=ON && cmake --build build --target bench_pades_signing
//   build/bench/bench_pades_signing [runs]
//
// The program's side runs as a child process of this executable ("--child"), started like the program:
// its own HOME, the environment values pointing at the simulator, the login loop, a one-time code, the
// signature session, then PAdESService.signFields.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "auth/model/signer.h"
#include "helpers/services/settings/bind_models.h"
#include "helpers/services/signatures/pades_service.h"
#include "helpers/services/signatures/signature_service.h"
#include "main.h"
#include "omni/bloc/sign_progress_status.h"
#include "tarvos/client/tarvos_repository.h"

namespace {

using namespace velmora;

// ---- the program's side (child process) ----

// PAdESService whose remote call is timed, so the rest can be reported on its own.
class TimedPades : public standalone::PAdESService {
public:
    using standalone::PAdESService::PAdESService;
    QCoro::Task<QByteArray> sign(QByteArray digest) override {
        QElapsedTimer timer;
        timer.start();
        auto call = standalone::PAdESService::sign(digest);
        QByteArray cms = co_await std::move(call);
        remoteNs += timer.nsecsElapsed();
        co_return cms;
    }
    qint64 remoteNs = 0;
};

QByteArray httpGet(const QString& url) {
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

// A value in kB of /proc/self/status ("VmRSS:", "VmHWM:").
long statusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}

void resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

QCoro::Task<int> childRun(QString base, QString input, QString output) {
    auto init = AppEngine::instance().init();
    co_await std::move(init);
    auto& signer = standalone::Signer::instance();
    signer.userid = QStringLiteral("mario.rossi");
    signer.password = QStringLiteral("Rossi.Test.2026");
    standalone::TarvosRepository repository;
    auto discovery = repository.discovery();
    co_await std::move(discovery);
    auto login = repository.loginAvailable(&signer);
    const auto account = co_await std::move(login);
    if (!account.isSuccess()) {
        std::fprintf(stderr, "login refused\n");
        co_return 2;
    }
    standalone::BindModels::bindGetSigner(signer, account);
    auto& service = standalone::SignatureService::instance();
    auto prepare = service.prepareAuthentication();
    co_await std::move(prepare);
    const auto otp =
        nlohmann::json::parse(httpGet(base + QStringLiteral("/_sim/otp?user=mario.rossi")).toStdString());
    signer.otp = QString::fromStdString(otp.value("code", std::string()));
    auto open = service.openSignatureSession();
    co_await std::move(open);

    QFile in(input);
    if (!in.open(QIODevice::ReadOnly)) co_return 3;
    standalone::MultidocDocument document;
    document.setFilePath(input);
    document.bytes = in.readAll();
    QImage image(600, 180, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 120, 160));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    PAdESField field(1, PageRotation::none, QStringLiteral("Signature1"), png, 57, 90, 227, 71);
    field.reason = QStringLiteral("Benchmark");

    standalone::SignProgressStatus progress;
    progress.init(1);
    TimedPades pades(progress);
    // The peak memory of the signing alone: the high-water mark reset to the memory in use now.
    resetPeakMemory();
    const long before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    std::vector<PAdESField> fields{field};
    auto signing = pades.signFields(&document, std::move(fields));
    const QByteArray signedPdf = co_await std::move(signing);
    const qint64 totalNs = timer.nsecsElapsed();
    const long peakIncrease = statusKb("VmHWM:") - before;
    auto close = service.closeSignatureSession();
    co_await std::move(close);
    QFile out(output);
    if (!out.open(QIODevice::WriteOnly) || out.write(signedPdf) != signedPdf.size()) co_return 4;
    std::printf("BENCH FIELD_NS %lld REMOTE_NS %lld PEAK_INCREASE_KB %ld\n",
                static_cast<long long>(totalNs - pades.remoteNs), static_cast<long long>(pades.remoteNs),
                peakIncrease);
    std::fflush(stdout);
    co_return 0;
}

int child(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString base = QString::fromLocal8Bit(argv[2]);
    int code = 1;
    auto run = [](int* code, QString base, QString input, QString output) -> QCoro::Task<> {
        auto signing = childRun(base, input, output);
        *code = co_await std::move(signing);
        QCoreApplication::exit(0);
    };
    run(&code, base, QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    app.exec();
    return code;
}

// ---- the parent: simulator, reference tools, measurements ----

struct Run {
    bool ok = false;
    double wallMs = 0;
    long maxRssKb = 0;
    QString output;
};

// Runs a program to its end through the small launcher: its wall time and peak resident memory, as the
// kernel counts them for that program alone.
Run measure(const QStringList& command, const QStringList& environment = {}) {
    QTemporaryDir dir;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& e : environment)
        env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(dir.path() + QStringLiteral("/out"));
    const QString result = dir.path() + QStringLiteral("/result");
    process.start(QStringLiteral(VELMORA_LAUNCHER), QStringList{result} + command);
    Run run;
    if (!process.waitForFinished(300000)) return run;
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    QFile out(dir.path() + QStringLiteral("/out"));
    if (out.open(QIODevice::ReadOnly)) run.output = QString::fromUtf8(out.readAll());
    QFile measured(result);
    if (!measured.open(QIODevice::ReadOnly)) return Run{};
    const QList<QByteArray> numbers = measured.readAll().trimmed().split(' ');
    if (numbers.size() != 2) return Run{};
    run.maxRssKb = numbers[0].toLong();
    run.wallMs = numbers[1].toLongLong() / 1e6;
    return run;
}

bool shell(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    if (process.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAll().constData());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int parent(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir work;
    const QString w = work.path();

    // The simulator on a free loopback port.
    // Its console goes to a file, so it never waits on a full pipe while the runs are measured.
    QProcess simulator;
    simulator.setProcessChannelMode(QProcess::MergedChannels);
    simulator.setStandardOutputFile(w + "/simulator-console.txt");
    simulator.start(QStringLiteral(VELMORA_SIMULATOR), {"--port", "0", "--state", w + "/sim"});
    QString base;
    static const QRegularExpression listening(QStringLiteral("listening on (http://\\S+)"));
    QString console;
    for (int i = 0; i < 200 && base.isEmpty(); ++i) {
        QThread::msleep(50);
        QFile file(w + "/simulator-console.txt");
        if (file.open(QIODevice::ReadOnly)) console = QString::fromUtf8(file.readAll());
        base = listening.match(console).captured(1);
    }
    if (base.isEmpty()) {
        std::fprintf(stderr, "simulator did not start: %s\n", qPrintable(console));
        return 1;
    }

    // A local test key for the reference tools: PEM for podofosign, an NSS database for pdfsig.
    const QString subject = QStringLiteral("/CN=Bench Signer/O=Velmora bench");
    if (!shell("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30", "-subj", subject,
                           "-keyout", w + "/key.pem", "-out", w + "/cert.pem"}) ||
        !shell("openssl", {"pkcs12", "-export", "-inkey", w + "/key.pem", "-in", w + "/cert.pem", "-name",
                           "bench", "-passout", "pass:bench", "-out", w + "/bench.p12"}) ||
        !QDir().mkpath(w + "/nss") ||
        !shell("certutil", {"-N", "-d", "sql:" + w + "/nss", "--empty-password"}) ||
        !shell("pk12util", {"-i", w + "/bench.p12", "-d", "sql:" + w + "/nss", "-W", "bench", "-K", ""}))
        return 1;

    // The program's environment: its own home, the environment values pointing at the simulator.
    QDir().mkpath(w + "/assets/data");
    QFile properties(w + "/assets/data/environment.properties");
    properties.open(QIODevice::WriteOnly);
    properties.write(
        QStringLiteral("api.version=1.0\ntarvos.discovery=%1\ntarvos.default=%1\ntarvos.verify=%1\n")
            .arg(base)
            .toUtf8());
    properties.close();
    QDir().mkpath(w + "/home");
    const QStringList childEnvironment = {"HOME=" + w + "/home", "VELMORA_ASSETS_DIR=" + w + "/assets",
                                          "QT_QPA_PLATFORM=offscreen"};
    const QString self = QCoreApplication::applicationFilePath();

    struct Input {
        const char* label;
        const char* file;
    };
    const Input inputs[] = {{"1 page", "pdf/minimal-1.4-classic-xref.pdf"},
                            {"300 pages", "pdf/pages-300.pdf"}};
    // The tools' memory before any signing work: a run that only prints their usage or version.
    const double podoBase = measure({"podofosign"}).maxRssKb / 1024.0;
    const double sigBase = measure({"pdfsig", "-v"}).maxRssKb / 1024.0;

    std::printf(
        "PAdES signing of one visible field, median of %d runs.\n"
        "field ms: the program's time per field without the remote call; run ms and peak MB: one whole run\n"
        "of each program; work MB: peak memory above the program's state before signing (for the tools:\n"
        "above a run that only prints their usage).\n\n",
        runs);
    std::printf("%-10s %-27s %9s %9s %9s %9s\n", "input", "signer", "field ms", "run ms", "peak MB",
                "work MB");
    for (const Input& input : inputs) {
        const QString in = QStringLiteral(VELMORA_FIXTURES "/") + QString::fromLatin1(input.file);
        std::vector<double> fieldMs, oursWork, oursWall, oursRss, podoWall, podoRss, sigWall, sigRss;
        for (int i = 0; i < runs; ++i) {
            const QString out = w + QStringLiteral("/ours-%1.pdf").arg(i);
            const Run ours = measure({self, "--child", base, in, out}, childEnvironment);
            static const QRegularExpression field(
                QStringLiteral("BENCH FIELD_NS (\\d+) .* PEAK_INCREASE_KB (\\d+)"));
            const auto m = field.match(ours.output);
            if (!ours.ok || !m.hasMatch()) {
                std::fprintf(stderr, "the program's run failed:\n%s\n", qPrintable(ours.output.right(4000)));
                return 1;
            }
            fieldMs.push_back(m.captured(1).toDouble() / 1e6);
            oursWork.push_back(m.captured(2).toDouble() / 1024.0);
            oursWall.push_back(ours.wallMs);
            oursRss.push_back(ours.maxRssKb / 1024.0);

            const Run podo =
                measure({"podofosign", "-in", in, "-out", w + QStringLiteral("/podo-%1.pdf").arg(i), "-cert",
                         w + "/cert.pem", "-pkey", w + "/key.pem", "-digest", "SHA256", "-field-name",
                         "Signature1", "-annot-position", "1,20,30,80,25", "-annot-text", "2,5,Benchmark"});
            const Run sig = measure({"pdfsig", "-nssdir", "sql:" + w + "/nss", "-add-signature", "-nick",
                                     "bench", "-new-signature-field-name", "Signature1", "-reason",
                                     "Benchmark", in, w + QStringLiteral("/pdfsig-%1.pdf").arg(i)});
            if (!podo.ok || !sig.ok) {
                std::fprintf(stderr, "a reference tool failed:\n%s\n%s\n", qPrintable(podo.output),
                             qPrintable(sig.output));
                return 1;
            }
            podoWall.push_back(podo.wallMs);
            podoRss.push_back(podo.maxRssKb / 1024.0);
            sigWall.push_back(sig.wallMs);
            sigRss.push_back(sig.maxRssKb / 1024.0);
        }
        const double podoWork = median(podoRss) - podoBase;
        const double sigWork = median(sigRss) - sigBase;
        std::printf("%-10s %-27s %9.2f %9.1f %9.1f %9.2f\n", input.label, "program (remote excluded)",
                    median(fieldMs), median(oursWall), median(oursRss), median(oursWork));
        std::printf("%-10s %-27s %9s %9.1f %9.1f %9.2f\n", input.label, "podofosign (local key)", "-",
                    median(podoWall), median(podoRss), podoWork);
        std::printf("%-10s %-27s %9s %9.1f %9.1f %9.2f\n", input.label, "pdfsig (local key)", "-",
                    median(sigWall), median(sigRss), sigWork);
        std::printf(
            "%-10s ratios: field time / podofosign run %.2f, / pdfsig run %.2f; work memory / podofosign "
            "%.2f, "
            "/ pdfsig %.2f\n\n",
            input.label, median(fieldMs) / median(podoWall), median(fieldMs) / median(sigWall),
            median(oursWork) / std::max(podoWork, 0.01), median(oursWork) / std::max(sigWork, 0.01));
    }
    simulator.kill();
    simulator.waitForFinished();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && QByteArray(argv[1]) == "--child") return child(argc, argv);
    return parent(argc, argv);
}
