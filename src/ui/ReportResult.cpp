/*
 * Turns the body of a stored result into an outcome with two totals, and that outcome into the
 * words of a row. The result stays Unknown unless both totals can be read or the refusal text
 * contains NOT_FINISHED.
 */
#include "ui/ReportResult.h"

#include "core/Tools.h"
#include "engine/base/JsonRead.h"
#include "services/HttpHelper.h"

#include <rapidjson/document.h>

ReportResult ReportResult::read(const std::string& body) {
    ReportResult result;
    rapidjson::Document doc;
    if (!HttpHelper::readAnswer(body, doc, {"player_a_score", "player_b_score"})) {
        rapidjson::Document refusal;
        // The body is parsed again, because a refusal carries "error" instead of the totals.
        engine::json::parse(refusal, body, "stored result refusal");
        if (engine::json::text(refusal, {"error"}).find(NOT_FINISHED) != std::string::npos) {
            result.outcome = Outcome::Pending;
        }
        return result;
    }
    Tools* tools = Tools::getInstance();
    if (!tools->String2Int(engine::json::text(doc, {"player_a_score"}), result.mine) ||
        !tools->String2Int(engine::json::text(doc, {"player_b_score"}), result.theirs)) {
        // A fresh value, as the first total may already have been written into result.
        return {};
    }
    // Totals 190 and 120 give Won, 120 and 190 Lost, 120 and 120 Draw.
    result.outcome = result.mine > result.theirs   ? Outcome::Won
                     : result.mine < result.theirs ? Outcome::Lost
                                                   : Outcome::Draw;
    return result;
}

std::string ReportResult::text() const {
    const std::string score = " " + std::to_string(mine) + " - " + std::to_string(theirs);
    switch (outcome) {
    case Outcome::Won:
        return "Menang" + score;
    case Outcome::Lost:
        return "Kalah" + score;
    case Outcome::Draw:
        return "Seri" + score;
    case Outcome::Pending:
        return "Menunggu lawan";
    case Outcome::Unknown:
        break;
    }
    return "";
}

// Pending is left out because it changes once the other player has played.
bool ReportResult::isFinal() const {
    return outcome == Outcome::Won || outcome == Outcome::Lost || outcome == Outcome::Draw;
}
