-- A player's recent nonces in one row, newest first, each 16 characters: issuing one is one
-- upsert and checking them one read (instead of an insert, a delete of the oldest and a read of
-- several rows by index).
CREATE TABLE player_nonces (player_id TEXT COLLATE "C" PRIMARY KEY, recent TEXT COLLATE "C" NOT NULL);
INSERT INTO player_nonces (player_id, recent)
  SELECT player_id, string_agg(nonce, '' ORDER BY id DESC) FROM nonces WHERE length(nonce) = 16 GROUP BY player_id;
DROP TABLE nonces;
