// Helpers shared by tests: a temporary HOME, the output folder a person can look at afterwards, fixture
// paths, and running a task to its end.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QTemporaryDir>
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
void writeFile(const QString& path, const QByteArray& bytes);

template <typename T>
T runTask(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}
inline void runTask(QCoro::Task<>&& task) {
    QCoro::waitFor(std::move(task));
}

}  // namespace velmora::test
