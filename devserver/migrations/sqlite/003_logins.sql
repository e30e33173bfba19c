-- Passwords of the development login, tokens by player, and the channels of a side that a newer
-- one replaced.
CREATE TABLE IF NOT EXISTS passwords (player_id TEXT PRIMARY KEY, hash TEXT NOT NULL) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS tokens_by_player ON tokens (player_id, expires_at);
CREATE TABLE channel_retired (
  id INTEGER PRIMARY KEY AUTOINCREMENT, game_id INTEGER NOT NULL, side TEXT NOT NULL, channel TEXT NOT NULL,
  UNIQUE (game_id, side, channel)
);
