// File dialogs for tests: each call is recorded and answered from a queue (an empty queue, or a queued
// none, answers "cancelled"). Installs itself for its lifetime.
#pragma once

#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "helpers/services/storage/file_dialogs.h"

namespace velmora::test {

class FakeFileDialogs final : public FileDialogs {
public:
    struct Call {
        QString kind;  // "saveFile" or "chooseFolder"
        QString title;
        QString suggestedName;
        QString startFolder;
    };

    FakeFileDialogs() { FileDialogs::install(this); }
    ~FakeFileDialogs() override { FileDialogs::install(nullptr); }

    void answer(std::optional<QString> path) { answers.push_back(std::move(path)); }

    QCoro::Task<std::optional<QString>> saveFile(QString title, QString suggestedName,
                                                 QString startFolder) override {
        calls.push_back({QStringLiteral("saveFile"), title, suggestedName, startFolder});
        co_return next();
    }
    QCoro::Task<std::optional<QString>> chooseFolder(QString title) override {
        calls.push_back({QStringLiteral("chooseFolder"), title, QString(), QString()});
        co_return next();
    }

    std::vector<Call> calls;
    std::deque<std::optional<QString>> answers;

private:
    std::optional<QString> next() {
        if (answers.empty()) return std::nullopt;
        auto path = answers.front();
        answers.pop_front();
        return path;
    }
};

}  // namespace velmora::test
