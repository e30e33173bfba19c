-- A game's version, raised by every change of its rows: a process that keeps a copy of the game
-- checks it under the game's lock before it uses the copy.
ALTER TABLE games ADD COLUMN version INTEGER NOT NULL DEFAULT 0;
