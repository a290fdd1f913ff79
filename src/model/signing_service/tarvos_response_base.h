// What both twins of TarvosResponse share: the error fields and the elapsed time, the reading of the
// common members, and the making of a failed answer. Each twin keeps its own "success" (the standalone
// answer may lack it; the process answer decides it) and its own description.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace velmora::tarvos {

using Json = nlohmann::ordered_json;

class TarvosResponseBase {
public:
    virtual ~TarvosResponseBase() = default;

    std::optional<QString> errorCode;
    std::optional<QString> errorMessage;
    std::optional<qint64> elapsed;

protected:
    // Reads the common members and decides "success" by the twin's rule (through readCommon).
    virtual void readBase(const Json& json) = 0;
    // Reads "errorCode", "errorMessage" and "elapsed" and gives "success" as sent (absent when absent
    // or null). JSON null reads as absent; a body that is no JSON object or a member of the wrong JSON
    // type fails (wire::WireFormatError).
    std::optional<bool> readCommon(const Json& json);
    // An answer's own text member: read only when the answer names no error.
    std::optional<QString> ownText(const Json& json, const char* key) const;

    // An answer of either family that has only the common members.
    template <typename Answer>
    static Answer readAnswer(const Json& json) {
        Answer answer;
        static_cast<TarvosResponseBase&>(answer).readBase(json);
        return answer;
    }
    // An answer of either family that adds one text, `key`, read into `member` when it names no error.
    template <typename Answer>
    static Answer readAnswerWithText(const Json& json, std::optional<QString> Answer::*member,
                                     const char* key) {
        Answer answer = readAnswer<Answer>(json);
        answer.*member = static_cast<const TarvosResponseBase&>(answer).ownText(json, key);
        return answer;
    }
    // The elements of a "trustChain" array in order, each read by CertChain::fromJson; an element that
    // is neither an object nor null fails (wire::WireFormatError).
    template <typename CertChain>
    static std::vector<CertChain> readTrustChain(const Json& chain) {
        std::vector<CertChain> read;
        for (const Json& element : chain) {
            requireChainElement(element);
            read.push_back(CertChain::fromJson(element));
        }
        return read;
    }

private:
    static void requireChainElement(const Json& element);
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
