-- Game ids and search places from sequences: taking one holds no lock until the commit.
CREATE SEQUENCE next_game_id_seq;
SELECT setval('next_game_id_seq', (SELECT value::bigint FROM meta WHERE key = 'next_game_id'), false);
CREATE SEQUENCE next_search_seq;
SELECT setval('next_search_seq', (SELECT value::bigint FROM meta WHERE key = 'next_search'), false);
