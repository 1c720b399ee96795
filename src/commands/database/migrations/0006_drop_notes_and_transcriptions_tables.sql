-- Notes are gone from the product.
DROP TABLE IF EXISTS transcriptions;
DROP TABLE IF EXISTS notes;
