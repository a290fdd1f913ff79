// Helpers shared by tests: a temporary HOME, the output folder a person can look at afterwards, fixture
// paths, and running a task to its end.
#pragma once

#include <QCoroTask>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <exception>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

// GoogleTest prints texts in failure messages as text, not bytes.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace velmora::test {

// Points HOME at a fresh temporary folder for the object's life: USERPROFILE and the XDG homes (config,
// data, cache, state) are unset meanwhile, so every folder the program finds from the home (the data
// folder, Documents, Downloads, what Qt keeps) lies in it.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
    // Each variable changed, with its value before (none when it was unset).
    std::vector<std::pair<const char*, std::optional<QByteArray>>> _before;
};

// build/test-output/<name>/, created, kept after the run.
QString testOutputDir(const QString& name);
QString fixturePath(const QString& relative);
QByteArray readFile(const QString& path);
// The text of a file as UTF-8, or "" when it cannot be read (a log the program may not have written yet).
QString readText(const QString& path);
// The owner, group and other permission bits of a file or folder as one octal number (0600, 0700).
int unixPermissions(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

// Runs a task to its end on a nested event loop and passes on the exception it ended with (QCoro 0.8's
// waitFor never returns from a task that throws).
template <typename T>
T runTask(QCoro::Task<T>&& task) {
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr failure;
    };
    auto guarded = [](QCoro::Task<T> inner) -> QCoro::Task<Outcome> {
        Outcome outcome;
        try {
            outcome.value.emplace(co_await std::move(inner));
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        co_return outcome;
    };
    Outcome outcome = QCoro::waitFor(guarded(std::move(task)));
    if (outcome.failure) std::rethrow_exception(outcome.failure);
    return std::move(*outcome.value);
}

inline void runTask(QCoro::Task<>&& task) {
    // A struct: a task cannot give a std::exception_ptr itself (QCoro keeps its failure in one beside it).
    struct Outcome {
        std::exception_ptr failure;
    };
    auto guarded = [](QCoro::Task<> inner) -> QCoro::Task<Outcome> {
        Outcome outcome;
        try {
            co_await std::move(inner);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        co_return outcome;
    };
    const Outcome outcome = QCoro::waitFor(guarded(std::move(task)));
    if (outcome.failure) std::rethrow_exception(outcome.failure);
}

}  // namespace velmora::test
