-- When the server first saw a live answer (its report or its relay, ms): the measure of its time.
ALTER TABLE answers ADD COLUMN seen_at INTEGER;
