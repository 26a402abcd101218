-- Tables of the table-drop tool's fixture that the object store never makes,
-- added by Debian's sqlite3 to a file the store has saved records into.
-- A table without a link table.
CREATE TABLE Lone (id INTEGER PRIMARY KEY, note TEXT);
INSERT INTO Lone VALUES (1, 'one'), (2, 'two');
-- Columns in mixed case.
CREATE TABLE T (colA TEXT, ColB TEXT, cOLc INTEGER);
INSERT INTO T VALUES ('a1', 'b1', 1), ('a2', 'b2', 2), ('a3', 'b3', 3);
-- An empty table.
CREATE TABLE Empty (x TEXT, y TEXT);
-- The target of a hostile name, and two hostile names.
CREATE TABLE T2 (v TEXT);
INSERT INTO T2 VALUES ('t2 row');
CREATE TABLE "x""; DROP TABLE Lone; --" (v TEXT);
INSERT INTO "x""; DROP TABLE Lone; --" VALUES ('hostile one');
CREATE TABLE "Lone;DROP TABLE T2" (v TEXT);
INSERT INTO "Lone;DROP TABLE T2" VALUES ('hostile two');
-- A column named "" holding data (in SQL "" names it, when it exists), and
-- a column whose name is no plain identifier.
CREATE TABLE Quirk ("" TEXT, b TEXT, "odd col" TEXT);
INSERT INTO Quirk VALUES ('secret', 'b1', 'o1'), ('secret2', 'b2', 'o2');
