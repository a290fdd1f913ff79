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

// GoogleTest prints texts in failure messages as text, not bytes.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace velmora::test {

// Points HOME (and USERPROFILE) at a fresh temporary folder for the object's life.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
    QByteArray _oldHome;
    QByteArray _oldProfile;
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
    std::exception_ptr failure;
    auto guarded = [](QCoro::Task<T> inner, std::exception_ptr* out) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await std::move(inner);
        } catch (...) {
            *out = std::current_exception();
        }
        co_return std::nullopt;
    };
    std::optional<T> result = QCoro::waitFor(guarded(std::move(task), &failure));
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

inline void runTask(QCoro::Task<>&& task) {
    std::exception_ptr failure;
    auto guarded = [](QCoro::Task<> inner, std::exception_ptr* out) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            *out = std::current_exception();
        }
    };
    QCoro::waitFor(guarded(std::move(task), &failure));
    if (failure) std::rethrow_exception(failure);
}

}  // namespace velmora::test
