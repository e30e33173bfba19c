-- A player's recent nonces in one row, newest first, each 16 characters: issuing one is one
-- upsert and checking them one read (instead of an insert, a delete of the oldest and a read of
-- several rows by index).
CREATE TABLE player_nonces (player_id TEXT PRIMARY KEY, recent TEXT NOT NULL) WITHOUT ROWID;
INSERT INTO player_nonces (player_id, recent)
  SELECT player_id, group_concat(nonce, '' ORDER BY id DESC) FROM nonces WHERE length(nonce) = 16 GROUP BY player_id;
DROP TABLE nonces;
