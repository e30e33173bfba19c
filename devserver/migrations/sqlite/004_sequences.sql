-- (PostgreSQL takes game ids and search places from sequences; SQLite's single writer keeps
-- them in meta.)
SELECT 1;
