-- The tables of the first schema.
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE players (
  id TEXT PRIMARY KEY, name TEXT NOT NULL, bot INTEGER NOT NULL,
  xp INTEGER NOT NULL, wins INTEGER NOT NULL, plays INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE player_xp (
  player_id TEXT NOT NULL REFERENCES players(id), subtopic TEXT NOT NULL, xp INTEGER NOT NULL,
  PRIMARY KEY (player_id, subtopic)
) WITHOUT ROWID;
CREATE TABLE head_to_head (
  player_id TEXT NOT NULL, opponent_id TEXT NOT NULL, wins INTEGER NOT NULL,
  PRIMARY KEY (player_id, opponent_id)
) WITHOUT ROWID;
CREATE TABLE tokens (
  digest TEXT PRIMARY KEY, player_id TEXT NOT NULL, permissions TEXT NOT NULL, expires_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX tokens_by_expiry ON tokens (expires_at);
CREATE TABLE grants (player_id TEXT PRIMARY KEY, permissions TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE registrations (
  regid TEXT PRIMARY KEY, player_id TEXT, user_hint TEXT,
  created_at INTEGER NOT NULL, seen_at INTEGER NOT NULL, bind_order INTEGER
);
CREATE INDEX registrations_by_player ON registrations (player_id, bind_order);
CREATE TABLE games (
  id INTEGER PRIMARY KEY, topic TEXT NOT NULL, mode TEXT NOT NULL, status TEXT NOT NULL,
  host_name TEXT NOT NULL, created_at INTEGER NOT NULL, invited_at INTEGER, finished_at INTEGER,
  accepted INTEGER NOT NULL, started_a INTEGER NOT NULL, started_b INTEGER NOT NULL,
  winner TEXT, points_a INTEGER, points_b INTEGER, total_a INTEGER, total_b INTEGER
);
CREATE TABLE game_sides (
  game_id INTEGER NOT NULL REFERENCES games(id), side TEXT NOT NULL, player_id TEXT NOT NULL,
  saved INTEGER NOT NULL, opened INTEGER, PRIMARY KEY (game_id, side)
) WITHOUT ROWID;
CREATE TABLE rounds (
  game_id INTEGER NOT NULL REFERENCES games(id), round INTEGER NOT NULL, question_id TEXT NOT NULL,
  settled INTEGER NOT NULL, PRIMARY KEY (game_id, round)
) WITHOUT ROWID;
CREATE TABLE answers (
  game_id INTEGER NOT NULL REFERENCES games(id), side TEXT NOT NULL, round INTEGER NOT NULL,
  answer TEXT, seconds REAL, auto INTEGER NOT NULL, started_at INTEGER, relayed REAL,
  PRIMARY KEY (game_id, side, round)
) WITHOUT ROWID;
CREATE TABLE outbox (
  id INTEGER PRIMARY KEY AUTOINCREMENT, game_id INTEGER NOT NULL, side TEXT NOT NULL,
  action TEXT NOT NULL, message TEXT NOT NULL
);
CREATE INDEX outbox_by_side ON outbox (game_id, side, id);
CREATE TABLE nonces (player_id TEXT NOT NULL, seq INTEGER NOT NULL, nonce TEXT NOT NULL, PRIMARY KEY (player_id, seq)) WITHOUT ROWID;
CREATE TABLE channel_seen (
  game_id INTEGER NOT NULL, side TEXT NOT NULL, channel TEXT, highest INTEGER NOT NULL,
  PRIMARY KEY (game_id, side)
) WITHOUT ROWID;
INSERT INTO meta (key, value) VALUES ('next_game_id', '1001');
