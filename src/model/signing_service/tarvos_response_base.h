// What both twins of TarvosResponse share: the error fields and the elapsed time, the reading of the
// common members, and the making of a failed answer. Each twin keeps its own "success" (the standalone
// answer may lack it; the process answer decides it) and its own description.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace velmora::tarvos {

using Json = nlohmann::ordered_json;

class TarvosResponseBase {
public:
    virtual ~TarvosResponseBase() = default;

    std::optional<QString> errorCode;
    std::optional<QString> errorMessage;
    std::optional<qint64> elapsed;

protected:
    // Reads "errorCode", "errorMessage" and "elapsed" and gives "success" as sent (absent when absent
    // or null). JSON null reads as absent; a body that is no JSON object or a member of the wrong JSON
    // type fails (wire::WireFormatError).
    std::optional<bool> readCommon(const Json& json);
    // An answer's own text member: read only when the answer names no error.
    std::optional<QString> ownText(const Json& json, const char* key) const;
};

// A failed answer of any class of either family: not successful, elapsed 0, the given code and message.
template <typename Answer>
Answer failedAnswer(const std::optional<QString>& code = std::nullopt,
                    const std::optional<QString>& message = std::nullopt) {
    Answer answer;
    answer.success = false;
    answer.elapsed = 0;
    answer.errorCode = code;
    answer.errorMessage = message;
    return answer;
}

}  // namespace velmora::tarvos
