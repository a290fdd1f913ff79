// File dialogs for tests: each call is recorded and answered from a queue (an empty queue, or a queued
// none, answers "cancelled"). An open-file, save-file or choose-folder dialog can be held open until the
// test closes it, to try what happens meanwhile. Installs itself for its lifetime.
#pragma once

#include <QString>
#include <QStringList>
#include <coroutine>
#include <deque>
#include <optional>
#include <vector>

#include "core/storage/file_dialogs.h"

namespace velmora::test {

class FakeFileDialogs final : public FileDialogs {
public:
    struct Call {
        QString kind;  // "saveFile", "chooseFolder", "openFiles" or "openImage"
        QString title;
        QString suggestedName;
        QString startFolder;
    };

    FakeFileDialogs() { FileDialogs::install(this); }
    ~FakeFileDialogs() override { FileDialogs::install(nullptr); }

    void answer(std::optional<QString> path) { answers.push_back(std::move(path)); }
    void answerFiles(std::optional<QStringList> paths) { fileAnswers.push_back(std::move(paths)); }
    // The next open-file dialog stays open until closeHeldDialog().
    void holdNextOpenFiles() { _holdNext = true; }
    // The same for the next save-file or choose-folder dialog.
    void holdNextSave() { _holdNextSave = true; }
    // Closes the held dialog: its caller resumes at once with the queued answer.
    void closeHeldDialog() {
        if (auto held = std::exchange(_held, nullptr)) held.resume();
    }
    bool isDialogHeld() const { return static_cast<bool>(_held); }

    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName,
                                                 QString startFolder) override {
        calls.push_back({QStringLiteral("saveFile"), title, suggestedName, startFolder});
        if (std::exchange(_holdNextSave, false)) {
            HeldDialog held{this};
            co_await held;
        }
        co_return next(answers);
    }
    QCoro::Task<std::optional<QString>> chooseFolder(QString title,
                                                     QString startFolder = QString()) override {
        calls.push_back({QStringLiteral("chooseFolder"), title, QString(), startFolder});
        if (std::exchange(_holdNextSave, false)) {
            HeldDialog held{this};
            co_await held;
        }
        co_return next(answers);
    }
    QCoro::Task<std::optional<QStringList>> openFiles(QString title,
                                                      QString startFolder = QString()) override {
        calls.push_back({QStringLiteral("openFiles"), title, QString(), startFolder});
        if (std::exchange(_holdNext, false)) {
            HeldDialog held{this};
            co_await held;
        }
        co_return next(fileAnswers);
    }
    // Answered from `answers`, like the save and folder dialogs.
    QCoro::Task<std::optional<QString>> openImage(QString title) override {
        calls.push_back({QStringLiteral("openImage"), title, QString(), QString()});
        co_return next(answers);
    }

    std::vector<Call> calls;
    std::deque<std::optional<QString>> answers;
    std::deque<std::optional<QStringList>> fileAnswers;

private:
    struct HeldDialog {
        FakeFileDialogs* dialogs;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { dialogs->_held = handle; }
        void await_resume() const noexcept {}
    };

    template <typename T>
    static std::optional<T> next(std::deque<std::optional<T>>& queue) {
        if (queue.empty()) return std::nullopt;
        auto value = std::move(queue.front());
        queue.pop_front();
        return value;
    }

    bool _holdNext = false;
    bool _holdNextSave = false;
    std::coroutine_handle<> _held;
};

}  // namespace velmora::test
