-- For several server processes on one database: nonces numbered by one counter (two processes
-- issue to the same player at once), the games of a player and of a status found by index, the
-- owners of live games (leases) and one matchmaking queue.
CREATE TABLE nonces_new (id INTEGER PRIMARY KEY AUTOINCREMENT, player_id TEXT NOT NULL, nonce TEXT NOT NULL);
INSERT INTO nonces_new (player_id, nonce) SELECT player_id, nonce FROM nonces ORDER BY player_id, seq;
DROP TABLE nonces;
ALTER TABLE nonces_new RENAME TO nonces;
CREATE INDEX nonces_by_player ON nonces (player_id, id);
CREATE INDEX IF NOT EXISTS game_sides_by_player ON game_sides (player_id);
CREATE INDEX games_by_status ON games (status);
CREATE TABLE game_leases (game_id INTEGER PRIMARY KEY, owner TEXT NOT NULL, expires_at INTEGER NOT NULL);
CREATE INDEX game_leases_by_owner ON game_leases (owner);
CREATE TABLE match_queue (
  player_id TEXT PRIMARY KEY, subtopic TEXT NOT NULL, name TEXT NOT NULL, seq INTEGER NOT NULL,
  started_at INTEGER NOT NULL, waiting_until INTEGER NOT NULL, holder TEXT NOT NULL,
  game_id INTEGER, side TEXT
);
CREATE INDEX match_queue_by_subtopic ON match_queue (subtopic, seq);
INSERT INTO meta (key, value) VALUES ('next_search', '1');
