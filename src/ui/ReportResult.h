#pragma once

#include <string>

// How a finished game ended for the player, read from the game server's stored result of it
// ("/api/loadresultdata/..."), and the words a results row shows for it.
struct ReportResult {
    enum class Outcome { Unknown, Won, Lost, Draw, Pending };

    // The server's refusal for a game the other player has not played yet.
    static constexpr const char* NOT_FINISHED = "not finished";

    Outcome outcome = Outcome::Unknown;
    // The totals the server stores, the player's first.
    int mine = 0;
    int theirs = 0;

    // Both totals, whole numbers, in "player_a_score" (the asking player's) and
    // "player_b_score": won, lost or drawn; a refusal that says the game is not finished:
    // pending; anything else: unknown.
    static ReportResult read(const std::string& body);

    // "Menang 190 - 120", "Kalah ...", "Seri ...", "Menunggu lawan"; "" when unknown.
    std::string text() const;
    // A result that stays as it is (won, lost or drawn).
    bool isFinal() const;
};
